// UpdateRectList: this frame's and last frame's rectangles, merged into the
// flush list once per frame.
#include "engine/display/update_rects.h"

#include <algorithm>
#include <functional>
#include <tuple>

namespace {

// width x height in double: exact for any rectangle of up to 2^53 pixels and
// free of overflow beyond that (where 32-bit, or even 64-bit, products wrap).
double Area(const Rect& r) { return (double(r.right) - r.left) * (double(r.bottom) - r.top); }

Rect BoundingBox(const Rect& a, const Rect& b) {
  return Rect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

// Replaces a and b by their box when the box is smaller than the two; true
// when they were replaced.
bool MergePair(Rect& a, Rect& b) {
  const Rect box = BoundingBox(a, b);
  if (!(Area(box) < Area(a) + Area(b))) return false;
  a = box;
  b = box;
  return true;
}

// Cells of a square grid laid over the entries' extent.
struct GridShape {
  int64_t originX = 0, originY = 0;
  int64_t cell = 64;
  int64_t columns = 1, rows = 1;

  // The cells a rectangle of positive area covers, inclusive.
  struct Span {
    int64_t c0, c1, r0, r1;
    bool Contains(int64_t c, int64_t r) const { return c >= c0 && c <= c1 && r >= r0 && r <= r1; }
  };
  Span Cells(const Rect& r) const {
    return Span{(r.left - originX) / cell, (int64_t(r.right) - 1 - originX) / cell,
                (r.top - originY) / cell, (int64_t(r.bottom) - 1 - originY) / cell};
  }
  size_t Index(int64_t c, int64_t r) const { return size_t(r * columns + c); }
};

constexpr int64_t kCell = 64;
constexpr int64_t kMaxCellsPerSide = 128;
// A rectangle over more cells than this is met by every entry instead.
constexpr int64_t kLargeCells = 64;

}  // namespace

void MergePassPairwise(std::vector<Rect>& entries) {
  const size_t n = entries.size();
  if (n <= 1) return;
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 1; j < n; ++j) MergePair(entries[i], entries[j]);
}

// Why the grid pass gives the pairwise result: for rectangles that are not
// inverted, a bounding box smaller than the two together needs their
// interiors to overlap (apart, or sharing an edge, the box holds both side
// by side), so a pair that merges shares a cell. An entry of no area never
// merges, and an entry compared with itself stays as it is. While entry i
// meets the later entries in index order only i and the entry just met
// change, both to boxes that hold what they held, so the entries still ahead
// are those of the cells i covers; when i grows, the cells it grows into are
// searched for entries beyond the one just met. Rectangles over many cells
// are kept in one list of their own and met by every entry; an entry that
// grows that large meets every entry ahead of it, as in the pairwise pass.
void MergePassGrid(std::vector<Rect>& entries, MergeGrid& grid) {
  const size_t n = entries.size();
  if (n <= 1) return;
  int64_t minX = INT64_MAX, minY = INT64_MAX, maxX = INT64_MIN, maxY = INT64_MIN;
  for (const Rect& r : entries) {
    // Inverted rectangles can merge without overlapping: the pairwise pass.
    if (r.left > r.right || r.top > r.bottom) return MergePassPairwise(entries);
    minX = std::min<int64_t>(minX, r.left);
    minY = std::min<int64_t>(minY, r.top);
    maxX = std::max<int64_t>(maxX, r.right);
    maxY = std::max<int64_t>(maxY, r.bottom);
  }
  GridShape shape;
  shape.originX = minX;
  shape.originY = minY;
  const int64_t spanX = std::max<int64_t>(maxX - minX, 1),
                spanY = std::max<int64_t>(maxY - minY, 1);
  shape.cell = std::max({kCell, (spanX + kMaxCellsPerSide - 1) / kMaxCellsPerSide,
                         (spanY + kMaxCellsPerSide - 1) / kMaxCellsPerSide});
  shape.columns = (spanX + shape.cell - 1) / shape.cell + 1;
  shape.rows = (spanY + shape.cell - 1) / shape.cell + 1;
  const size_t cellCount = size_t(shape.columns * shape.rows);
  if (grid.cells.size() < cellCount) grid.cells.resize(cellCount);
  for (size_t c = 0; c < cellCount; ++c) grid.cells[c].clear();
  grid.seen.assign(n, 0);
  grid.big.clear();
  grid.isBig.assign(n, 0);

  auto hasArea = [](const Rect& r) { return r.right > r.left && r.bottom > r.top; };
  auto isLarge = [&](const Rect& r) {
    const GridShape::Span s = shape.Cells(r);
    return (s.c1 - s.c0 + 1) * (s.r1 - s.r0 + 1) > kLargeCells;
  };
  // Files entry k under the cells of `now` that `before` did not cover, or
  // in the list of large ones.
  auto enter = [&](uint32_t k, const Rect* before, const Rect& now) {
    if (grid.isBig[k]) return;
    if (isLarge(now)) {
      grid.isBig[k] = 1;
      grid.big.push_back(k);
      return;
    }
    const GridShape::Span s = shape.Cells(now);
    const bool had = before && hasArea(*before);
    const GridShape::Span old = had ? shape.Cells(*before) : GridShape::Span{1, 0, 1, 0};
    for (int64_t r = s.r0; r <= s.r1; ++r)
      for (int64_t c = s.c0; c <= s.c1; ++c)
        if (!old.Contains(c, r)) grid.cells[shape.Index(c, r)].push_back(k);
  };
  // Entry 0 is never met as a later entry: only 1 .. n - 1 are filed.
  for (size_t k = 1; k < n; ++k)
    if (hasArea(entries[k])) enter(uint32_t(k), nullptr, entries[k]);

  const auto later = std::greater<uint32_t>();
  for (size_t i = 0; i < n; ++i) {
    if (!hasArea(entries[i])) continue;
    const uint32_t stamp = uint32_t(i + 1);
    grid.heap.clear();
    bool queuedAll = false;
    auto queue = [&](uint32_t k, size_t after) {
      if (k <= after || k == i || grid.seen[k] == stamp) return;
      grid.seen[k] = stamp;
      grid.heap.push_back(k);
      std::push_heap(grid.heap.begin(), grid.heap.end(), later);
    };
    // Queues the entries beyond `after` that `now` may meet and `before`
    // did not reach.
    auto gather = [&](const Rect* before, const Rect& now, size_t after) {
      if (queuedAll) return;
      if (isLarge(now)) {
        for (size_t k = after + 1; k < n; ++k) queue(uint32_t(k), after);
        queuedAll = true;
        return;
      }
      if (!before)
        for (uint32_t k : grid.big) queue(k, after);
      const GridShape::Span s = shape.Cells(now);
      const GridShape::Span old = before ? shape.Cells(*before) : GridShape::Span{1, 0, 1, 0};
      for (int64_t r = s.r0; r <= s.r1; ++r)
        for (int64_t c = s.c0; c <= s.c1; ++c)
          if (!old.Contains(c, r))
            for (uint32_t k : grid.cells[shape.Index(c, r)]) queue(k, after);
    };
    gather(nullptr, entries[i], 0);
    while (!grid.heap.empty()) {
      std::pop_heap(grid.heap.begin(), grid.heap.end(), later);
      const uint32_t j = grid.heap.back();
      grid.heap.pop_back();
      const Rect before = entries[i];
      const Rect beforeJ = entries[j];
      if (!MergePair(entries[i], entries[j])) continue;
      if (i != 0) enter(uint32_t(i), &before, entries[i]);
      enter(j, &beforeJ, entries[j]);
      gather(&before, entries[i], j);
    }
  }
}

void EmptyDuplicates(std::vector<Rect>& entries, MergeGrid& grid) {
  const size_t n = entries.size();
  if (n <= 1) return;
  // Equal entries side by side, each run in index order: all but the first
  // of a run are copies.
  grid.order.resize(n);
  for (size_t k = 0; k < n; ++k) grid.order[k] = uint32_t(k);
  auto key = [&](uint32_t k) {
    const Rect& r = entries[k];
    return std::tuple(r.left, r.top, r.right, r.bottom, k);
  };
  std::sort(grid.order.begin(), grid.order.end(),
            [&](uint32_t a, uint32_t b) { return key(a) < key(b); });
  // Back to front, so that the first of each run keeps its value while the
  // later ones compare with it.
  for (size_t k = n; k-- > 1;) {
    const uint32_t at = grid.order[k];
    if (entries[at] == entries[grid.order[k - 1]]) entries[at] = Rect{0, 0, 0, 0};
  }
}

void UpdateRectList::AddUpdateRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  arcPending.push_back(Rect{left, top, right, bottom});
  nPending = int32_t(arcPending.size());
}

// The flush list becomes last frame's rectangles then this frame's; one merge
// pass, then a duplicate pass that empties later copies to (0, 0, 0, 0).
void UpdateRectList::MergeUpdateRects() {
  apFlush.clear();
  apFlush.insert(apFlush.end(), arcPrevious.begin(), arcPrevious.end());
  apFlush.insert(apFlush.end(), arcPending.begin(), arcPending.end());
  nFlush = int32_t(apFlush.size());
  arcPrevious.assign(arcPending.begin(), arcPending.end());
  nPrevious = nPending;
  arcPending.clear();
  nPending = 0;

  MergePassGrid(apFlush, grid_);
  EmptyDuplicates(apFlush, grid_);
}

void UpdateRectList::FreeFlush() {
  apFlush.clear();
  nFlush = 0;
}

void UpdateRectList::AppendFlush(const Rect& rect) {
  apFlush.push_back(rect);
  nFlush = int32_t(apFlush.size());
}

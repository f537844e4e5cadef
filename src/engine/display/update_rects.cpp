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
[[nodiscard]] bool MergePair(Rect& a, Rect& b) {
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

// About twice a sprite's square: each lies in a few cells, and a box grown
// over many sprites is filed in few (a group is met once per cell it shares).
constexpr int64_t kCell = 192;
constexpr int64_t kMaxCellsPerSide = 128;
// A rectangle over more cells than this is met by every entry instead.
constexpr int64_t kLargeCells = 64;

}  // namespace

void MergePassPairwise(std::vector<Rect>& entries) {
  const size_t n = entries.size();
  if (n <= 1) return;
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 1; j < n; ++j) (void)MergePair(entries[i], entries[j]);  // or kept apart
}

namespace {

// The grid pass's working state for one flush list. Entries with the same
// box form a group; the grid files groups (whose boxes never change) under
// the cells they cover, or in the list of large ones.
class GridPass {
 public:
  GridPass(std::vector<Rect>& entries, MergeGrid& grid) : e_(entries), g_(grid) {}

  void Run();

 private:
  static constexpr uint32_t kNone = UINT32_MAX;

  static bool HasArea(const Rect& r) { return r.right > r.left && r.bottom > r.top; }
  bool Large(const Rect& r) const {
    const GridShape::Span s = shape_.Cells(r);
    return (s.c1 - s.c0 + 1) * (s.r1 - s.r0 + 1) > kLargeCells;
  }
  uint32_t GroupOf(const Rect& box);
  // Files group g under the cells its box covers.
  void File(uint32_t g);
  void Join(uint32_t k, uint32_t group);
  void Leave(uint32_t k);
  // Queues group g with its first member beyond `after`, if it has one.
  void Push(uint32_t g, size_t after);
  // Queues the unseen groups that `now` reaches and `before` did not.
  void Gather(const Rect* before, const Rect& now, size_t after);
  void MeetLaterEntries(size_t i);

  std::vector<Rect>& e_;
  MergeGrid& g_;
  GridShape shape_;
  size_t mask_ = 0;
  uint32_t stamp_ = 0;
  bool queuedAll_ = false;
};

size_t HashRect(const Rect& r) {
  uint64_t h = uint64_t(uint32_t(r.left)) * 0x9E3779B97F4A7C15ull;
  h ^= uint64_t(uint32_t(r.top)) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
  h ^= uint64_t(uint32_t(r.right)) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
  h ^= uint64_t(uint32_t(r.bottom)) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
  return size_t(h ^ (h >> 29));
}

uint32_t GridPass::GroupOf(const Rect& box) {
  for (size_t slot = HashRect(box) & mask_;; slot = (slot + 1) & mask_) {
    const uint32_t at = g_.table[slot];
    if (at == kNone) {
      if (g_.groupCount >= g_.groups.size()) g_.groups.emplace_back();
      const uint32_t made = uint32_t(g_.groupCount++);
      MergeGrid::Group& group = g_.groups[made];
      group.box = box;
      group.members.clear();
      group.seen = 0;
      g_.table[slot] = made;
      group.unfiled = false;
      if (Large(box))
        g_.big.push_back(made);
      else
        File(made);
      // Keep the table at most half full.
      if (2 * g_.groupCount > mask_ + 1) {
        std::vector<uint32_t> old;
        old.swap(g_.table);
        g_.table.assign(2 * (mask_ + 1), kNone);
        mask_ = g_.table.size() - 1;
        for (uint32_t id : old) {
          if (id == kNone) continue;
          size_t to = HashRect(g_.groups[id].box) & mask_;
          while (g_.table[to] != kNone) to = (to + 1) & mask_;
          g_.table[to] = id;
        }
      }
      return made;
    }
    if (g_.groups[at].box == box) {
      // A group dropped from cells while it had no members is filed again
      // before it takes one (in the cells that kept it too: seen once).
      if (g_.groups[at].unfiled) {
        g_.groups[at].unfiled = false;
        File(at);
      }
      return at;
    }
  }
}

void GridPass::File(uint32_t g) {
  const GridShape::Span s = shape_.Cells(g_.groups[g].box);
  for (int64_t r = s.r0; r <= s.r1; ++r)
    for (int64_t c = s.c0; c <= s.c1; ++c) g_.cells[shape_.Index(c, r)].push_back(g);
}

// Entry 0 is never met as a later entry: it is in no member list.
void GridPass::Join(uint32_t k, uint32_t group) {
  g_.groupOf[k] = group;
  if (k == 0) return;
  std::vector<uint32_t>& m = g_.groups[group].members;
  m.insert(std::lower_bound(m.begin(), m.end(), k), k);
}

void GridPass::Leave(uint32_t k) {
  const uint32_t group = g_.groupOf[k];
  g_.groupOf[k] = kNone;
  if (k == 0 || group == kNone) return;
  std::vector<uint32_t>& m = g_.groups[group].members;
  const auto at = std::lower_bound(m.begin(), m.end(), k);
  if (at != m.end() && *at == k) m.erase(at);
}

void GridPass::Push(uint32_t g, size_t after) {
  const std::vector<uint32_t>& m = g_.groups[g].members;
  const auto next = std::upper_bound(m.begin(), m.end(), uint32_t(after));
  if (next == m.end()) return;
  g_.heap.push_back({*next, g});
  std::push_heap(g_.heap.begin(), g_.heap.end(), std::greater<>());
}

void GridPass::Gather(const Rect* before, const Rect& now, size_t after) {
  if (queuedAll_) return;
  // Most groups met have no member beyond `after` (boxes that entries grew
  // out of stay filed): they are passed over here, without a search.
  auto visit = [&](uint32_t g) {
    MergeGrid::Group& group = g_.groups[g];
    if (group.seen == stamp_) return;
    group.seen = stamp_;
    if (!group.members.empty() && group.members.back() > after) Push(g, after);
  };
  if (Large(now)) {
    for (size_t g = 0; g < g_.groupCount; ++g) visit(uint32_t(g));
    queuedAll_ = true;
    return;
  }
  if (!before)
    for (uint32_t g : g_.big) visit(g);
  const GridShape::Span s = shape_.Cells(now);
  const GridShape::Span old = before ? shape_.Cells(*before) : GridShape::Span{1, 0, 1, 0};
  for (int64_t r = s.r0; r <= s.r1; ++r)
    for (int64_t c = s.c0; c <= s.c1; ++c) {
      if (old.Contains(c, r)) continue;
      // Groups left without members (every entry grew out of them) are
      // dropped from the cell as it is read, so that no later entry meets
      // them again.
      std::vector<uint32_t>& cell = g_.cells[shape_.Index(c, r)];
      size_t kept = 0;
      for (const uint32_t g : cell) {
        MergeGrid::Group& group = g_.groups[g];
        if (group.members.empty()) {
          group.unfiled = true;
          continue;
        }
        cell[kept++] = g;
        visit(g);
      }
      cell.resize(kept);
    }
}

// Entry i against the later entries, in index order. Members of one group
// share a box, so while i's box stays as it is they fare alike: a group equal
// to i's box changes nothing, and a group that does not merge with it
// merges with none of its members; such groups wait until i's box grows. A
// member that i takes in (its box inside i's) joins i's group.
void GridPass::MeetLaterEntries(size_t i) {
  stamp_ = uint32_t(i + 1);
  queuedAll_ = false;
  g_.heap.clear();
  g_.parked.clear();
  Gather(nullptr, e_[i], 0);
  while (!g_.heap.empty()) {
    std::pop_heap(g_.heap.begin(), g_.heap.end(), std::greater<>());
    const auto [m, g] = g_.heap.back();
    g_.heap.pop_back();
    if (g_.groupOf[m] != g || m == i) {
      Push(g, m);
      continue;
    }
    if (g_.groups[g].box == e_[i]) {
      g_.parked.push_back(g);
      continue;
    }
    const Rect before = e_[i];
    if (!MergePair(e_[i], e_[m])) {
      g_.parked.push_back(g);
      continue;
    }
    const uint32_t merged = GroupOf(e_[i]);
    Leave(m);
    Join(m, merged);
    Push(g, m);
    if (e_[i] == before) continue;
    Leave(uint32_t(i));
    Join(uint32_t(i), merged);
    // i grew: the waiting groups meet it again from the next index on, and
    // so do the groups of the cells it grew into.
    for (uint32_t waiting : g_.parked) Push(waiting, m);
    g_.parked.clear();
    Gather(&before, e_[i], m);
  }
}

void GridPass::Run() {
  const size_t n = e_.size();
  int64_t minX = INT64_MAX, minY = INT64_MAX, maxX = INT64_MIN, maxY = INT64_MIN;
  for (const Rect& r : e_) {
    minX = std::min<int64_t>(minX, r.left);
    minY = std::min<int64_t>(minY, r.top);
    maxX = std::max<int64_t>(maxX, r.right);
    maxY = std::max<int64_t>(maxY, r.bottom);
  }
  shape_.originX = minX;
  shape_.originY = minY;
  const int64_t spanX = std::max<int64_t>(maxX - minX, 1),
                spanY = std::max<int64_t>(maxY - minY, 1);
  shape_.cell = std::max({kCell, (spanX + kMaxCellsPerSide - 1) / kMaxCellsPerSide,
                          (spanY + kMaxCellsPerSide - 1) / kMaxCellsPerSide});
  shape_.columns = (spanX + shape_.cell - 1) / shape_.cell + 1;
  shape_.rows = (spanY + shape_.cell - 1) / shape_.cell + 1;
  const size_t cellCount = size_t(shape_.columns * shape_.rows);
  if (g_.cells.size() < cellCount) g_.cells.resize(cellCount);
  for (size_t c = 0; c < cellCount; ++c) g_.cells[c].clear();
  g_.big.clear();
  g_.groupCount = 0;
  size_t slots = 16;
  while (slots < 4 * n) slots *= 2;
  g_.table.assign(slots, kNone);
  mask_ = slots - 1;
  g_.groupOf.assign(n, kNone);

  for (size_t k = 0; k < n; ++k)
    if (HasArea(e_[k])) Join(uint32_t(k), GroupOf(e_[k]));
  for (size_t i = 0; i < n; ++i)
    if (HasArea(e_[i])) MeetLaterEntries(i);
}

}  // namespace

// Why the grid pass gives the pairwise result: for rectangles that are not
// inverted, a bounding box smaller than the two together needs their
// interiors to overlap (apart, or sharing an edge, the box holds both side
// by side), so a pair that merges shares a cell. An entry of no area never
// merges, and an entry compared with itself stays as it is. While entry i
// meets the later entries in index order only i and the entry just met
// change, both to boxes that hold what they held, so the entries still ahead
// are those of the cells i covers; when i grows, the cells it grows into are
// searched for groups beyond the entry just met. Rectangles over many cells
// are met by every entry; an entry that grows that large meets every group.
// A group without members has nothing to be met: it may leave the cells, and
// is filed again before an entry joins it.
void MergePassGrid(std::vector<Rect>& entries, MergeGrid& grid) {
  if (entries.size() <= 1) return;
  for (const Rect& r : entries)
    // Inverted rectangles can merge without overlapping: the pairwise pass.
    if (r.left > r.right || r.top > r.bottom) return MergePassPairwise(entries);
  GridPass(entries, grid).Run();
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

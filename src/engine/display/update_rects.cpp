// UpdateRectList: this frame's and last frame's rectangles, merged into the
// flush list once per frame.
#include "engine/display/update_rects.h"

#include <algorithm>

namespace {

// width x height in double: exact for any rectangle of up to 2^53 pixels and
// free of overflow beyond that (where 32-bit, or even 64-bit, products wrap).
double Area(const Rect& r) { return (double(r.right) - r.left) * (double(r.bottom) - r.top); }

Rect BoundingBox(const Rect& a, const Rect& b) {
  return Rect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

}  // namespace

void UpdateRectList::AddUpdateRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  arcPending.push_back(Rect{left, top, right, bottom});
  nPending = int32_t(arcPending.size());
}

// The flush list becomes last frame's rectangles then this frame's; one merge
// pass replaces both members of each pair whose bounding box is smaller than
// the two together (entry i against entries 1 .. n - 1, values as they stand
// at that moment); a duplicate pass then empties later copies to (0, 0, 0, 0).
void UpdateRectList::MergeUpdateRects() {
  FreeFlush();
  for (const Rect& r : arcPrevious) AppendFlush(r);
  for (const Rect& r : arcPending) AppendFlush(r);
  arcPrevious = arcPending;
  nPrevious = nPending;
  arcPending.clear();
  nPending = 0;

  const size_t n = apFlush.size();
  if (n > 1) {
    for (size_t i = 0; i < n; ++i) {
      for (size_t j = 1; j < n; ++j) {
        Rect& a = *apFlush[i];
        Rect& b = *apFlush[j];
        const Rect box = BoundingBox(a, b);
        if (Area(box) < Area(a) + Area(b)) {
          a = box;
          b = box;
        }
      }
    }
  }
  for (size_t i = 0; i + 1 < n; ++i) {
    for (size_t j = i + 1; j < n; ++j) {
      if (*apFlush[j] == *apFlush[i]) *apFlush[j] = Rect{0, 0, 0, 0};
    }
  }
}

void UpdateRectList::FreeFlush() {
  apFlush.clear();
  nFlush = 0;
}

void UpdateRectList::AppendFlush(const Rect& rect) {
  apFlush.push_back(std::make_unique<Rect>(rect));
  nFlush = int32_t(apFlush.size());
}

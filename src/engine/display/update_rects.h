#pragma once
// UpdateRectList: the places to restore from the backdrop and copy to the
// screen this frame. A rectangle queued in one frame is flushed in that frame
// and once more in the next, so a sprite's old place is erased after it left.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/rect.h"

class UpdateRectList {
 public:
  // Queues a rectangle for this frame.
  void AddUpdateRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
  // Builds this frame's flush list: last frame's and this frame's rectangles,
  // one merge pass, one duplicate pass.
  void MergeUpdateRects();
  // Frees the flush list.
  void FreeFlush();
  // Appends a copy of `rect` to the flush list directly (the first frame).
  void AppendFlush(const Rect& rect);

  // The lists grow past 512 entries instead of overflowing; the counts mirror
  // the sizes.
  std::vector<std::unique_ptr<Rect>> apFlush;
  std::vector<Rect> arcPrevious;
  std::vector<Rect> arcPending;
  int32_t nFlush = 0;
  int32_t nPrevious = 0;
  int32_t nPending = 0;
};

#include "platform/web/canvas_screen.h"

#include <algorithm>

CanvasScreen::CanvasScreen(int32_t width, int32_t height)
    : width_(std::max(width, 1)), height_(std::max(height, 1)) {
  rgba_.resize(size_t(width_) * size_t(height_) * 4);
  for (size_t i = 3; i < rgba_.size(); i += 4) rgba_[i] = 255;
}

void CanvasScreen::Changed(const Rect& rect) {
  const Rect on = rect.Intersected(SizeRect(width_, height_));
  if (on.IsEmpty()) return;
  // A frame of many small rectangles that cover most of the screen is sent
  // whole: one copy is cheaper than hundreds.
  if (rects_.size() >= 4 * 256) {
    rects_.assign({0, 0, width_, height_});
    return;
  }
  if (rects_.size() == 4 && rects_[0] == 0 && rects_[1] == 0 && rects_[2] == width_ &&
      rects_[3] == height_)
    return;
  rects_.insert(rects_.end(), {on.left, on.top, on.right, on.bottom});
}

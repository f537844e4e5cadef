#pragma once
// The page's canvas as the front-end sees it: its pixels in the canvas's own
// order (red, green, blue, alpha; rows top-down) and the rectangles written
// since the page last drew, which the page copies to the canvas with
// putImageData, each rectangle alone.
#include <cstdint>
#include <vector>

#include "engine/core/rect.h"

class CanvasScreen {
 public:
  // A black screen of width x height (at least 1 x 1).
  CanvasScreen(int32_t width, int32_t height);

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  uint8_t* Row(int32_t y) { return rgba_.data() + size_t(y) * size_t(width_) * 4; }
  const uint8_t* Pixels() const { return rgba_.data(); }
  // Pixel (x, y) from blue, green, red; points off the screen are ignored.
  void Put(int32_t x, int32_t y, uint8_t blue, uint8_t green, uint8_t red) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    uint8_t* p = Row(y) + size_t(x) * 4;
    p[0] = red;
    p[1] = green;
    p[2] = blue;
  }

  // Notes that `rect` (clipped to the screen) was written.
  void Changed(const Rect& rect);
  // The rectangles written since the last Taken(): left, top, right, bottom
  // each, in the order they were written.
  const std::vector<int32_t>& Rects() const { return rects_; }
  void Taken() { rects_.clear(); }

 private:
  int32_t width_;
  int32_t height_;
  std::vector<uint8_t> rgba_;
  std::vector<int32_t> rects_;
};

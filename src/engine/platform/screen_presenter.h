#pragma once
// The screen seam of the memory back-end. The engine composes every frame in
// in-memory pictures; a front-end only shows rectangles of them, sets single
// pixels (the starfield paints straight onto the screen) and, on a 256-colour
// display, realises the one palette that every picture shares.
#include <cstdint>

#include "engine/core/rect.h"

class Image;

class ScreenPresenter {
 public:
  virtual ~ScreenPresenter() = default;

  // Shows the part `source` (top-down pixel coordinates of `picture`) with its
  // top-left corner at screen point (x, y). Whatever falls outside the picture
  // or the screen is left out. 8-bit pictures are shown through the realised
  // palette, or through their own colour table while none is realised.
  virtual void Present(const Image& picture, const Rect& source, int32_t x, int32_t y) = 0;

  // Sets one screen pixel to `colour` (red in the low byte, then green, then
  // blue). Points off the screen are ignored.
  virtual void SetPixel(int32_t x, int32_t y, uint32_t colour) = 0;

  // Realises a 256-entry palette on a palettised screen: 1024 bytes, blue,
  // green, red, 0 per entry.
  virtual void RealisePalette(const uint8_t* entries) = 0;

  // True, once, after the screen lost what was shown on it (a window given a
  // new surface when it was resized): the next present shows everything.
  [[nodiscard]] virtual bool ScreenReplaced() { return false; }
};

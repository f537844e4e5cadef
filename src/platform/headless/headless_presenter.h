#pragma once
// Screen presenter for tests and `gbx render`: the screen is kept as a 24-bit
// Image, so every pixel that reached the screen can be read back.
#include <array>
#include <cstdint>

#include "engine/imaging/image.h"
#include "engine/platform/screen_presenter.h"

class HeadlessPresenter : public ScreenPresenter {
 public:
  // A black screen of width x height.
  HeadlessPresenter(int32_t width, int32_t height);

  void Present(const Image& picture, const Rect& source, int32_t x, int32_t y) override;
  void SetPixel(int32_t x, int32_t y, uint32_t colour) override;
  void RealisePalette(const uint8_t* entries) override;

  // The colour of screen pixel (x, y) (red in the low byte); 0 off the screen.
  uint32_t Pixel(int32_t x, int32_t y) const;

  Image screen;
  std::array<uint8_t, 1024> palette{};
  bool paletteRealised = false;
};

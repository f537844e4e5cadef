#pragma once
// Screen presenter for tests and `gbx render`: the screen is kept as a 24-bit
// Image, so every pixel that reached the screen can be read back.
#include <array>
#include <cstdint>
#include <vector>

#include "engine/imaging/image.h"
#include "engine/platform/screen_presenter.h"

class HeadlessPresenter : public ScreenPresenter {
 public:
  // A black screen of width x height. With a scale above 1 the show draws
  // on a logical screen that many times smaller, each of its pixels an
  // N x N block of this one (the screen keeps the physical size).
  HeadlessPresenter(int32_t width, int32_t height, int32_t scale = 1);

  void Present(const Image& picture, const Rect& source, int32_t x, int32_t y) override;
  void SetPixel(int32_t x, int32_t y, uint32_t colour) override;
  void RealisePalette(const uint8_t* entries) override;

  // The colour of physical screen pixel (x, y) (red in the low byte); 0 off
  // the screen.
  uint32_t Pixel(int32_t x, int32_t y) const;
  int32_t Scale() const { return scale_; }

  Image screen;
  std::array<uint8_t, 1024> palette{};
  bool paletteRealised = false;

 private:
  void PresentEnlarged(const Image& picture, const Rect& source, int32_t x, int32_t y,
                       const uint8_t* table);

  int32_t scale_ = 1;
  std::vector<uint8_t> row_;  // one logical row in the screen's format
};

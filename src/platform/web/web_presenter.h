#pragma once
// The memory back-end's screen on the page's canvas: each presented part is
// converted to canvas pixels and noted as a rectangle to draw.
#include <array>
#include <cstdint>

#include "engine/platform/screen_presenter.h"
#include "platform/web/canvas_screen.h"

class WebPresenter : public ScreenPresenter {
 public:
  explicit WebPresenter(CanvasScreen& screen) : screen_(screen) {}

  void Present(const Image& picture, const Rect& source, int32_t x, int32_t y) override;
  void SetPixel(int32_t x, int32_t y, uint32_t colour) override;
  void RealisePalette(const uint8_t* entries) override;

 private:
  CanvasScreen& screen_;
  std::array<uint8_t, 1024> palette_{};
  bool paletteRealised_ = false;
};

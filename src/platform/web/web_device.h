#pragma once
// The device back-end in the browser: the device's surfaces are kept in
// memory in the device's own format (as the headless device keeps them), and
// whatever reaches the primary surface goes to the canvas, rectangle by
// rectangle.
#include "platform/headless/headless_device.h"
#include "platform/web/canvas_screen.h"

class WebDevice : public HeadlessDevice {
 public:
  WebDevice(CanvasScreen& screen, int32_t bits)
      : HeadlessDevice(screen.Width(), screen.Height(), bits), screen_(screen) {}

  void PixelsChanged(DeviceSurfaceHandle surface, const Rect& rect) override;
  SurfaceResult Blt(DeviceSurfaceHandle dest, int32_t x, int32_t y, DeviceSurfaceHandle source,
                    const Rect& rect, bool keyed) override;

 private:
  // Copies `rect` of the primary surface to the canvas.
  void Show(const Rect& rect);

  CanvasScreen& screen_;
};

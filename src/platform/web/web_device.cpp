/*
 * Lets the in-memory device make each change first and then, when the primary surface was the
 * target, copies the touched rectangle to the canvas, so that Show reads pixels already stored.
 */
#include "platform/web/web_device.h"

void WebDevice::PixelsChanged(DeviceSurfaceHandle surface, const Rect& rect) {
  HeadlessDevice::PixelsChanged(surface, rect);
  if (surface == primary) Show(rect);
}

SurfaceResult WebDevice::Blt(DeviceSurfaceHandle dest, int32_t x, int32_t y,
                             DeviceSurfaceHandle source, const Rect& rect, bool keyed) {
  const SurfaceResult result = HeadlessDevice::Blt(dest, x, y, source, rect, keyed);
  if (result == SurfaceResult::Ok && dest == primary)
    Show(Rect{x, y, x + rect.Width(), y + rect.Height()});
  return result;
}

void WebDevice::Show(const Rect& rect) {
  // A blit may reach past the canvas; only the part inside is read and marked changed.
  const Rect on = rect.Intersected(SizeRect(screen_.Width(), screen_.Height()));
  if (on.IsEmpty()) return;
  for (int32_t y = on.top; y < on.bottom; ++y) {
    for (int32_t x = on.left; x < on.right; ++x) {
      const uint32_t colour = ScreenPixel(x, y);
      screen_.Put(x, y, uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour));
    }
  }
  screen_.Changed(on);
}

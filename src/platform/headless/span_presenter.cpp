/*
 * Each call in stage coordinates is clipped to the monitors' areas and passed on in their own
 * coordinates. A picture may reach several presenters, a pixel at most one, and a palette all of
 * them.
 */
#include "platform/headless/span_presenter.h"

void SpanPresenter::Present(const Image& picture, const Rect& source, int32_t x, int32_t y) {
  const Rect placed{x, y, x + source.Width(), y + source.Height()};
  for (const Monitor& monitor : monitors_) {
    const Rect part = placed.Intersected(monitor.area);
    if (part.IsEmpty()) continue;
    // With source.left 5, x 100 and a monitor starting at 120, reading starts at 25 and lands at
    // 0.
    const Rect from = part.Translated(source.left - x, source.top - y);
    monitor.presenter->Present(picture, from, part.left - monitor.area.left,
                               part.top - monitor.area.top);
  }
}

void SpanPresenter::SetPixel(int32_t x, int32_t y, uint32_t colour) {
  for (const Monitor& monitor : monitors_) {
    const Rect& a = monitor.area;
    if (x >= a.left && x < a.right && y >= a.top && y < a.bottom) {
      monitor.presenter->SetPixel(x - a.left, y - a.top, colour);
      return;  // monitors never overlap
    }
  }
}

void SpanPresenter::RealisePalette(const uint8_t* entries) {
  for (const Monitor& monitor : monitors_) monitor.presenter->RealisePalette(entries);
}

bool SpanPresenter::ScreenReplaced() {
  // Asking before the || keeps a true answer from skipping later monitors.
  bool replaced = false;
  for (const Monitor& monitor : monitors_)
    replaced = monitor.presenter->ScreenReplaced() || replaced;
  return replaced;
}

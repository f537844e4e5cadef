/*
 * Hands queued messages to the engine in the order they were posted and paints pictures into the
 * canvas, clipped to it. Idle passes and the request to quit are only recorded in fields; nothing
 * here waits or ends a loop.
 */
#include "platform/web/web_window.h"

#include "engine/imaging/image.h"

bool WebWindow::Peek(WindowMessage& message) {
  if (queue_.empty()) return false;
  message = queue_.front();
  queue_.pop_front();
  return true;
}

void WebWindow::DrawPicture(const Image& picture, int32_t x, int32_t y) {
  if (picture.Empty() || !picture.pixels.HasStorage()) return;
  const int32_t bits = picture.BitCount();
  // 8-bit pixels are indexes and need the picture's colour table; 24-bit ones do not.
  if (bits != 24 && (bits != 8 || !picture.pixels.Colours())) return;
  const Rect on = SizeRect(picture.Width(), picture.Height())
                      .Translated(x, y)
                      .Intersected(SizeRect(screen_.Width(), screen_.Height()));
  if (on.IsEmpty()) return;
  for (int32_t py = on.top; py < on.bottom; ++py) {
    // Rows are stored bottom-up: for a picture 10 high drawn at y 0, screen row 0 reads stored row
    // 9.
    const uint8_t* row = picture.pixels.Data() +
                         size_t(picture.Height() - 1 - (py - y)) * size_t(picture.RowBytes());
    for (int32_t px = on.left; px < on.right; ++px) {
      const uint8_t* bgr = bits == 24 ? row + size_t(px - x) * 3
                                      : picture.pixels.Colours() + size_t(row[px - x]) * 4;
      screen_.Put(px, py, bgr[0], bgr[1], bgr[2]);
    }
  }
  screen_.Changed(on);
}

// The page has no bitmap 102: the rectangle is cleared to the saver's grey.
void WebWindow::DrawSaverBitmap(const Rect& rect) {
  const Rect on = rect.Intersected(SizeRect(screen_.Width(), screen_.Height()));
  for (int32_t py = on.top; py < on.bottom; ++py)
    for (int32_t px = on.left; px < on.right; ++px) screen_.Put(px, py, 128, 128, 128);
  screen_.Changed(on);
}

// Held compares this count with holdAfter.
void WebWindow::PaceIdlePass() { ++idlePasses; }

void WebWindow::Quit(int32_t code) {
  quit = true;
  exitCode = code;
}

/*
 * Drawing calls become pixels in the preview, and window events become plain records a caller can
 * inspect. DrawPicture and DrawSaverBitmap both clip to the window, then copy through SamplePixel,
 * which relies on Drawable having accepted the picture first. Messages leave the queue in the
 * order they were posted. A Close posted by PaceIdlePass joins the same queue, so it comes out of
 * Peek after whatever was already waiting.
 */
#include "platform/headless/headless_window.h"

#include <algorithm>
#include <cstring>
#include <utility>

HeadlessWindow::HeadlessWindow(std::vector<std::string> windowArguments, int32_t windowWidth,
                               int32_t windowHeight)
    : arguments(std::move(windowArguments)), width(windowWidth), height(windowHeight) {
  // With a size of zero or less the preview is never created, and the drawing calls test for that
  // before writing.
  if (width > 0 && height > 0 && preview.Create(24, width, height)) preview.Fill(255, 255, 255);
}

void HeadlessWindow::Post(const WindowMessage& message) { queue.push_back(message); }

bool HeadlessWindow::Peek(WindowMessage& message) {
  if (queue.empty()) return false;
  message = queue.front();
  queue.pop_front();
  return true;
}

namespace {

// True when the picture's pixels and colour table hold what its header says,
// so that every pixel and every index can be read.
[[nodiscard]] bool Drawable(const Image& picture) {
  if (picture.Empty() || !picture.pixels.HasStorage() || picture.Width() <= 0 ||
      picture.Height() <= 0) {
    return false;
  }
  const int32_t bits = picture.BitCount();
  if (bits != 24 && bits != 8) return false;
  // Multiplied as size_t, so that a large header size cannot overflow 32 bits and pass.
  if (size_t(picture.RowBytes()) * size_t(picture.Height()) > picture.pixels.Bytes()) return false;
  // 256 entries of 4 bytes make 1024, so any 8-bit index stays inside the table.
  return bits == 24 || (picture.pixels.Colours() && picture.pixels.ColourTable().size() >= 1024);
}

// Blue, green, red of top-down pixel (x, y) of a drawable picture.
void SamplePixel(const Image& picture, int32_t x, int32_t y, uint8_t out[3]) {
  // Rows are stored bottom-up: in a picture 112 high, y = 0 reads stored row 111.
  const uint8_t* row =
      picture.pixels.Data() + size_t(picture.Height() - 1 - y) * picture.RowBytes();
  if (picture.BitCount() == 24) {
    std::memcpy(out, row + size_t(x) * 3, 3);
  } else {
    std::memcpy(out, picture.pixels.Colours() + size_t(row[x]) * 4, 3);
  }
}

}  // namespace

void HeadlessWindow::DrawPicture(const Image& picture, int32_t x, int32_t y) {
  ++nPictureDraws;
  if (preview.Empty() || !Drawable(picture)) return;
  // Clipping keeps both the read and the write in range: a picture 100 wide at x = -10 covers
  // columns 0 to 89 and is read from its column 10.
  const Rect on = SizeRect(picture.Width(), picture.Height())
                      .Translated(x, y)
                      .Intersected(SizeRect(width, height));
  const int32_t x0 = on.left, y0 = on.top, x1 = on.right, y1 = on.bottom;
  for (int32_t py = y0; py < y1; ++py) {
    for (int32_t px = x0; px < x1; ++px) {
      SamplePixel(picture, px - x, py - y, preview.PixelAt(px, py));
    }
  }
}

void HeadlessWindow::DrawSaverBitmap(const Rect& rect) {
  ++nSaverBitmapDraws;
  if (preview.Empty() || rect.Width() <= 0 || rect.Height() <= 0) return;
  // Headless stand-in for the saver's 152 x 112 picture: four coloured
  // quadrants with a dark frame, stretched over the rectangle as the real one
  // would be.
  constexpr int32_t kW = 152, kH = 112;
  const Rect on = rect.Intersected(SizeRect(width, height));
  const int32_t x0 = on.left, y0 = on.top, x1 = on.right, y1 = on.bottom;
  const Image* bitmap = saverBitmap && Drawable(*saverBitmap) ? saverBitmap : nullptr;
  if (bitmap) {
    // Nearest-pixel stretch, as a plain stretched copy does.
    for (int32_t py = y0; py < y1; ++py) {
      // Scaled by the whole rectangle, not the clipped part, so a rectangle partly outside shows
      // the matching part. Since py - rect.top is below the height, sy stays below the bitmap's
      // height.
      const int32_t sy = int32_t(int64_t(py - rect.top) * bitmap->Height() / rect.Height());
      for (int32_t px = x0; px < x1; ++px) {
        const int32_t sx = int32_t(int64_t(px - rect.left) * bitmap->Width() / rect.Width());
        SamplePixel(*bitmap, sx, sy, preview.PixelAt(px, py));
      }
    }
    return;
  }
  for (int32_t py = y0; py < y1; ++py) {
    const int32_t sy = int32_t(int64_t(py - rect.top) * kH / rect.Height());
    for (int32_t px = x0; px < x1; ++px) {
      const int32_t sx = int32_t(int64_t(px - rect.left) * kW / rect.Width());
      uint8_t* p = preview.PixelAt(px, py);
      // Measured in picture pixels, so the frame scales too: at 76 wide, sx is 2 * px and the left
      // edge is 2 pixels.
      const bool frame = sx < 4 || sy < 4 || sx >= kW - 4 || sy >= kH - 4;
      const int quadrant = (sx >= kW / 2 ? 1 : 0) + (sy >= kH / 2 ? 2 : 0);
      static const uint8_t kColours[4][3] = {
          {200, 80, 40}, {40, 160, 220}, {60, 200, 90}, {180, 60, 200}};
      if (frame) {
        p[0] = p[1] = p[2] = 32;
      } else {
        std::memcpy(p, kColours[quadrant], 3);
      }
    }
  }
}

uint32_t HeadlessWindow::SetTimer(uint32_t id, uint32_t periodMs) {
  (void)periodMs;
  // An identifier set twice is listed twice; KillTimer removes both.
  timers.push_back(id);
  ++nTimersStarted;
  return id;
}

void HeadlessWindow::KillTimer(uint32_t id) {
  timers.erase(std::remove(timers.begin(), timers.end(), id), timers.end());
}

void HeadlessWindow::PaceIdlePass() {
  ++nIdlePasses;
  if (onIdlePass) {
    onIdlePass(*this);
  } else if (nIdlePasses == maxIdlePasses) {
    Post(WindowMessage{SaverMessage::Close, 0, 0});
  }
}

void HeadlessWindow::Quit(int32_t exitCode) {
  quit = true;
  quitCode = exitCode;
}

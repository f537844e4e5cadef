#include "platform/headless/headless_presenter.h"

#include <algorithm>
#include <cstring>

HeadlessPresenter::HeadlessPresenter(int32_t width, int32_t height) {
  // A size beyond the bounds leaves a 1 x 1 screen, which shows nothing.
  if (!screen.Create(24, std::max(width, 1), std::max(height, 1))) (void)screen.Create(24, 1, 1);
}

// Copies only the rows and columns that lie inside both the picture and the
// screen, a row at a time.
void HeadlessPresenter::Present(const Image& picture, const Rect& source, int32_t x, int32_t y) {
  if (picture.Empty() || !picture.pixels.HasStorage()) return;
  const int32_t bits = picture.BitCount();
  const bool eightBit = bits == 8;
  if (bits != 8 && bits != 24) return;
  const uint8_t* table = paletteRealised ? palette.data() : picture.pixels.Colours();
  if (eightBit && !table) return;
  const int64_t dx = int64_t(x) - source.left, dy = int64_t(y) - source.top;
  const int64_t c0 = std::max<int64_t>({source.left, 0, -dx});
  const int64_t c1 = std::min<int64_t>({source.right, picture.Width(), screen.Width() - dx});
  const int64_t r0 = std::max<int64_t>({source.top, 0, -dy});
  const int64_t r1 = std::min<int64_t>({source.bottom, picture.Height(), screen.Height() - dy});
  if (c0 >= c1 || r0 >= r1) return;
  const size_t fromRow = size_t(picture.RowBytes());
  const size_t toRow = size_t(screen.RowBytes());
  const size_t columns = size_t(c1 - c0);
  for (int64_t row = r0; row < r1; ++row) {
    const uint8_t* from = picture.pixels.Data() + size_t(picture.Height() - 1 - row) * fromRow;
    uint8_t* to = screen.pixels.Data() + size_t(screen.Height() - 1 - (row + dy)) * toRow +
                  size_t(c0 + dx) * 3;
    if (!eightBit) {
      std::memcpy(to, from + size_t(c0) * 3, columns * 3);
      continue;
    }
    for (size_t c = 0; c < columns; ++c, to += 3) {
      const uint8_t* bgr = table + 4 * from[size_t(c0) + c];
      to[0] = bgr[0];
      to[1] = bgr[1];
      to[2] = bgr[2];
    }
  }
}

void HeadlessPresenter::SetPixel(int32_t x, int32_t y, uint32_t colour) {
  if (x < 0 || y < 0 || x >= screen.Width() || y >= screen.Height()) return;
  uint8_t* q = screen.PixelAt(x, y);
  q[0] = uint8_t(colour >> 16);
  q[1] = uint8_t(colour >> 8);
  q[2] = uint8_t(colour);
}

void HeadlessPresenter::RealisePalette(const uint8_t* entries) {
  if (!entries) return;
  std::copy(entries, entries + palette.size(), palette.begin());
  paletteRealised = true;
}

uint32_t HeadlessPresenter::Pixel(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= screen.Width() || y >= screen.Height()) return 0;
  const uint8_t* q = const_cast<Image&>(screen).PixelAt(x, y);
  return uint32_t(q[2]) | uint32_t(q[1]) << 8 | uint32_t(q[0]) << 16;
}

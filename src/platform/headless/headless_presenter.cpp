#include "platform/headless/headless_presenter.h"

#include <algorithm>

HeadlessPresenter::HeadlessPresenter(int32_t width, int32_t height) {
  screen.Create(24, std::max(width, 1), std::max(height, 1));
}

void HeadlessPresenter::Present(const Image& picture, const Rect& source, int32_t x, int32_t y) {
  if (picture.Empty() || !picture.pixels || screen.Empty()) return;
  Image& from = const_cast<Image&>(picture);
  const bool eightBit = picture.BitCount() == 8;
  const uint8_t* table = paletteRealised ? palette.data() : picture.colours;
  if (eightBit && !table) return;
  if (!eightBit && picture.BitCount() != 24) return;
  // The source columns that land on the screen, clipped once for all rows.
  const int64_t firstColumn = std::max<int64_t>({source.left, 0, int64_t(source.left) - x});
  const int64_t endColumn =
      std::min<int64_t>({source.right, picture.Width(), int64_t(source.left) + screen.Width() - x});
  if (firstColumn >= endColumn) return;
  const int32_t toFirst = int32_t(x + firstColumn - source.left);
  for (int32_t row = source.top; row < source.bottom; ++row) {
    const int32_t toY = y + row - source.top;
    if (row < 0 || row >= picture.Height() || toY < 0 || toY >= screen.Height()) continue;
    const uint8_t* p = from.PixelAt(int32_t(firstColumn), row);
    uint8_t* q = screen.PixelAt(toFirst, toY);
    if (!eightBit) {
      std::copy_n(p, size_t(endColumn - firstColumn) * 3, q);
      continue;
    }
    for (int64_t column = firstColumn; column < endColumn; ++column, ++p, q += 3) {
      const uint8_t* bgr = table + 4 * p[0];
      q[0] = bgr[0];
      q[1] = bgr[1];
      q[2] = bgr[2];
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

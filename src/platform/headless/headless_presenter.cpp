#include "platform/headless/headless_presenter.h"

#include <algorithm>
#include <cstring>

#include "engine/imaging/enlarge.h"

HeadlessPresenter::HeadlessPresenter(int32_t width, int32_t height, int32_t scale)
    : scale_(std::max(scale, 1)) {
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
  if (scale_ > 1) {
    PresentEnlarged(picture, source, x, y, eightBit ? table : nullptr);
    return;
  }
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

namespace {

// A picture's rows as the enlargement reads and writes them: top-down, so
// the image's bottom-up rows run backwards. On the screen only whole blocks
// of the logical screen: the pixels past them stay black.
PixelRows RowsOf(Image& image, int32_t scale = 1) {
  const ptrdiff_t pitch = image.RowBytes();
  return PixelRows{image.pixels.Data() + (image.Height() - 1) * pitch, -pitch,
                   image.Width() / scale * scale, image.Height() / scale * scale,
                   image.BitCount() / 8};
}

}  // namespace

// Each logical row of the part goes to the screen's format once (8-bit
// pixels through the table), then into its N rows of N x N blocks.
void HeadlessPresenter::PresentEnlarged(const Image& picture, const Rect& source, int32_t x,
                                        int32_t y, const uint8_t* table) {
  const Rect inside = source.Intersected(SizeRect(picture.Width(), picture.Height()));
  if (inside.IsEmpty()) return;
  const int32_t dx = x - source.left, dy = y - source.top;
  const PixelRows to = RowsOf(screen, scale_);
  if (!table) {
    (void)EnlargePixels(RowsOf(const_cast<Image&>(picture)), inside, to, inside.left + dx,
                        inside.top + dy, scale_);
    return;
  }
  row_.resize(size_t(inside.Width()) * 3);
  const PixelRows line{row_.data(), 0, inside.Width(), 1, 3};
  for (int32_t r = inside.top; r < inside.bottom; ++r) {
    const uint8_t* from = picture.pixels.Data() +
                          size_t(picture.Height() - 1 - r) * size_t(picture.RowBytes()) +
                          size_t(inside.left);
    for (int32_t c = 0; c < inside.Width(); ++c)
      std::memcpy(&row_[size_t(c) * 3], table + 4 * from[c], 3);
    (void)EnlargePixels(line, SizeRect(inside.Width(), 1), to, inside.left + dx, r + dy, scale_);
  }
}

void HeadlessPresenter::SetPixel(int32_t x, int32_t y, uint32_t colour) {
  const uint8_t bgr[3] = {uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour)};
  if (scale_ > 1) {
    const PixelRows dot{const_cast<uint8_t*>(bgr), 0, 1, 1, 3};
    (void)EnlargePixels(dot, SizeRect(1, 1), RowsOf(screen, scale_), x, y, scale_);
    return;
  }
  if (x < 0 || y < 0 || x >= screen.Width() || y >= screen.Height()) return;
  uint8_t* q = screen.PixelAt(x, y);
  q[0] = bgr[0];
  q[1] = bgr[1];
  q[2] = bgr[2];
}

void HeadlessPresenter::RealisePalette(const uint8_t* entries) {
  if (!entries) return;
  // `entries` must supply all 1024 bytes, four for each of 256 colours.
  std::copy(entries, entries + palette.size(), palette.begin());
  paletteRealised = true;
}

uint32_t HeadlessPresenter::Pixel(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= screen.Width() || y >= screen.Height()) return 0;
  const uint8_t* q = const_cast<Image&>(screen).PixelAt(x, y);
  return uint32_t(q[2]) | uint32_t(q[1]) << 8 | uint32_t(q[0]) << 16;
}

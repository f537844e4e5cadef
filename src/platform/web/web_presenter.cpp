/*
 * Converts bottom-up 8-bit or 24-bit pictures to the canvas's four-byte pixels and marks each
 * drawn rectangle as changed. A realised palette affects later Present calls only, since the
 * canvas holds finished colours.
 */
#include "platform/web/web_presenter.h"

#include <algorithm>

#include "engine/imaging/image.h"

// Only the rows and columns inside both the picture and the screen are
// copied; 8-bit pixels go through the realised palette, or the picture's own
// colour table while none is realised.
void WebPresenter::Present(const Image& picture, const Rect& source, int32_t x, int32_t y) {
  if (picture.Empty() || !picture.pixels.HasStorage()) return;
  const int32_t bits = picture.BitCount();
  if (bits != 8 && bits != 24) return;
  const uint8_t* table = paletteRealised_ ? palette_.data() : picture.pixels.Colours();
  if (bits == 8 && !table) return;
  // Adding dx or dy turns a picture position into a screen position. With source.left 0 and x -5,
  // dx is -5, so c0 becomes 5 and lands on screen column 0. The sums are 64-bit so that extreme
  // coordinates do not overflow.
  const int64_t dx = int64_t(x) - source.left, dy = int64_t(y) - source.top;
  const int64_t c0 = std::max<int64_t>({source.left, 0, -dx});
  const int64_t c1 = std::min<int64_t>({source.right, picture.Width(), screen_.Width() - dx});
  const int64_t r0 = std::max<int64_t>({source.top, 0, -dy});
  const int64_t r1 = std::min<int64_t>({source.bottom, picture.Height(), screen_.Height() - dy});
  if (c0 >= c1 || r0 >= r1) return;
  const size_t fromRow = size_t(picture.RowBytes());
  for (int64_t row = r0; row < r1; ++row) {
    // Row 0 is the top of the picture but is stored last.
    const uint8_t* from = picture.pixels.Data() + size_t(picture.Height() - 1 - row) * fromRow;
    uint8_t* to = screen_.Row(int32_t(row + dy)) + size_t(c0 + dx) * 4;
    for (int64_t c = c0; c < c1; ++c, to += 4) {
      // Table entries are four bytes, blue first: index 3 starts at byte 12.
      const uint8_t* bgr = bits == 8 ? table + 4 * from[c] : from + size_t(c) * 3;
      to[0] = bgr[2];
      to[1] = bgr[1];
      to[2] = bgr[0];
    }
  }
  screen_.Changed(Rect{int32_t(c0 + dx), int32_t(r0 + dy), int32_t(c1 + dx), int32_t(r1 + dy)});
}

void WebPresenter::SetPixel(int32_t x, int32_t y, uint32_t colour) {
  screen_.Put(x, y, uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour));
  screen_.Changed(Rect{x, y, x + 1, y + 1});
}

void WebPresenter::RealisePalette(const uint8_t* entries) {
  if (!entries) return;
  // The caller must supply all 1024 bytes, 256 entries of four.
  std::copy(entries, entries + palette_.size(), palette_.begin());
  paletteRealised_ = true;
}

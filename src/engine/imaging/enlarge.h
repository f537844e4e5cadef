#pragma once
// Integer enlargement by pixel replication: each source pixel becomes a
// factor x factor block of the destination, as a crisp show on a screen of
// many more pixels than it plays on. The pixels are copied as bytes, so any
// format of 1, 2, 3 or 4 bytes a pixel goes through unchanged.
#include <cstddef>
#include <cstdint>

#include "engine/core/rect.h"

// Rows of pixels in memory: `pitch` bytes from one row to the next (negative
// for rows stored bottom row first, with `rows` at the top row).
struct PixelRows {
  uint8_t* rows = nullptr;
  ptrdiff_t pitch = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t pixelBytes = 0;

  uint8_t* At(int32_t x, int32_t y) const {
    return rows + ptrdiff_t(y) * pitch + ptrdiff_t(x) * pixelBytes;
  }
};

// Enlarges the part `area` of `from` into `to`, with the area's top-left
// pixel at logical point (x, y) of `to`: each pixel of `from` fills the block
// at (logical x * factor, logical y * factor). What falls outside either is
// left out (blocks cut by the edge of `to` are drawn in part). Both must have
// the same pixel size (1 to 4 bytes); false, with nothing drawn, when they do
// not or the factor is below 1. The rectangle of `to` that was drawn goes to
// `drawn` (may be null).
[[nodiscard]] bool EnlargePixels(const PixelRows& from, const Rect& area, const PixelRows& to,
                                 int32_t x, int32_t y, int32_t factor, Rect* drawn = nullptr);

// What converting `area` of `from`, 3-byte pixels (blue, green, red), to
// 4-byte words with `fill` ORed in (XRGB with its alpha bits) and then
// EnlargePixels of the result would draw, in one pass and without a copy of
// the converted rows. `to` must have 4 bytes a pixel; the refusals and
// `drawn` are those of EnlargePixels. Spans of most of a 4K screen's width
// are written past the caches, which a present that large overflows anyway.
[[nodiscard]] bool EnlargeBgrToWords(const PixelRows& from, const Rect& area, const PixelRows& to,
                                     int32_t x, int32_t y, int32_t factor, uint32_t fill,
                                     Rect* drawn = nullptr);

// The rectangle of a screen enlarged `factor` times that `area` of the
// logical screen covers.
Rect EnlargedRect(const Rect& area, int32_t factor);

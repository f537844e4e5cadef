#pragma once
// BMP images as the player stores them: checks that a picture is one the
// player's reader accepts, trims it to exactly the bytes that reader consumes,
// and writes plain 24-bit pictures.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/status.h"

struct BmpSummary {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitCount = 0;
};

// Byte count a stored picture occupies when it starts at `data[0]`: the offset
// of bits plus the image-size field, which is exactly what the reader consumes.
// A failure (with the reason) when the bytes are not a Windows BMP the
// player reads (its reader's own rules: uncompressed, the 40-byte header, 1, 4, 8
// or 24 bits, pixels the file can hold) or the
// pixels run past `size`.
Status MeasureStoredBmp(const uint8_t* data, size_t size, size_t& extent, BmpSummary& summary);

// Turns the bytes of a BMP file into the bytes to store: a zero image-size
// field is filled in when the pixels are all there, and anything behind the
// pixels is dropped. A picture already in stored form comes back unchanged, so
// extracting and storing again is the identity. A failure (with the reason) when
// the player could not read the picture.
Status NormaliseBmp(std::vector<uint8_t>& bytes, BmpSummary& summary);

// A bottom-up 24-bit BMP file of `width` x `height` from top-down pixels, three
// bytes each in the order blue, green, red.
std::vector<uint8_t> Make24BitBmp(int32_t width, int32_t height,
                                  const std::vector<uint8_t>& bgrTopDown);

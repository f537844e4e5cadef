#include "apps/gbx/bmp_file.h"

#include <cstring>

namespace {

uint32_t U32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
         (uint32_t(p[3]) << 24);
}
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Pixel bytes of the whole picture, rows padded to 32 bits; 0 when too large.
uint64_t PixelBytes(int32_t width, int32_t height, int32_t bitCount) {
  const uint64_t row = ((uint64_t(width) * uint64_t(bitCount) + 31) / 32) * 4;
  return row * uint64_t(height);
}

// Checks the headers; false with the reason when the reader would refuse them.
bool CheckHeaders(const uint8_t* data, size_t size, BmpSummary& summary,
                  std::string& error) {
  if (size < 54) {
    error = "too short for a BMP picture (" + std::to_string(size) + " bytes)";
    return false;
  }
  if (data[0] != 'B' || data[1] != 'M') {
    error = "not a BMP picture (it does not start with \"BM\")";
    return false;
  }
  const uint32_t headerSize = U32(data + 14);
  if (headerSize == 12) {
    error = "an OS/2 bitmap; save it as a Windows bitmap";
    return false;
  }
  if (headerSize != 40) {
    error = "information header of " + std::to_string(headerSize) +
            " bytes; only the 40-byte Windows header is read";
    return false;
  }
  summary.width = int32_t(U32(data + 18));
  summary.height = int32_t(U32(data + 22));
  summary.bitCount = U16(data + 28);
  const uint32_t compression = U32(data + 30);
  if (compression != 0) {
    error = "a compressed bitmap; save it uncompressed";
    return false;
  }
  const int32_t bits = summary.bitCount;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24) {
    error = std::to_string(bits) +
            " bits per pixel; only 1, 4, 8 and 24 are read (a PNG is converted)";
    return false;
  }
  if (summary.height < 0) {
    error = "a top-down bitmap; save it bottom-up (or give a PNG)";
    return false;
  }
  // The colour table lies between the headers and the pixels; a picture whose
  // offset of bits points into them is malformed.
  const uint32_t coloursUsed = U32(data + 46);
  const uint64_t colours = coloursUsed ? coloursUsed : bits < 16 ? (1u << bits) : 0;
  if (colours > 256) {
    error = std::to_string(coloursUsed) + " colours used; at most 256 are possible";
    return false;
  }
  const uint32_t offBits = U32(data + 10);
  if (offBits < 54 + 4 * colours) {
    error = "the offset of bits (" + std::to_string(offBits) +
            ") points into the headers or the colour table";
    return false;
  }
  if (summary.width <= 0 || summary.height <= 0 ||
      summary.width > 16384 || summary.height > 16384) {
    error = "size " + std::to_string(summary.width) + " x " +
            std::to_string(summary.height) + " is outside 1 to 16384";
    return false;
  }
  return true;
}

}  // namespace

bool MeasureStoredBmp(const uint8_t* data, size_t size, size_t& extent,
                      BmpSummary& summary, std::string& error) {
  if (!CheckHeaders(data, size, summary, error)) return false;
  const uint64_t end = uint64_t(U32(data + 10)) + uint64_t(U32(data + 34));
  if (end > size) {
    error = "the pixels run past the end (" + std::to_string(end) +
            " bytes needed, " + std::to_string(size) + " there)";
    return false;
  }
  extent = size_t(end);
  return true;
}

bool NormaliseBmp(std::vector<uint8_t>& bytes, BmpSummary& summary,
                  std::string& error) {
  if (!CheckHeaders(bytes.data(), bytes.size(), summary, error)) return false;
  const uint64_t offBits = U32(bytes.data() + 10);
  uint64_t sizeImage = U32(bytes.data() + 34);
  const uint64_t full =
      PixelBytes(summary.width, summary.height, summary.bitCount);
  if (sizeImage == 0 && offBits + full <= bytes.size()) {
    sizeImage = full;
    PutU32(bytes.data() + 34, uint32_t(sizeImage));
  }
  if (offBits + sizeImage > bytes.size()) {
    error = "the pixels run past the end of the file (" +
            std::to_string(offBits + sizeImage) + " bytes needed, " +
            std::to_string(bytes.size()) + " there)";
    return false;
  }
  bytes.resize(size_t(offBits + sizeImage));
  return true;
}

std::vector<uint8_t> Make24BitBmp(int32_t width, int32_t height,
                                  const std::vector<uint8_t>& bgrTopDown) {
  const uint32_t row = uint32_t((width * 3 + 3) / 4 * 4);
  const uint32_t image = row * uint32_t(height);
  std::vector<uint8_t> out(54 + size_t(image), 0);
  out[0] = 'B';
  out[1] = 'M';
  PutU32(&out[2], uint32_t(out.size()));
  PutU32(&out[10], 54);
  PutU32(&out[14], 40);
  PutU32(&out[18], uint32_t(width));
  PutU32(&out[22], uint32_t(height));
  out[26] = 1;  // planes
  out[28] = 24;
  PutU32(&out[34], image);
  PutU32(&out[38], 2835);  // 72 dpi
  PutU32(&out[42], 2835);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* src = bgrTopDown.data() + size_t(y) * size_t(width) * 3;
    uint8_t* dst = out.data() + 54 + size_t(height - 1 - y) * row;
    std::memcpy(dst, src, size_t(width) * 3);
  }
  return out;
}

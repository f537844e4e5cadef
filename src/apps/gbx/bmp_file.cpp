/*
 * Judges BMP bytes by the player's own header rules and builds plain 24-bit files. CheckHeaders is
 * the common gate: it runs ExamineBmp over the bytes, fills the summary and turns a refusal into
 * words for an author. MeasureStoredBmp then only reports how far the picture reaches in a larger
 * buffer, while NormaliseBmp edits the bytes in place so that they end where the pixels do.
 * Make24BitBmp takes no part in the checks and writes its headers by fixed offsets.
 */
#include "apps/gbx/bmp_file.h"

#include <cstring>

#include "engine/core/byte_stream.h"
#include "engine/imaging/bmp_reader.h"
#include "engine/imaging/image.h"

namespace {

uint32_t U32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Pixel bytes of the whole picture, rows padded to 32 bits.
uint64_t PixelBytes(int32_t width, int64_t rows, int32_t bitCount) {
  // Widened to 64 bits before multiplying, so a large width cannot overflow. A row 3 pixels wide
  // at 24 bits has 72 bits: (72 + 31) / 32 is 3 words, thus 12 bytes.
  const uint64_t row = ((uint64_t(width) * uint64_t(bitCount) + 31) / 32) * 4;
  return row * uint64_t(rows);
}

// Checks the headers with the player's own rules; a failure with the reason,
// said for an author, when the player would refuse the picture.
Status CheckHeaders(const uint8_t* data, size_t size, BmpLayout& layout, BmpSummary& summary) {
  MemoryStream stream(data, size);
  const BmpVerdict verdict = ExamineBmp(stream, layout);
  // Copied before the verdict is looked at, so the summary is filled on a refusal too.
  summary.width = layout.info.width;
  summary.height = int32_t(layout.rows);
  summary.bitCount = layout.info.bitCount;
  switch (verdict) {
    case BmpVerdict::Accepted:
      return Status::Success();
    case BmpVerdict::WrongHeader:
      return Status::Failure("not a BMP picture (it does not start with \"BM\")");
    case BmpVerdict::Os2:
      return Status::Failure("an OS/2 bitmap; save it as a Windows bitmap");
    case BmpVerdict::NotWindows:
      // The information header follows the 14-byte file header and starts with its own size, so
      // that size is at offset 14.
      return Status::Failure("information header of " + std::to_string(U32(data + 14)) +
                             " bytes; only the 40-byte Windows header is read");
    case BmpVerdict::Compressed:
      return Status::Failure("a compressed bitmap; save it uncompressed");
    case BmpVerdict::WrongBitCount:
      return Status::Failure(std::to_string(layout.info.bitCount) +
                             " bits per pixel; only 1, 4, 8 and 24 are read (a PNG is converted)");
    case BmpVerdict::TooLarge:
      return Status::Failure("size " + std::to_string(layout.info.width) + " x " +
                             std::to_string(layout.rows) + " is beyond what the player takes (" +
                             std::to_string(kMaxPictureSide) + " pixels a side, " +
                             std::to_string(kMaxPictureBytes >> 20) + " MB at 24 bits)");
    case BmpVerdict::TooShort:
      break;
  }
  // TooShort stands for several causes, told apart here from the most basic on: fewer than the 54
  // bytes of both headers (14 + 40), a size without pixels, then pixels that do not fit.
  std::string why;
  if (size < 54) {
    why = "too short for a BMP picture (" + std::to_string(size) + " bytes)";
  } else if (layout.info.width <= 0 || layout.rows == 0) {
    why = "size " + std::to_string(layout.info.width) + " x " + std::to_string(layout.info.height) +
          " has no pixels";
  } else {
    why = "the pixels of a " + std::to_string(layout.info.width) + " x " +
          std::to_string(layout.rows) + " picture at " + std::to_string(layout.info.bitCount) +
          " bits do not fit in the " + std::to_string(size) + " bytes there";
  }
  return Status::Failure(why);
}

}  // namespace

Status MeasureStoredBmp(const uint8_t* data, size_t size, size_t& extent, BmpSummary& summary) {
  BmpLayout layout;
  if (Status s = CheckHeaders(data, size, layout, summary); !s.Ok()) return s;
  const uint64_t end = uint64_t(layout.Extent());
  if (end > size) {
    return Status::Failure("the pixels run past the end (" + std::to_string(end) +
                           " bytes needed, " + std::to_string(size) + " there)");
  }
  extent = size_t(end);
  return Status::Success();
}

Status NormaliseBmp(std::vector<uint8_t>& bytes, BmpSummary& summary) {
  BmpLayout layout;
  if (Status s = CheckHeaders(bytes.data(), bytes.size(), layout, summary); !s.Ok()) return s;
  const uint64_t offBits = layout.file.offBits;
  uint64_t sizeImage = layout.info.sizeImage;
  const uint64_t full = PixelBytes(layout.info.width, layout.rows, layout.info.bitCount);
  // The field is filled in only when the full pixel data is there. Offset 34 is the image-size
  // field: 14 bytes of file header and 20 into the information header.
  if (sizeImage == 0 && offBits + full <= bytes.size()) {
    sizeImage = full;
    PutU32(bytes.data() + 34, uint32_t(sizeImage));
  }
  if (offBits + sizeImage > bytes.size()) {
    return Status::Failure("the pixels run past the end of the file (" +
                           std::to_string(offBits + sizeImage) + " bytes needed, " +
                           std::to_string(bytes.size()) + " there)");
  }
  // The check above ensures this only shortens the buffer or leaves it as it is; it does not add
  // bytes.
  bytes.resize(size_t(offBits + sizeImage));
  return Status::Success();
}

// bgrTopDown must hold width * height * 3 bytes without row padding, because each source row is
// found by that stride.
std::vector<uint8_t> Make24BitBmp(int32_t width, int32_t height,
                                  const std::vector<uint8_t>& bgrTopDown) {
  // Rounds the row up to a multiple of 4 bytes: width 5 gives 15 bytes of pixels and a row of 16.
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
    // A positive height means the bottom row is stored first, so with height 2 the source row 0
    // goes to stored row 1. The padding keeps the zeros the vector was filled with.
    uint8_t* dst = out.data() + 54 + size_t(height - 1 - y) * row;
    std::memcpy(dst, src, size_t(width) * 3);
  }
  return out;
}

#pragma once
// The BMP file's own headers and the one set of rules the system reads BMP
// pictures by: the reader (Image::LoadBmp) and every tool that checks or
// writes BMP bytes use these; pictures in memory keep none of it.
#include <cstdint>

class ByteStream;

// The 14-byte BMP file header, field by field.
struct BitmapFileHeader {
  uint16_t type = 0;  // "BM" = 0x4D42
  uint32_t size = 0;
  uint16_t reserved1 = 0;
  uint16_t reserved2 = 0;
  uint32_t offBits = 0;
};

// The 40-byte Windows information header, field by field.
struct BitmapInfoHeader {
  uint32_t size = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint16_t planes = 0;
  uint16_t bitCount = 0;
  uint32_t compression = 0;
  uint32_t sizeImage = 0;
  int32_t xPelsPerMeter = 0;
  int32_t yPelsPerMeter = 0;
  uint32_t clrUsed = 0;
  uint32_t clrImportant = 0;
};

inline constexpr uint16_t kBmpType = 0x4D42;
inline constexpr int kFileHeaderBytes = 14;
inline constexpr int kInfoHeaderBytes = 40;

// What the BMP reader makes of an image's headers: accepted, or the reason
// it refuses the picture.
enum class BmpVerdict {
  Accepted,
  TooShort,     // the headers, or the pixels the size promises, run past the end
  WrongHeader,  // no "BM"
  Os2,          // a 12-byte OS/2 header
  NotWindows,   // neither an OS/2 nor the 40-byte Windows header
  Compressed,
  WrongBitCount,  // not 1, 4, 8 or 24 bits
  TooLarge,       // a side or the 24-bit picture beyond the bounds above
};

// A BMP image's headers as the reader takes them.
struct BmpLayout {
  BitmapFileHeader file;
  BitmapInfoHeader info;  // the height as stored: below 0 for rows top-down
  bool topDown = false;
  int64_t rows = 0;
  int64_t rowBytes = 0;    // as stored, padded to 32 bits
  int64_t imageBytes = 0;  // rowBytes x rows
  uint64_t colourCount = 0;
  // The pixel bytes the reader takes: the image-size field's, or, when that
  // is 0 (valid for uncompressed pictures), the rows' own.
  int64_t PixelBytesToRead() const {
    return info.sizeImage != 0 ? int64_t(info.sizeImage) : imageBytes;
  }
  // Bytes the reader consumes from the image's first byte: the offset of
  // bits and the pixel bytes it takes.
  int64_t Extent() const { return int64_t(file.offBits) + PixelBytesToRead(); }
};

// Reads the two headers at the stream's position and checks them as the
// reader does, in the reader's order; when they are accepted the stream
// stands behind the information header, where the colour table begins.
// The one set of rules for every BMP picture the system takes.
BmpVerdict ExamineBmp(ByteStream& stream, BmpLayout& layout);
// The reader's message for a refusal, and whether it is a notice (an
// information box) rather than an error.
const char* BmpVerdictMessage(BmpVerdict verdict);
[[nodiscard]] bool BmpVerdictIsNotice(BmpVerdict verdict);

// BMP reader: one uncompressed Windows bitmap (1, 4, 8 or 24 bits) read from
// the stream's position into a frame sequence, as a 24-bit frame. The file's
// headers are read and checked here; the picture keeps only its pixels and
// colour table.
#include "engine/imaging/bmp_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/core/byte_stream.h"
#include "engine/core/services.h"
#include "engine/imaging/image.h"

namespace {

constexpr const char* kTooShort = "Invalid BMP File (too short)";
constexpr const char* kWrongHeader = "Invalid BMP File (wrong header)";
constexpr const char* kOs2 =
    "Gambolix does not support OS/2-style bitmaps; please convert this file to "
    "Windows Bitmap format";
constexpr const char* kNeither = "Invalid BMP File (neither OS/2 nor Windows)";
constexpr const char* kCompressed =
    "Gambolix does not support compressed bitmaps; please decompress this file";
constexpr const char* kWrongBitCount = "Invalid BMP File (wrong bitcount)";
constexpr const char* kIncomplete = "BMP file may be incomplete (loaded it anyway)";

constexpr uint32_t kOs2HeaderBytes = 12;

uint16_t U16(const uint8_t* b) { return uint16_t(b[0] | (b[1] << 8)); }
uint32_t U32(const uint8_t* b) {
  return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

BitmapFileHeader DecodeFileHeader(const uint8_t* b) {
  BitmapFileHeader h;
  h.type = U16(b);
  h.size = U32(b + 2);
  h.reserved1 = U16(b + 6);
  h.reserved2 = U16(b + 8);
  h.offBits = U32(b + 10);
  return h;
}

BitmapInfoHeader DecodeInfoHeader(const uint8_t* b) {
  BitmapInfoHeader h;
  h.size = U32(b);
  h.width = int32_t(U32(b + 4));
  h.height = int32_t(U32(b + 8));
  h.planes = U16(b + 12);
  h.bitCount = U16(b + 14);
  h.compression = U32(b + 16);
  h.sizeImage = U32(b + 20);
  h.xPelsPerMeter = int32_t(U32(b + 24));
  h.yPelsPerMeter = int32_t(U32(b + 28));
  h.clrUsed = U32(b + 32);
  h.clrImportant = U32(b + 36);
  return h;
}

// Reverses the order of `rows` rows of `rowBytes` bytes in place (a top-down
// file into the bottom-up layout).
void ReverseRows(uint8_t* pixels, size_t rowBytes, size_t rows) {
  for (size_t a = 0, b = rows ? rows - 1 : 0; a < b; ++a, --b) {
    std::swap_ranges(pixels + a * rowBytes, pixels + (a + 1) * rowBytes, pixels + b * rowBytes);
  }
}

}  // namespace

BmpVerdict ExamineBmp(ByteStream& stream, BmpLayout& layout) {
  const int64_t start = stream.Tell();
  uint16_t type = 0;
  if (!stream.ReadU16(type)) return BmpVerdict::TooShort;
  if (type != kBmpType) return BmpVerdict::WrongHeader;
  uint32_t headerSize = 0;
  // A header size that cannot be read is a short file, like a short header.
  if (!stream.Seek(start + kFileHeaderBytes) || !stream.ReadU32(headerSize))
    return BmpVerdict::TooShort;
  stream.Seek(start);
  if (headerSize == kOs2HeaderBytes) return BmpVerdict::Os2;
  if (headerSize != uint32_t(kInfoHeaderBytes)) return BmpVerdict::NotWindows;

  uint8_t raw[kInfoHeaderBytes];
  if (stream.Read(raw, kFileHeaderBytes) != size_t(kFileHeaderBytes)) return BmpVerdict::TooShort;
  layout.file = DecodeFileHeader(raw);
  if (stream.Read(raw, kInfoHeaderBytes) != size_t(kInfoHeaderBytes)) return BmpVerdict::TooShort;
  layout.info = DecodeInfoHeader(raw);
  const BitmapInfoHeader& header = layout.info;
  if (header.compression != 0) return BmpVerdict::Compressed;
  const int32_t bits = header.bitCount;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return BmpVerdict::WrongBitCount;

  // A height below 0 marks rows stored top row first. A picture without
  // pixels, or one whose pixels (as read, or at 24 bits) could not fit in 32
  // bits or in what the stream holds from the image's start, is refused
  // before anything is allocated for it.
  layout.topDown = header.height < 0;
  layout.rows = layout.topDown ? -int64_t(header.height) : int64_t(header.height);
  layout.rowBytes = PixelBuffer::RowBytesFor(bits, header.width);
  layout.imageBytes = layout.rowBytes * layout.rows;
  const int64_t convertedRow = PixelBuffer::RowBytesFor(24, header.width);
  if (header.width <= 0 || layout.rows == 0 || layout.rows > INT32_MAX || layout.rowBytes == 0 ||
      convertedRow == 0 || layout.imageBytes > INT32_MAX ||
      convertedRow * layout.rows > INT32_MAX || layout.imageBytes > stream.Size() - start)
    return BmpVerdict::TooShort;
  // Every picture becomes 24-bit at once: that copy must lie within bounds.
  if (!PixelBuffer::WithinBounds(24, header.width, layout.rows)) return BmpVerdict::TooLarge;
  layout.colourCount = header.clrUsed;
  if (layout.colourCount == 0) layout.colourCount = bits < 16 ? uint64_t(1) << bits : 0;
  return BmpVerdict::Accepted;
}

const char* BmpVerdictMessage(BmpVerdict verdict) {
  switch (verdict) {
    case BmpVerdict::Accepted:
      return "";
    case BmpVerdict::TooShort:
      return kTooShort;
    case BmpVerdict::WrongHeader:
      return kWrongHeader;
    case BmpVerdict::Os2:
      return kOs2;
    case BmpVerdict::NotWindows:
      return kNeither;
    case BmpVerdict::Compressed:
      return kCompressed;
    case BmpVerdict::WrongBitCount:
      return kWrongBitCount;
    case BmpVerdict::TooLarge:
      return "Picture is too large";
  }
  return "";
}

std::string PictureTooLargeMessage(int64_t width, int64_t height) {
  char text[160];
  std::snprintf(text, sizeof text,
                "Picture is too large: %lld x %lld pixels (at most %lld pixels a side and %lld MB)",
                static_cast<long long>(width), static_cast<long long>(height),
                static_cast<long long>(kMaxPictureSide),
                static_cast<long long>(kMaxPictureBytes >> 20));
  return text;
}

bool BmpVerdictIsNotice(BmpVerdict verdict) {
  return verdict == BmpVerdict::Os2 || verdict == BmpVerdict::Compressed;
}

// Reads one BMP image at the stream's position (offsets count from there) and
// returns its 24-bit frame, or null after an error or notice box whose detail
// is `name`; the stream is then where the failing read left it. The image is
// read as the file holds it, then copied and converted: the copy keeps only
// the colour entries its bit count can use.
std::unique_ptr<Image> Image::LoadBmp(ByteStream& stream, const char* name, Services& services,
                                      PictureBudget* budget) {
  Image read;
  return read.ReadBmp(stream, name, services, budget) ? ConvertedCopy(read) : nullptr;
}

bool Image::ReadBmp(ByteStream& stream, const char* name, Services& services,
                    PictureBudget* budget) {
  const int64_t start = stream.Tell();
  BmpLayout layout;
  const BmpVerdict verdict = ExamineBmp(stream, layout);
  if (verdict == BmpVerdict::TooLarge) {
    services.ErrorBox(1, PictureTooLargeMessage(layout.info.width, layout.rows).c_str(), name);
    return false;
  }
  // The picture as read and its 24-bit frame, before either is made.
  if (verdict == BmpVerdict::Accepted && budget &&
      !budget->Take(layout.imageBytes +
                    PixelBuffer::PictureBytes(24, layout.info.width, layout.rows))) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "Picture does not fit in the memory allowed for loading a show (%lld MB): "
                  "%d x %lld pixels",
                  static_cast<long long>(budget->limit >> 20), int(layout.info.width),
                  static_cast<long long>(layout.rows));
    services.ErrorBox(1, text, name);
    return false;
  }
  if (verdict != BmpVerdict::Accepted) {
    if (BmpVerdictIsNotice(verdict))
      services.InfoBox(1, BmpVerdictMessage(verdict), name);
    else
      services.ErrorBox(1, BmpVerdictMessage(verdict), name);
    return false;
  }
  const int32_t bits = layout.info.bitCount;
  pixels.SetFormat(bits, layout.info.width, int32_t(layout.rows));

  // The colour table follows the header; a short one is read as far as the
  // stream goes. Above 8 bits nothing is looked up in it.
  const size_t tableBytes =
      size_t(std::min<uint64_t>(layout.colourCount * 4, uint64_t(stream.Remaining())));
  std::vector<uint8_t> table(tableBytes, 0);
  table.resize(stream.Read(table.data(), tableBytes));
  if (bits <= 8) pixels.SetColourTable(std::move(table));

  stream.Seek(start + int64_t(layout.file.offBits));
  // Zero-filled: a short file leaves the rest black.
  if (!pixels.Allocate(size_t(layout.imageBytes), true)) {
    services.ErrorBox(1, PictureTooLargeMessage(layout.info.width, layout.rows).c_str(), name);
    return false;
  }
  const size_t held = pixels.Bytes();
  // The image-size field says how much to read (0: the rows themselves);
  // bytes beyond the buffer are read past.
  const size_t wanted = size_t(layout.PixelBytesToRead());
  size_t got = stream.Read(pixels.Data(), std::min(wanted, held));
  if (wanted > held) {
    const int64_t beyond = std::min<int64_t>(int64_t(wanted - held), stream.Remaining());
    stream.Skip(beyond);
    got += size_t(beyond);
  }
  if (got < wanted) services.InfoBox(1, kIncomplete, name);
  if (layout.topDown) ReverseRows(pixels.Data(), size_t(layout.rowBytes), size_t(layout.rows));

  this->name = name ? std::optional<std::string>(name) : std::nullopt;
  return true;
}

std::unique_ptr<Image> Image::ConvertedCopy(const Image& read) {
  std::unique_ptr<Image> frame = read.Copy();
  // The reader takes only bit counts that convert.
  (void)frame->ConvertTo24Bit();
  return frame;
}

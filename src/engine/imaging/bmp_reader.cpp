// BMP reader: one uncompressed Windows bitmap (1, 4, 8 or 24 bits) read from
// the stream's position into a frame sequence, as a 24-bit frame.
#include <algorithm>
#include <cstring>

#include "engine/imaging/image.h"
#include "engine/shell/byte_stream.h"
#include "engine/shell/services.h"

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
constexpr const char* kNameTooLong = "Invalid BMP File (name too long)";

constexpr uint32_t kOs2HeaderBytes = 12;
constexpr uint32_t kMaxNameBytes = 256;

uint16_t U16(const uint8_t* b) { return uint16_t(b[0] | (b[1] << 8)); }
uint32_t U32(const uint8_t* b) {
  return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) |
         (uint32_t(b[3]) << 24);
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
    std::swap_ranges(pixels + a * rowBytes, pixels + (a + 1) * rowBytes,
                     pixels + b * rowBytes);
  }
}

}  // namespace

// Reads one BMP image at the stream's position (offsets count from there) and
// appends its 24-bit frame to the sequence at `head`. Returns the frame, or
// null after an error or notice box whose detail is `name`; the stream is then
// where the failing read left it.
Image* Image::LoadBmp(ByteStream& stream, Image** head, const char* name) {
  const int64_t start = stream.Tell();

  uint16_t type = 0;
  if (!stream.ReadU16(type)) {
    ErrorBox(1, kTooShort, name);
    return nullptr;
  }
  if (type != kBmpType) {
    ErrorBox(1, kWrongHeader, name);
    return nullptr;
  }
  uint32_t headerSize = 0;
  // A header size that cannot be read is a short file, like a short header.
  if (!stream.Seek(start + kFileHeaderBytes) || !stream.ReadU32(headerSize)) {
    ErrorBox(1, kTooShort, name);
    return nullptr;
  }
  stream.Seek(start);
  if (headerSize == kOs2HeaderBytes) {
    InfoBox(1, kOs2, name);
    return nullptr;
  }
  if (headerSize != uint32_t(kInfoHeaderBytes)) {
    ErrorBox(1, kNeither, name);
    return nullptr;
  }

  uint8_t raw[kInfoHeaderBytes];
  if (stream.Read(raw, kFileHeaderBytes) != size_t(kFileHeaderBytes)) {
    ErrorBox(1, kTooShort, name);
    return nullptr;
  }
  fileHeader = std::make_unique<BitmapFileHeader>(DecodeFileHeader(raw));
  if (stream.Read(raw, kInfoHeaderBytes) != size_t(kInfoHeaderBytes)) {
    ErrorBox(1, kTooShort, name);
    return nullptr;
  }
  BitmapInfoHeader header = DecodeInfoHeader(raw);
  if (header.compression != 0) {
    InfoBox(1, kCompressed, name);
    return nullptr;
  }
  const int32_t bits = header.bitCount;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24) {
    ErrorBox(1, kWrongBitCount, name);
    return nullptr;
  }

  // A height below 0 marks rows stored top row first; they are turned round
  // after reading. A picture without pixels, or one whose pixels (as read, or
  // at 24 bits) could not fit in 32 bits or in what the stream holds from the
  // image's start, is refused before anything is allocated for it.
  const bool topDown = header.height < 0;
  const int64_t rows = topDown ? -int64_t(header.height) : int64_t(header.height);
  const int64_t rowBytes = Image::RowBytesFor(bits, header.width);
  const int64_t imageBytes = rowBytes * rows;
  const int64_t convertedRow = Image::RowBytesFor(24, header.width);
  if (header.width <= 0 || rows == 0 || rows > INT32_MAX || rowBytes == 0 ||
      convertedRow == 0 || imageBytes > INT32_MAX ||
      convertedRow * rows > INT32_MAX ||
      imageBytes > stream.Size() - start) {
    ErrorBox(1, kTooShort, name);
    return nullptr;
  }
  header.height = int32_t(rows);

  // The colour table follows the header; a short one is read as far as the
  // stream goes.
  uint64_t colourCount = header.clrUsed;
  if (colourCount == 0) colourCount = bits < 16 ? uint64_t(1) << bits : 0;
  const size_t tableBytes =
      size_t(std::min<uint64_t>(colourCount * 4, uint64_t(stream.Remaining())));
  info = std::make_unique<BitmapInfo>();
  info->header = header;
  info->colourTable.assign(tableBytes, 0);
  info->colourTable.resize(stream.Read(info->colourTable.data(), tableBytes));
  PointColours();

  stream.Seek(start + int64_t(fileHeader->offBits));
  nPixelBytes = size_t(imageBytes);
  pixels = std::make_shared<uint8_t[]>(nPixelBytes);  // zero-filled
  // The image-size field says how much to read; bytes beyond the buffer are
  // read past.
  const size_t wanted = header.sizeImage;
  size_t got = stream.Read(pixels.get(), std::min(wanted, nPixelBytes));
  if (wanted > nPixelBytes) {
    const int64_t beyond =
        std::min<int64_t>(int64_t(wanted - nPixelBytes), stream.Remaining());
    stream.Skip(beyond);
    got += size_t(beyond);
  }
  if (got < wanted) InfoBox(1, kIncomplete, name);
  if (topDown) ReverseRows(pixels.get(), size_t(rowBytes), size_t(rows));

  this->name = name ? std::optional<std::string>(name) : std::nullopt;

  Image* frame = AppendCopyToSequence(head);
  if (frame) frame->ConvertTo24Bit();
  return frame;
}

// Reads a named record (32-bit length L, L name bytes, one BMP image) and
// loads its image under the name: the bytes up to the first zero. Returns what
// LoadBmp returns; a missing length or one above 256 is refused before reading
// the name. A name cut short by the end of the stream is kept as far as it
// goes, and LoadBmp then finds the picture too short.
Image* Image::LoadNamedBmp(ByteStream& stream, Image** head) {
  uint32_t length = 0;
  if (!stream.ReadU32(length)) {
    ErrorBox(1, kTooShort);  // no name to show yet
    return nullptr;
  }
  if (length > kMaxNameBytes) {
    ErrorBox(1, kNameTooLong);
    return nullptr;
  }
  char buffer[kMaxNameBytes + 1] = {};
  const size_t got = stream.Read(buffer, length);
  buffer[got] = '\0';
  return LoadBmp(stream, head, buffer);
}

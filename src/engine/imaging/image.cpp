// Image storage: the size arithmetic, creation, copying, conversion to 24 bits
// and the frame-sequence links.
#include "engine/imaging/image.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Bytes of the BMP file and information headers together.
constexpr uint32_t kHeadersBytes = kFileHeaderBytes + kInfoHeaderBytes;

}  // namespace

// calloc hands back zeroed pages without touching each byte; free() gives
// them back in one call. shared_ptr<uint8_t[]> made with make_shared would
// construct and destroy the bytes one by one.
std::shared_ptr<uint8_t[]> NewPixels(size_t bytes, bool zeroed) {
  const size_t asked = bytes + kPixelSlack;
  void* memory = zeroed ? std::calloc(asked, 1) : std::malloc(asked);
  if (!memory) return nullptr;
  return std::shared_ptr<uint8_t[]>(static_cast<uint8_t*>(memory),
                                    [](uint8_t* p) { std::free(p); });
}

// Bytes per row of `width` pixels (-1: the image's own width) at the image's
// bit count; 0 for an absent or empty image.
int32_t Image::RowBytes(const Image* image, int32_t width) {
  if (!image || !image->info) return 0;
  return RowBytesFor(BitCount(image), width == -1 ? Width(image) : width);
}

// RowBytes() x Height(); 0 for an absent or empty image.
int32_t Image::ImageBytes(const Image* image) {
  const int64_t bytes = int64_t(RowBytes(image)) * Height(image);
  return bytes > 0 && bytes <= INT32_MAX ? int32_t(bytes) : 0;
}

// Bytes per row, padded to 32 bits: ((w + 1) x 3 / 4) x 4 for 24 bits, whole
// 32-bit words of pixels otherwise. 0 for a width (or bit count) whose row
// would not be a positive int32; the BMP reader refuses those before asking.
int32_t Image::RowBytesFor(int32_t bitCount, int32_t width) {
  const int64_t bytes = RowBytes64(bitCount, width);
  return bytes <= INT32_MAX ? int32_t(bytes) : 0;
}

int64_t Image::RowBytes64(int32_t bitCount, int64_t width) {
  // Widths beyond 2^40 cannot be asked for by any caller; the cap keeps the
  // products below in range.
  if (width < 0 || bitCount <= 0 || width > (int64_t(1) << 40)) return 0;
  if (bitCount == 24) return ((width + 1) * 3 / 4) * 4;
  return (width * bitCount + 31) / 32 * 4;
}

int64_t Image::PictureBytes(int32_t bitCount, int64_t width, int64_t height) {
  if (height < 0 || height > (int64_t(1) << 20) * kMaxPictureSide) return 0;
  const int64_t row = RowBytes64(bitCount, width);
  // Beyond any bound either way; saturates instead of wrapping.
  if (row > 0 && height > INT64_MAX / row) return INT64_MAX;
  return row * height;
}

bool Image::WithinBounds(int32_t bitCount, int64_t width, int64_t height) {
  if (width < 0 || height < 0 || width > kMaxPictureSide || height > kMaxPictureSide) return false;
  return PictureBytes(bitCount, width, height) <= kMaxPictureBytes;
}

// Colours used, or 2^bits when that is 0, for 8 bits or fewer; else 0.
int32_t Image::ColourCount() const {
  if (!info) return 0;
  const int32_t bits = info->header.bitCount;
  if (bits <= 0 || bits > 8) return 0;
  if (info->header.clrUsed != 0) {
    return info->header.clrUsed > INT32_MAX ? INT32_MAX : int32_t(info->header.clrUsed);
  }
  return 1 << bits;
}

void Image::PointColours() {
  colours =
      info && BitCount() <= 8 && !info->colourTable.empty() ? info->colourTable.data() : nullptr;
}

// Frees name, headers, pixels and the rotated copies (each of which frees its
// own); the sequence links, key fields and flags stay.
void Image::Release() {
  name.reset();
  fileHeader.reset();
  info.reset();
  colours = nullptr;
  pixels.reset();
  nPixelBytes = 0;
  opaqueRuns.reset();
  for (std::unique_ptr<Image>& rotation : rotations) rotation.reset();
}

// Makes a blank (all zero) picture; the colour table of 8 bits and fewer is
// left zero for the caller to fill. A size beyond the bounds leaves the image
// empty.
bool Image::Create(int32_t bitCount, int32_t width, int32_t height) {
  Release();
  if (!WithinBounds(bitCount, std::max(width, 0), std::max(height, 0))) return false;
  // Within the bounds every size below fits in 32 bits.
  const int64_t imageBytes = PictureBytes(bitCount, std::max(width, 0), std::max(height, 0));
  std::shared_ptr<uint8_t[]> storage = NewPixels(size_t(imageBytes));  // zero-filled
  if (!storage) return false;
  fileHeader = std::make_unique<BitmapFileHeader>();
  info = std::make_unique<BitmapInfo>();
  pixels = std::move(storage);
  SetBlankFields(bitCount, width, height);
  return true;
}

bool Image::Recreate(int32_t bitCount, int32_t width, int32_t height) {
  const int32_t colourCount = bitCount >= 1 && bitCount <= 8 ? 1 << bitCount : 0;
  const bool sized = WithinBounds(bitCount, std::max(width, 0), std::max(height, 0));
  const int64_t imageBytes =
      sized ? PictureBytes(bitCount, std::max(width, 0), std::max(height, 0)) : 0;
  bool rotated = false;
  for (const std::unique_ptr<Image>& rotation : rotations) rotated = rotated || rotation;
  const bool reusable = sized && fileHeader && info && !rotated &&
                        info->colourTable.size() == size_t(4) * size_t(colourCount) + 4;
  if (!reusable) return Create(bitCount, width, height);
  if (!pixels || pixels.use_count() != 1 || nPixelBytes < size_t(imageBytes)) {
    // The headers stay; only the pixels need room of their own.
    std::shared_ptr<uint8_t[]> storage = NewPixels(size_t(imageBytes), false);
    if (!storage) {
      Release();
      return false;
    }
    pixels = std::move(storage);
  }
  opaqueRuns.reset();
  SetBlankFields(bitCount, width, height);
  return true;
}

void Image::SetBlankFields(int32_t bitCount, int32_t width, int32_t height) {
  const int32_t imageBytes =
      int32_t(PictureBytes(bitCount, std::max(width, 0), std::max(height, 0)));
  const int32_t colourCount = bitCount >= 1 && bitCount <= 8 ? 1 << bitCount : 0;
  *fileHeader = BitmapFileHeader{};
  fileHeader->type = kBmpType;
  fileHeader->size = uint32_t(imageBytes) + 4u * uint32_t(colourCount) + kHeadersBytes;
  fileHeader->offBits = fileHeader->size - uint32_t(imageBytes);

  // 40-byte header, the table and four further bytes, as the surfaces expect.
  info->colourTable.assign(size_t(4) * colourCount + 4, 0);
  BitmapInfoHeader& h = info->header;
  h = BitmapInfoHeader{};
  h.size = kInfoHeaderBytes;
  h.width = width;
  h.height = height;
  h.planes = 1;
  h.bitCount = uint16_t(bitCount);
  h.compression = 0;
  h.sizeImage = uint32_t(imageBytes);
  h.clrUsed = colourCount <= 255 ? uint32_t(colourCount) : 0;
  h.clrImportant = 0;

  nPixelBytes = size_t(imageBytes);
  PointColours();
  ClearSpriteFields(this);
}

// Copies into the empty `dest`: name, links and key values, both headers, the
// colour table, and the pixels (a new buffer, or the source's own buffer
// shared when !copyPixels). Rotations are not copied. Returns 1 (0 for no
// dest).
int Image::CopyTo(Image* dest, bool copyPixels) const {
  if (!dest) return 0;
  dest->CopySpriteFields(*this);

  if (fileHeader) dest->fileHeader = std::make_unique<BitmapFileHeader>(*fileHeader);
  if (info) {
    dest->info = std::make_unique<BitmapInfo>();
    dest->info->header = info->header;
    // 4 bytes per colour; a table that was read short stays short (the
    // declared count may be far more than the file held).
    const size_t tableBytes = std::min(size_t(4) * size_t(ColourCount()), info->colourTable.size());
    dest->info->colourTable.assign(info->colourTable.begin(),
                                   info->colourTable.begin() + ptrdiff_t(tableBytes));
  }
  dest->PointColours();

  if (copyPixels) {
    size_t bytes = size_t(ImageBytes());
    // Zeroed only where the source has nothing to give.
    const size_t copied = pixels ? std::min(bytes, nPixelBytes) : 0;
    dest->pixels = NewPixels(bytes, copied < bytes);
    if (!dest->pixels) bytes = 0;
    if (dest->pixels && copied) std::memcpy(dest->pixels.get(), pixels.get(), copied);
    dest->nPixelBytes = dest->pixels ? bytes : 0;
  } else {
    dest->pixels = pixels;
    dest->nPixelBytes = nPixelBytes;
  }
  return 1;
}

// Turns a 1-, 4- or 8-bit picture into a 24-bit one through its colour table.
// A pixel value beyond the table becomes black. 24 and 16 bits are left
// alone; other bit counts are left alone and refused.
bool Image::ConvertTo24Bit() {
  if (!info) return true;
  const int32_t bits = BitCount();
  if (bits == 24 || bits == 16) return true;
  if (bits != 1 && bits != 4 && bits != 8) return false;
  opaqueRuns.reset();

  const int32_t width = Width();
  const int32_t height = std::max(Height(), 0);
  if (!WithinBounds(24, std::max(width, 0), height)) return false;
  const size_t sourceRow = size_t(RowBytes());
  const size_t newRow = size_t(RowBytesFor(24, width));
  const size_t newBytes = newRow * size_t(height);
  // Only entries that are both declared and present can be looked up.
  const size_t entries = std::min(size_t(ColourCount()), info->colourTable.size() / 4);
  const uint8_t* table = info->colourTable.data();

  std::shared_ptr<uint8_t[]> converted = NewPixels(newBytes);  // zero-filled
  if (!converted) return false;
  const unsigned mask = (1u << bits) - 1;
  for (int32_t row = 0; row < height; ++row) {
    const size_t sourceStart = size_t(row) * sourceRow;
    uint8_t* out = converted.get() + size_t(row) * newRow;
    size_t byteIndex = 0;
    int shift = 8 - bits;  // most significant bits first
    for (int32_t x = 0; x < width; ++x) {
      const size_t at = sourceStart + byteIndex;
      const uint8_t byte = pixels && at < nPixelBytes ? pixels[at] : 0;
      const size_t value = (byte >> shift) & mask;
      if (value < entries) {
        std::memcpy(out + size_t(x) * 3, table + value * 4, 3);
      }  // else stays black
      shift -= bits;
      if (shift < 0) {
        shift = 8 - bits;
        ++byteIndex;
      }
    }
    // The row's padding stays zero from the zero-filled buffer.
  }

  pixels = std::move(converted);
  nPixelBytes = newBytes;

  // The block keeps its first 44 bytes: the header and four table bytes.
  std::vector<uint8_t> kept(4, 0);
  std::copy_n(info->colourTable.begin(), std::min<size_t>(4, info->colourTable.size()),
              kept.begin());
  info->colourTable = std::move(kept);
  info->header.bitCount = 24;
  info->header.clrUsed = 0;
  info->header.sizeImage = uint32_t(newBytes);
  PointColours();

  if (!fileHeader) {
    fileHeader = std::make_unique<BitmapFileHeader>();
    fileHeader->type = kBmpType;
  }
  fileHeader->size = uint32_t(newBytes) + kHeadersBytes;
  fileHeader->offBits = kHeadersBytes;
  return true;
}

std::unique_ptr<Image> Image::Copy() const {
  auto copy = std::make_unique<Image>();
  CopyTo(copy.get(), true);
  copy->next = nullptr;
  return copy;
}

void FrameInfo::CopySpriteFields(const FrameInfo& from) {
  name = from.name;
  next = from.next;
  first = from.first;
  frameIndex = from.frameIndex;
  frameCount = from.frameCount;
  keyBlue = from.keyBlue;
  keyGreen = from.keyGreen;
  keyRed = from.keyRed;
  keyTolerance = from.keyTolerance;
  reserved = from.reserved;
  rotateInWidth = from.rotateInWidth;
  frameExtra = from.frameExtra;
}

void FrameInfo::ClearSpriteFields(Image* self) {
  CopySpriteFields(FrameInfo{});
  first = self;
}

Image* FrameList::Append(std::unique_ptr<Image> frame) {
  if (!frame) return nullptr;
  frame->next = nullptr;
  if (!frames_.empty()) frames_.back()->next = frame.get();
  frames_.push_back(std::move(frame));
  return frames_.back().get();
}

Image* FrameList::Splice(FrameList& other) {
  if (other.frames_.empty()) return nullptr;
  Image* first = other.frames_.front().get();
  if (!frames_.empty()) frames_.back()->next = first;
  for (std::unique_ptr<Image>& frame : other.frames_) frames_.push_back(std::move(frame));
  other.frames_.clear();
  return first;
}

// File size = image bytes + 4 x colour count + 54; offset of bits = file size
// - image bytes.
void Image::UpdateFileHeader() {
  if (!info) return;
  if (!fileHeader) {
    fileHeader = std::make_unique<BitmapFileHeader>();
    fileHeader->type = kBmpType;
  }
  const uint32_t imageBytes = uint32_t(ImageBytes());
  fileHeader->size = imageBytes + 4u * uint32_t(ColourCount()) + kHeadersBytes;
  fileHeader->offBits = fileHeader->size - imageBytes;
}

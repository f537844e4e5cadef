// PixelBuffer: the size arithmetic of pictures and their pixel storage.
#include "engine/imaging/pixel_buffer.h"

#include <cstdlib>

#include "engine/core/pixel_memory.h"

// calloc hands back zeroed pages without touching each byte; free() gives
// them back in one call. shared_ptr<uint8_t[]> made with make_shared would
// construct and destroy the bytes one by one. Large buffers come from the
// front-end's source where it installed one and it has the memory.
std::shared_ptr<uint8_t[]> NewPixels(size_t bytes, bool zeroed) {
  const size_t asked = bytes + kPixelSlack;
  if (PixelMemory* source = asked >= kLargePixelBytes ? InstalledPixelMemory() : nullptr)
    if (void* memory = source->Allocate(asked, zeroed))
      return std::shared_ptr<uint8_t[]>(static_cast<uint8_t*>(memory),
                                        [source, asked](uint8_t* p) { source->Release(p, asked); });
  void* memory = zeroed ? std::calloc(asked, 1) : std::malloc(asked);
  if (!memory) return nullptr;
  return std::shared_ptr<uint8_t[]>(static_cast<uint8_t*>(memory),
                                    [](uint8_t* p) { std::free(p); });
}

// Bytes per row, padded to 32 bits: ((w + 1) x 3 / 4) x 4 for 24 bits, whole
// 32-bit words of pixels otherwise. 0 for a width (or depth) whose row
// would not be a positive int32; the BMP reader refuses those before asking.
int32_t PixelBuffer::RowBytesFor(int32_t depth, int32_t width) {
  const int64_t bytes = RowBytes64(depth, width);
  return bytes <= INT32_MAX ? int32_t(bytes) : 0;
}

int64_t PixelBuffer::RowBytes64(int32_t depth, int64_t width) {
  // Widths beyond 2^40 cannot be asked for by any caller; the cap keeps the
  // products below in range.
  if (width < 0 || depth <= 0 || width > (int64_t(1) << 40)) return 0;
  if (depth == 24) return ((width + 1) * 3 / 4) * 4;
  return (width * depth + 31) / 32 * 4;
}

int64_t PixelBuffer::PictureBytes(int32_t depth, int64_t width, int64_t height) {
  if (height < 0 || height > (int64_t(1) << 20) * kMaxPictureSide) return 0;
  const int64_t row = RowBytes64(depth, width);
  // Beyond any bound either way; saturates instead of wrapping.
  if (row > 0 && height > INT64_MAX / row) return INT64_MAX;
  return row * height;
}

bool PixelBuffer::WithinBounds(int32_t depth, int64_t width, int64_t height) {
  if (width < 0 || height < 0 || width > kMaxPictureSide || height > kMaxPictureSide) return false;
  return PictureBytes(depth, width, height) <= kMaxPictureBytes;
}

int32_t PixelBuffer::ImageBytes() const {
  const int64_t bytes = int64_t(pitch_) * height_;
  return bytes > 0 && bytes <= INT32_MAX ? int32_t(bytes) : 0;
}

void PixelBuffer::SetFormat(int32_t depth, int32_t width, int32_t height) {
  depth_ = depth;
  width_ = width;
  height_ = height;
  pitch_ = RowBytesFor(depth, width);
  formatted_ = true;
}

bool PixelBuffer::Allocate(size_t bytes, bool zeroed) {
  storage_ = NewPixels(bytes, zeroed);
  bytes_ = storage_ ? bytes : 0;
  return storage_ != nullptr;
}

void PixelBuffer::Adopt(std::shared_ptr<uint8_t[]> storage, size_t bytes) {
  storage_ = std::move(storage);
  bytes_ = storage_ ? bytes : 0;
}

void PixelBuffer::ShareStorage(const PixelBuffer& other) {
  storage_ = other.storage_;
  bytes_ = other.bytes_;
}

void PixelBuffer::DropStorage() {
  storage_.reset();
  bytes_ = 0;
}

void PixelBuffer::Release() { *this = PixelBuffer{}; }

int32_t PixelBuffer::ColourCount() const {
  if (depth_ > 8) return 0;
  const size_t entries = table_.size() / 4;
  return entries > size_t(INT32_MAX) ? INT32_MAX : int32_t(entries);
}

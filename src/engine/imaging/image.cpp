// Image storage: creation, copying, conversion to 24 bits and the
// frame-sequence links.
#include "engine/imaging/image.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// Frees name, pixels, colour table and the rotated copies (each of which
// frees its own); the sequence links, key fields and flags stay.
void Image::Release() {
  name.reset();
  pixels.Release();
  opaqueRuns.reset();
  for (std::unique_ptr<Image>& rotation : rotations) rotation.reset();
}

// Makes a blank (all zero) picture; the colour table of 8 bits and fewer is
// left zero for the caller to fill. A size beyond the bounds leaves the image
// empty.
bool Image::Create(int32_t bitCount, int32_t width, int32_t height) {
  Release();
  if (!PixelBuffer::WithinBounds(bitCount, std::max(width, 0), std::max(height, 0))) return false;
  // Within the bounds every size below fits in 32 bits.
  const int64_t imageBytes =
      PixelBuffer::PictureBytes(bitCount, std::max(width, 0), std::max(height, 0));
  if (!pixels.Allocate(size_t(imageBytes), true)) return false;  // zero-filled
  SetBlankFields(bitCount, width, height);
  return true;
}

bool Image::Recreate(int32_t bitCount, int32_t width, int32_t height) {
  const int32_t colourCount = bitCount >= 1 && bitCount <= 8 ? 1 << bitCount : 0;
  const bool sized = PixelBuffer::WithinBounds(bitCount, std::max(width, 0), std::max(height, 0));
  const int64_t imageBytes =
      sized ? PixelBuffer::PictureBytes(bitCount, std::max(width, 0), std::max(height, 0)) : 0;
  bool rotated = false;
  for (const std::unique_ptr<Image>& rotation : rotations) rotated = rotated || rotation;
  const bool reusable = sized && !pixels.Empty() && !rotated &&
                        pixels.ColourTable().size() == size_t(4) * size_t(colourCount);
  if (!reusable) return Create(bitCount, width, height);
  if (!pixels.HasStorage() || !pixels.OwnsStorage() || pixels.Bytes() < size_t(imageBytes)) {
    // The colour table stays; only the pixels need room of their own.
    if (!pixels.Allocate(size_t(imageBytes), false)) {
      Release();
      return false;
    }
  }
  opaqueRuns.reset();
  SetBlankFields(bitCount, width, height);
  return true;
}

void Image::SetBlankFields(int32_t bitCount, int32_t width, int32_t height) {
  const int64_t imageBytes =
      PixelBuffer::PictureBytes(bitCount, std::max(width, 0), std::max(height, 0));
  const int32_t colourCount = bitCount >= 1 && bitCount <= 8 ? 1 << bitCount : 0;
  pixels.ClearColourTable(size_t(colourCount));
  pixels.SetFormat(bitCount, width, height);
  pixels.Limit(size_t(imageBytes));
  ClearSpriteFields(this);
}

bool Image::CopyTo(Image* dest, bool copyPixels) const {
  if (!dest) return false;
  dest->CopySpriteFields(*this);
  if (!pixels.Empty()) {
    dest->pixels.SetFormat(BitCount(), Width(), Height());
    // Whole entries only: the declared count of a picture read may be far
    // more than the file held, and its table stays as short as it was read.
    const std::vector<uint8_t>& table = pixels.ColourTable();
    dest->pixels.SetColourTable(std::vector<uint8_t>(
        table.begin(), table.begin() + ptrdiff_t(size_t(pixels.ColourCount()) * 4)));
  }
  if (copyPixels) {
    const size_t bytes = size_t(ImageBytes());
    // Zeroed only where the source has nothing to give.
    const size_t copied = pixels.HasStorage() ? std::min(bytes, pixels.Bytes()) : 0;
    if (!dest->pixels.Allocate(bytes, copied < bytes)) return false;
    if (copied) std::memcpy(dest->pixels.Data(), pixels.Data(), copied);
  } else {
    dest->pixels.ShareStorage(pixels);
  }
  return true;
}

// Turns a 1-, 4- or 8-bit picture into a 24-bit one through its colour table.
// A pixel value beyond the table becomes black. 24 and 16 bits are left
// alone; other bit counts are left alone and refused.
bool Image::ConvertTo24Bit() {
  if (pixels.Empty()) return true;
  const int32_t bits = BitCount();
  if (bits == 24 || bits == 16) return true;
  if (bits != 1 && bits != 4 && bits != 8) return false;
  opaqueRuns.reset();

  const int32_t width = Width();
  const int32_t height = std::max(Height(), 0);
  if (!PixelBuffer::WithinBounds(24, std::max(width, 0), height)) return false;
  const size_t sourceRow = size_t(RowBytes());
  const size_t newRow = size_t(PixelBuffer::RowBytesFor(24, width));
  const size_t newBytes = newRow * size_t(height);
  // Only entries that are present can be looked up.
  const size_t entries = size_t(pixels.ColourCount());
  const uint8_t* table = pixels.ColourTable().data();

  std::shared_ptr<uint8_t[]> converted = NewPixels(newBytes);  // zero-filled
  if (!converted) return false;
  const uint8_t* in = pixels.Data();
  const size_t have = pixels.Bytes();
  const unsigned mask = (1u << bits) - 1;
  for (int32_t row = 0; row < height; ++row) {
    const size_t sourceStart = size_t(row) * sourceRow;
    uint8_t* out = converted.get() + size_t(row) * newRow;
    size_t byteIndex = 0;
    int shift = 8 - bits;  // most significant bits first
    for (int32_t x = 0; x < width; ++x) {
      const size_t at = sourceStart + byteIndex;
      const uint8_t byte = in && at < have ? in[at] : 0;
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

  pixels.Adopt(std::move(converted), newBytes);
  pixels.SetColourTable({});
  pixels.SetFormat(24, width, Height());
  return true;
}

std::unique_ptr<Image> Image::Copy() const {
  auto copy = std::make_unique<Image>();
  // Without memory the copy has no pixels, which every use of it refuses.
  (void)CopyTo(copy.get(), true);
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

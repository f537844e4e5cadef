/*
 * Keeps device surfaces as byte buffers in a map and carries out creation, loans, copies and
 * restores on those bytes. Surfaces can be created only after a successful Open, and Close drops
 * them all. Pixels change either through a loan, which hands out the buffer itself, or through
 * Blt, which copies between two surfaces or within one. With a scale above 1 the primary has a
 * second, enlarged copy: Blt and Restore refresh it themselves, while a borrower must report its
 * changes through PixelsChanged. Results are scripted by public fields read at the time of the
 * call.
 */
#include "platform/headless/headless_device.h"

#include <algorithm>
#include <cstring>

#include "engine/imaging/enlarge.h"

namespace {

// A depth other than 16 or 32 becomes 24, so a request for 8 bits gives a 24-bit device.
DevicePixelFormat FormatFor(int32_t bits) {
  if (bits == 16) return DevicePixelFormat{16, 0xF800, 0x07E0, 0x001F};
  return DevicePixelFormat{bits == 32 ? 32 : 24, 0xFF0000, 0x00FF00, 0x0000FF};
}

// What a restored surface holds before it is redrawn.
constexpr uint8_t kRestoredByte = 0xCD;

}  // namespace

// The logical size is worked out from the parameter because scale_ is declared later and is not
// yet set. Division drops the remainder: 1025 pixels at scale 2 give 512 logical ones, which cover
// 1024.
HeadlessDevice::HeadlessDevice(int32_t width, int32_t height, int32_t bits, int32_t scale)
    : format(FormatFor(bits)),
      screenWidth(scale > 1 ? std::max(width / scale, 1) : width),
      screenHeight(scale > 1 ? std::max(height / scale, 1) : height),
      scale_(std::max(scale, 1)) {
  if (scale_ > 1) {
    physical_.width = width;
    physical_.height = height;
    // Rounds the row up to a multiple of 4 bytes: 5 pixels at 24 bits take 15 bytes, so the pitch
    // is 16.
    physical_.pitch = (width * (format.bitCount / 8) + 3) / 4 * 4;
    physical_.bits.assign(size_t(physical_.pitch) * size_t(height), 0);
  }
}

// The rectangle is in logical pixels. Without a scale there is nothing to do, as ScreenPixel then
// reads the primary directly.
void HeadlessDevice::ShowOnScreen(const Rect& rect) {
  const Surface* s = Find(primary);
  if (scale_ <= 1 || !s) return;
  const int32_t bytes = format.bitCount / 8;
  const PixelRows from{const_cast<uint8_t*>(s->bits.data()), s->pitch, s->width, s->height, bytes};
  const PixelRows to{physical_.bits.data(), physical_.pitch, physical_.width, physical_.height,
                     bytes};
  (void)EnlargePixels(from, rect, to, rect.left, rect.top, scale_);
}

void HeadlessDevice::PixelsChanged(DeviceSurfaceHandle surface, const Rect& rect) {
  if (surface == primary) ShowOnScreen(rect);
}

uint32_t HeadlessDevice::ScreenPixel(int32_t x, int32_t y) const {
  if (scale_ <= 1) return Pixel(primary, x, y);
  if (x < 0 || y < 0 || x >= physical_.width || y >= physical_.height) return 0;
  return UnpackColour(format, Read(physical_, x, y));
}

DeviceOpenResult HeadlessDevice::Open() {
  if (openResult == DeviceOpenResult::Ok) open = true;
  return openResult;
}

SurfaceResult HeadlessDevice::SetCooperativeLevel(bool exclusive) {
  return exclusive ? exclusiveResult : normalResult;
}

SurfaceResult HeadlessDevice::RestoreDisplayMode() { return restoreModeResult; }

// nextHandle_ keeps counting, so a handle from before Close does not come to name a surface made
// after reopening.
void HeadlessDevice::Close() {
  surfaces_.clear();
  primary = 0;
  open = false;
}

SurfaceResult HeadlessDevice::CreateSurface(int32_t width, int32_t height, bool isPrimary,
                                            DeviceSurfaceHandle& surface) {
  // Counted before any check, so refused calls also use up a number in failCreates.
  ++nCreates;
  if (!open || failCreates.count(nCreates)) return SurfaceResult::Failed;
  // The primary takes the logical screen's size, whatever size was asked for.
  if (isPrimary) {
    width = screenWidth;
    height = screenHeight;
  }
  if (width <= 0 || height <= 0) return SurfaceResult::Failed;
  Surface s;
  s.width = width;
  s.height = height;
  // Rows padded to 32 bits, as display memory is.
  s.pitch = (width * (format.bitCount / 8) + 3) / 4 * 4;
  s.bits.assign(size_t(s.pitch) * size_t(height), 0);
  surface = nextHandle_++;
  surfaces_[surface] = std::move(s);
  if (isPrimary) primary = surface;
  return SurfaceResult::Ok;
}

SurfaceResult HeadlessDevice::Describe(DeviceSurfaceHandle surface, int32_t& width, int32_t& height,
                                       DevicePixelFormat& pixelFormat) {
  const Surface* s = Find(surface);
  if (!s) return SurfaceResult::Failed;
  width = s->width;
  height = s->height;
  pixelFormat = format;
  return SurfaceResult::Ok;
}

// One loan at a time. The pointer stays good until Release or Close, since map entries do not move
// and the buffer is not resized after creation.
SurfaceResult HeadlessDevice::LendPixels(DeviceSurfaceHandle surface, LentPixels& pixels) {
  Surface* s = Find(surface);
  if (!s || refuseLend.count(surface) || s->lent) return SurfaceResult::Failed;
  if (s->lost) return SurfaceResult::SurfaceLost;
  s->lent = true;
  pixels = LentPixels{s->bits.data(), s->pitch, s->width, s->height, format};
  return SurfaceResult::Ok;
}

// Does not refresh the enlarged screen. A surface lost during the loan can still be returned.
SurfaceResult HeadlessDevice::ReturnPixels(DeviceSurfaceHandle surface) {
  Surface* s = Find(surface);
  if (!s || !s->lent) return SurfaceResult::Failed;
  s->lent = false;
  return SurfaceResult::Ok;
}

SurfaceResult HeadlessDevice::Blt(DeviceSurfaceHandle dest, int32_t x, int32_t y,
                                  DeviceSurfaceHandle source, const Rect& rect, bool keyed) {
  ++nBlts;
  Surface* to = Find(dest);
  Surface* from = Find(source);
  if (!to || !from) return SurfaceResult::Failed;
  if (to->lost || from->lost) return SurfaceResult::SurfaceLost;
  // Checked after the handles and the lost flags, so a blit that fails on those does not use up a
  // busy answer.
  if (stillDrawingBlts > 0) {
    --stillDrawingBlts;
    return SurfaceResult::StillDrawing;
  }
  if (to->lent || from->lent) return SurfaceResult::Failed;
  const int32_t w = rect.Width();
  const int32_t h = rect.Height();
  // Like the hardware without a clipper: rectangles must lie inside.
  if (w <= 0 || h <= 0 || rect.left < 0 || rect.top < 0 || rect.right > from->width ||
      rect.bottom > from->height || x < 0 || y < 0 || x + w > to->width || y + h > to->height)
    return SurfaceResult::Failed;
  // The key belongs to the source. A keyed blit from a surface without one copies all pixels.
  const bool useKey = keyed && from->hasKey;
  if (from == to) {
    // Copy through a temporary so a surface may be copied onto itself.
    std::vector<uint32_t> values(size_t(w) * size_t(h));
    for (int32_t row = 0; row < h; ++row)
      for (int32_t column = 0; column < w; ++column)
        values[size_t(row) * size_t(w) + size_t(column)] =
            Read(*from, rect.left + column, rect.top + row);
    // Writing starts once the whole rectangle is read. Moving the first three of A B C D one pixel
    // right gives A A B C; done in place from left to right it would give A A A A.
    for (int32_t row = 0; row < h; ++row) {
      for (int32_t column = 0; column < w; ++column) {
        const uint32_t value = values[size_t(row) * size_t(w) + size_t(column)];
        if (useKey && value == from->key) continue;
        Write(*to, x + column, y + row, value);
      }
    }
    if (dest == primary) ShowOnScreen(Rect{x, y, x + w, y + h});
    return SurfaceResult::Ok;
  }
  // Row by row; keyed rows compare each pixel's value with the key.
  const size_t bytes = size_t(std::clamp(format.bitCount / 8, 1, 4));
  for (int32_t row = 0; row < h; ++row) {
    // With a pitch of 16 at 24 bits, pixel (2, 1) starts at byte 16 + 6 = 22.
    const uint8_t* in = from->bits.data() + size_t(rect.top + row) * size_t(from->pitch) +
                        size_t(rect.left) * bytes;
    uint8_t* out = to->bits.data() + size_t(y + row) * size_t(to->pitch) + size_t(x) * bytes;
    if (!useKey) {
      std::memcpy(out, in, size_t(w) * bytes);
      continue;
    }
    for (int32_t column = 0; column < w; ++column, in += bytes, out += bytes) {
      // Cleared first because a 16- or 24-bit pixel fills only part of it, and leftover bytes
      // would spoil the comparison with the key.
      uint32_t value = 0;
      std::memcpy(&value, in, bytes);
      if (value != from->key) std::memcpy(out, in, bytes);
    }
  }
  if (dest == primary) ShowOnScreen(Rect{x, y, x + w, y + h});
  return SurfaceResult::Ok;
}

// The key is a raw device value, not a colour, and stays set until the surface is released.
SurfaceResult HeadlessDevice::SetColorKey(DeviceSurfaceHandle surface, uint32_t key) {
  Surface* s = Find(surface);
  if (!s) return SurfaceResult::Failed;
  s->hasKey = true;
  s->key = key;
  return SurfaceResult::Ok;
}

// A surface that was not lost keeps its pixels and still answers Ok. A lost one keeps its key and
// any loan, but its content is overwritten.
SurfaceResult HeadlessDevice::Restore(DeviceSurfaceHandle surface) {
  ++nRestores;
  Surface* s = Find(surface);
  if (!s || failRestore.count(surface)) return SurfaceResult::Failed;
  if (s->lost) {
    s->lost = false;
    std::fill(s->bits.begin(), s->bits.end(), kRestoredByte);
    if (surface == primary) ShowOnScreen(SizeRect(s->width, s->height));
  }
  return SurfaceResult::Ok;
}

void HeadlessDevice::Release(DeviceSurfaceHandle surface) {
  surfaces_.erase(surface);
  if (surface == primary) primary = 0;
}

uint32_t HeadlessDevice::Pixel(DeviceSurfaceHandle surface, int32_t x, int32_t y) const {
  return UnpackColour(format, RawPixel(surface, x, y));
}

// 0 can also be a real pixel value; Exists tells whether the handle is known.
uint32_t HeadlessDevice::RawPixel(DeviceSurfaceHandle surface, int32_t x, int32_t y) const {
  const Surface* s = Find(surface);
  if (!s || x < 0 || y < 0 || x >= s->width || y >= s->height) return 0;
  return Read(*s, x, y);
}

// Only sets the flag: Pixel still reads the old bytes until Restore overwrites them.
void HeadlessDevice::Lose(DeviceSurfaceHandle surface) {
  if (Surface* s = Find(surface)) s->lost = true;
}

void HeadlessDevice::LoseAll() {
  for (auto& [handle, s] : surfaces_) s.lost = true;
}

const HeadlessDevice::Surface* HeadlessDevice::Find(DeviceSurfaceHandle surface) const {
  auto it = surfaces_.find(surface);
  return it == surfaces_.end() ? nullptr : &it->second;
}

HeadlessDevice::Surface* HeadlessDevice::Find(DeviceSurfaceHandle surface) {
  auto it = surfaces_.find(surface);
  return it == surfaces_.end() ? nullptr : &it->second;
}

// Callers check the bounds first. The cast is there because LentPixels takes a writable pointer,
// though this only reads.
uint32_t HeadlessDevice::Read(const Surface& s, int32_t x, int32_t y) const {
  LentPixels view{const_cast<uint8_t*>(s.bits.data()), s.pitch, s.width, s.height, format};
  return ReadDevicePixel(view, x, y);
}

// Leaves the enlarged screen alone; Blt refreshes it once, after the whole rectangle.
void HeadlessDevice::Write(Surface& s, int32_t x, int32_t y, uint32_t value) {
  LentPixels view{s.bits.data(), s.pitch, s.width, s.height, format};
  WriteDevicePixel(view, x, y, value);
}

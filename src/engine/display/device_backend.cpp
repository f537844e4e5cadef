// The device back-end: surfaces of the DeviceSurfaces seam in the device's own
// pixel format. Pictures are converted into that format when they are put into
// a surface; colour keys are found through the surface itself.
#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>

#include "engine/core/services.h"
#include "engine/display/display.h"

namespace {

// Where one colour component sits in a device pixel: its lowest bit and its number of bits. Width
// 0 means the format has no such component.
struct Channel {
  int shift = 0;
  int width = 0;
};

Channel ChannelOf(uint32_t mask) {
  // countr_zero(0) is 32, and shifting a 32-bit value by that much is undefined, so an empty mask
  // is answered apart.
  if (mask == 0) return Channel{};
  // Counting the set bits gives the width only for a mask whose bits are contiguous.
  return Channel{std::countr_zero(mask), std::popcount(mask)};
}

uint32_t PackComponent(uint32_t component, uint32_t mask) {
  const Channel c = ChannelOf(mask);
  if (c.width == 0) return 0;
  // Narrow channels drop the low bits, wide ones get zeros below. With mask 0xF800 (shift 11,
  // width 5), 200 becomes 25 and is stored as 0xC800.
  const uint32_t value = c.width <= 8 ? component >> (8 - c.width) : component << (c.width - 8);
  return (value << c.shift) & mask;
}

// Widens a component to 8 bits by repeating its top bits.
uint32_t UnpackComponent(uint32_t value, uint32_t mask) {
  const Channel c = ChannelOf(mask);
  if (c.width == 0) return 0;
  const uint32_t v = (value & mask) >> c.shift;
  if (c.width >= 8) return (v >> (c.width - 8)) & 0xFF;
  uint32_t result = 0;
  // Each turn places another copy of the bits below the last. The 5-bit value 25 gives 200, then
  // 25 >> 2 = 6 fills the rest: 206. Packing 206 gives 25 again.
  for (int filled = 0; filled < 8; filled += c.width) {
    const int shift = 8 - filled - c.width;
    result |= shift >= 0 ? v << shift : v >> -shift;
  }
  return result & 0xFF;
}

// PackColour with the channels found once.
struct Packer {
  explicit Packer(const DevicePixelFormat& format)
      : red(ChannelOf(format.redMask)),
        green(ChannelOf(format.greenMask)),
        blue(ChannelOf(format.blueMask)),
        redMask(format.redMask),
        greenMask(format.greenMask),
        blueMask(format.blueMask) {}
  // The same arithmetic as PackComponent, which must change together with it, or pictures and
  // colour keys would no longer match.
  static uint32_t One(uint32_t component, Channel c, uint32_t mask) {
    if (c.width == 0) return 0;
    const uint32_t value = c.width <= 8 ? component >> (8 - c.width) : component << (c.width - 8);
    return (value << c.shift) & mask;
  }
  uint32_t operator()(uint32_t r, uint32_t g, uint32_t b) const {
    return One(r, red, redMask) | One(g, green, greenMask) | One(b, blue, blueMask);
  }
  Channel red, green, blue;
  uint32_t redMask, greenMask, blueMask;
};

// Writes the low `bytes` bytes of a device value, little-endian.
inline void Store(uint8_t* q, uint32_t value, int32_t bytes) {
  for (int32_t i = 0; i < bytes && i < 4; ++i) q[i] = uint8_t(value >> (8 * i));
}

// Writes spans of 24-bit picture pixels (blue, green, red) in a device
// format, with the formats met most converted without looking at the masks
// per pixel; every one gives what PackColour gives.
class SpanWriter {
 public:
  explicit SpanWriter(const DevicePixelFormat& format)
      : pack_(format), bytes_(format.bitCount / 8), white_(pack_(255, 255, 255)) {
    const bool rgb888 =
        format.redMask == 0xFF0000 && format.greenMask == 0x00FF00 && format.blueMask == 0x0000FF;
    if (format.bitCount == 24 && rgb888) layout_ = Layout::Bgr24;
    if (format.bitCount == 32 && rgb888) layout_ = Layout::Xrgb32;
    if (format.bitCount == 16 && format.redMask == 0xF800 && format.greenMask == 0x07E0 &&
        format.blueMask == 0x001F)
      layout_ = Layout::Rgb565;
    std::fill(std::begin(whiteRun_), std::end(whiteRun_), white_);
  }

  // `count` pixels from p to q.
  void Convert(const uint8_t* p, uint8_t* q, int32_t count) const {
    if (count <= 0) return;
    switch (layout_) {
      case Layout::Bgr24:
        // The picture's own byte order: the span as it is.
        std::memcpy(q, p, size_t(count) * 3);
        return;
      case Layout::Xrgb32:
        // Four bytes read at once, the fourth masked off; the last pixel
        // byte by byte, since its fourth byte may lie past the picture.
        for (int32_t i = 0; i + 1 < count; ++i, p += 3, q += 4) {
          uint32_t v;
          std::memcpy(&v, p, 4);
          v &= 0x00FFFFFF;
          std::memcpy(q, &v, 4);
        }
        Store(q, uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16, 4);
        return;
      case Layout::Rgb565:
        // The top five, six and five bits of red, green and blue.
        for (int32_t i = 0; i + 1 < count; ++i, p += 3, q += 2) {
          uint32_t v;
          std::memcpy(&v, p, 4);
          const uint16_t value = uint16_t((v >> 8 & 0xF800) | (v >> 5 & 0x07E0) | (v >> 3 & 0x1F));
          std::memcpy(q, &value, 2);
        }
        Store(q, uint32_t((p[2] >> 3) << 11 | (p[1] >> 2) << 5 | p[0] >> 3), 2);
        return;
      case Layout::Other:
        for (int32_t i = 0; i < count; ++i, p += 3, q += bytes_)
          Store(q, pack_(p[2], p[1], p[0]), bytes_);
        return;
    }
  }

  // `count` white pixels at q.
  void White(uint8_t* q, int32_t count) const {
    if (count <= 0) return;
    switch (layout_) {
      case Layout::Bgr24:
      case Layout::Rgb565:
        // Every byte of white is 0xFF in these two.
        std::memset(q, 0xFF, size_t(count) * size_t(bytes_));
        return;
      case Layout::Xrgb32:
        // Sixteen pixels at a time from a row of white kept ready.
        for (; count >= kWhiteRun; count -= kWhiteRun, q += sizeof whiteRun_)
          std::memcpy(q, whiteRun_, sizeof whiteRun_);
        std::memcpy(q, whiteRun_, size_t(count) * 4);
        return;
      case Layout::Other:
        for (int32_t i = 0; i < count; ++i, q += bytes_) Store(q, white_, bytes_);
        return;
    }
  }

 private:
  enum class Layout { Bgr24, Xrgb32, Rgb565, Other };
  static constexpr int32_t kWhiteRun = 16;
  Packer pack_;
  int32_t bytes_;
  uint32_t white_;
  uint32_t whiteRun_[kWhiteRun];
  Layout layout_ = Layout::Other;
};

uint32_t LowBits(int32_t count) {
  // Shifting 1u by 32 is undefined, hence the separate case; a count of 16 gives 0xFFFF.
  return count >= 32 ? 0xFFFFFFFFu : (count <= 0 ? 0u : (1u << count) - 1);
}

}  // namespace

uint32_t PackColour(const DevicePixelFormat& format, uint32_t colour) {
  // Colours carry red in the lowest byte, then green, then blue.
  return PackComponent(colour & 0xFF, format.redMask) |
         PackComponent((colour >> 8) & 0xFF, format.greenMask) |
         PackComponent((colour >> 16) & 0xFF, format.blueMask);
}

uint32_t UnpackColour(const DevicePixelFormat& format, uint32_t value) {
  return UnpackComponent(value, format.redMask) | UnpackComponent(value, format.greenMask) << 8 |
         UnpackComponent(value, format.blueMask) << 16;
}

uint32_t ReadDevicePixel(const LentPixels& pixels, int32_t x, int32_t y) {
  const int32_t bytes = pixels.format.bitCount / 8;
  // No bounds check: x and y must lie inside the lent pixels.
  const uint8_t* p = pixels.bits + size_t(y) * size_t(pixels.pitch) + size_t(x) * size_t(bytes);
  uint32_t value = 0;
  // Bytes are joined lowest first, whatever the processor's own order; WriteDevicePixel splits
  // them the same way.
  for (int32_t i = 0; i < bytes && i < 4; ++i) value |= uint32_t(p[i]) << (8 * i);
  return value;
}

void WriteDevicePixel(const LentPixels& pixels, int32_t x, int32_t y, uint32_t value) {
  const int32_t bytes = pixels.format.bitCount / 8;
  uint8_t* p = pixels.bits + size_t(y) * size_t(pixels.pitch) + size_t(x) * size_t(bytes);
  for (int32_t i = 0; i < bytes && i < 4; ++i) p[i] = uint8_t(value >> (8 * i));
}

uint32_t Display::DDColorMatch(DeviceSurfaceHandle surface, uint32_t colour) {
  services.DebugLog("DDColorMatch");
  uint32_t result = kNoColour;
  if (!device || !surface) return result;
  LentPixels dc;
  uint32_t remembered = 0;
  bool written = false;
  // Pixels the device will not take back leave nothing to undo here: their
  // ReturnPixels answers are not needed.
  // Let the surface encode the colour itself: write it through a device
  // context, then read the memory back.
  if (colour != kNoColour && device->LendPixels(surface, dc) == SurfaceResult::Ok) {
    if (dc.width > 0 && dc.height > 0) {
      remembered = UnpackColour(dc.format, ReadDevicePixel(dc, 0, 0));
      WriteDevicePixel(dc, 0, 0, PackColour(dc.format, colour));
      written = true;
    }
    (void)device->ReturnPixels(surface);
  }
  LentPixels memory;
  SurfaceResult locked;
  do {
    locked = device->LendPixels(surface, memory);
  } while (locked == SurfaceResult::StillDrawing);
  if (locked == SurfaceResult::Ok) {
    uint32_t word = 0;
    const size_t available = size_t(std::max(memory.pitch, 0)) * size_t(std::max(memory.height, 0));
    if (memory.bits) std::memcpy(&word, memory.bits, std::min<size_t>(4, available));
    result = word & LowBits(memory.format.bitCount);
    (void)device->ReturnPixels(surface);
  }
  if (written && device->LendPixels(surface, dc) == SurfaceResult::Ok) {
    WriteDevicePixel(dc, 0, 0, PackColour(dc.format, remembered));
    (void)device->ReturnPixels(surface);
  }
  return result;
}

bool Display::DDSetColorKey(DeviceSurfaceHandle surface, uint32_t colour) {
  services.DebugLog("DDSetColorKey");
  const uint32_t value = DDColorMatch(surface, colour);
  return device && surface && device->SetColorKey(surface, value) == SurfaceResult::Ok;
}

// Puts the picture 1:1 into the lent pixels, converting each pixel to the
// device format; the part outside the surface is left out. A 24-bit picture
// whose opaque runs are known has only those converted: the pixels between
// them are white, the transparent colour, written as one value.
SurfaceResult Display::DeviceDrawToDC(DeviceSurfaceHandle dest, const Image& picture, int32_t x,
                                      int32_t y) {
  if (!device || !dest) return SurfaceResult::Failed;
  LentPixels dc;
  const SurfaceResult lent = device->LendPixels(dest, dc);
  if (lent != SurfaceResult::Ok) return lent;
  Image& source = const_cast<Image&>(picture);
  // The picture's own pixels that land on the surface.
  const Rect part = SizeRect(picture.Width(), picture.Height())
                        .Intersected(SizeRect(dc.width, dc.height).Translated(-x, -y));
  const int32_t left = part.left, top = part.top, right = part.right, bottom = part.bottom;
  const int32_t bytes = dc.format.bitCount / 8;
  auto target = [&](int32_t column, int32_t row) {
    return dc.bits + size_t(y + row) * size_t(dc.pitch) + size_t(x + column) * size_t(bytes);
  };

  if (picture.BitCount() == 8) {
    const Packer pack(dc.format);
    uint32_t table[256] = {};
    if (picture.pixels.Colours()) {
      for (int i = 0; i < 256; ++i) {
        const uint8_t* e = picture.pixels.Colours() + 4 * i;
        table[i] = pack(e[2], e[1], e[0]);
      }
    }
    for (int32_t row = top; row < bottom; ++row) {
      const uint8_t* p = source.PixelAt(left, row);
      uint8_t* q = target(left, row);
      for (int32_t column = left; column < right; ++column, ++p, q += bytes)
        Store(q, table[p[0]], bytes);
    }
  } else {
    const SpanWriter write(dc.format);
    const OpaqueRuns* runs = FastBlits() ? picture.opaqueRuns.get() : nullptr;
    if (runs && (runs->width != picture.Width() || runs->height != picture.Height() ||
                 runs->rowStart.size() != size_t(runs->height) + 1))
      runs = nullptr;
    for (int32_t row = top; row < bottom; ++row) {
      if (!runs) {
        write.Convert(source.PixelAt(left, row), target(left, row), right - left);
        continue;
      }
      // Runs are kept by stored row, bottom row first, left to right.
      const size_t stored = size_t(picture.Height() - 1 - row);
      const uint8_t* in = source.PixelAt(0, row);
      uint8_t* out = target(0, row);
      int32_t column = left;
      const size_t end = std::min<size_t>(runs->rowStart[stored + 1], runs->runs.size());
      for (size_t k = runs->rowStart[stored]; k < end && column < right; ++k) {
        const int32_t begin = std::clamp(runs->runs[k].begin, column, right);
        const int32_t stop = std::clamp(runs->runs[k].end, begin, right);
        write.White(out + size_t(column) * size_t(bytes), begin - column);
        write.Convert(in + size_t(begin) * 3, out + size_t(begin) * size_t(bytes), stop - begin);
        column = stop;
      }
      write.White(out + size_t(column) * size_t(bytes), right - column);
    }
  }
  // The pixels are written; a device that will not take them back says so
  // at the next use of the surface.
  (void)device->ReturnPixels(dest);
  if (left < right && top < bottom)
    device->PixelsChanged(dest, Rect{x + left, y + top, x + right, y + bottom});
  return SurfaceResult::Ok;
}

// The device back-end: surfaces of the DeviceSurfaces seam in the device's own
// pixel format. Pictures are converted into that format when they are put into
// a surface; colour keys are found through the surface itself.
#include <algorithm>
#include <bit>
#include <cstring>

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

// Works in up to three separate loans of the surface: write the colour to the first pixel, read
// the raw memory back, then restore the pixel.
uint32_t Display::DDColorMatch(DeviceSurfaceHandle surface, uint32_t colour) {
  services.DebugLog("DDColorMatch");
  uint32_t result = kNoColour;
  if (!device || !surface) return result;
  LentPixels dc;
  uint32_t remembered = 0;
  bool written = false;
  // Let the surface encode the colour itself: write it through a device
  // context, then read the memory back.
  if (colour != kNoColour && device->LendPixels(surface, dc) == SurfaceResult::Ok) {
    if (dc.width > 0 && dc.height > 0) {
      // The old pixel is kept as a 24-bit colour, so the restore brings back its red, green and
      // blue but no bits outside the three masks.
      remembered = UnpackColour(dc.format, ReadDevicePixel(dc, 0, 0));
      WriteDevicePixel(dc, 0, 0, PackColour(dc.format, colour));
      written = true;
    }
    // Each loan is given back before the next is asked for.
    device->ReturnPixels(surface);
  }
  LentPixels memory;
  SurfaceResult locked;
  do {
    locked = device->LendPixels(surface, memory);
  } while (locked == SurfaceResult::StillDrawing);
  if (locked == SurfaceResult::Ok) {
    uint32_t word = 0;
    // Caps the copy for surfaces holding fewer than four bytes; a negative pitch counts as none.
    const size_t available = size_t(std::max(memory.pitch, 0)) * size_t(std::max(memory.height, 0));
    if (memory.bits) std::memcpy(&word, memory.bits, std::min<size_t>(4, available));
    // At 16 bits the word spans two pixels, and the mask keeps the first: 0x1234FFFF becomes
    // 0xFFFF.
    result = word & LowBits(memory.format.bitCount);
    device->ReturnPixels(surface);
  }
  if (written && device->LendPixels(surface, dc) == SurfaceResult::Ok) {
    WriteDevicePixel(dc, 0, 0, PackColour(dc.format, remembered));
    device->ReturnPixels(surface);
  }
  return result;
}

void Display::DDSetColorKey(DeviceSurfaceHandle surface, uint32_t colour) {
  services.DebugLog("DDSetColorKey");
  // The key has to be the value the surface really stores, so it is matched first and set
  // afterwards.
  const uint32_t value = DDColorMatch(surface, colour);
  if (device && surface) device->SetColorKey(surface, value);
}

// Puts the picture 1:1 into the lent pixels, converting each pixel to the
// device format; the part outside the surface is left out.
SurfaceResult Display::DeviceDrawToDC(DeviceSurfaceHandle dest, const Image& picture, int32_t x,
                                      int32_t y) {
  if (!device || !dest) return SurfaceResult::Failed;
  LentPixels dc;
  const SurfaceResult lent = device->LendPixels(dest, dc);
  if (lent != SurfaceResult::Ok) return lent;
  Image& source = const_cast<Image&>(picture);
  // The clip is in picture coordinates. A picture 10 wide at x = -3 on a surface 5 wide has left 3
  // and right 8, so columns 3 to 7 land on 0 to 4.
  const int32_t left = std::max(0, -x);
  const int32_t top = std::max(0, -y);
  const int32_t right = std::min(picture.Width(), dc.width - x);
  const int32_t bottom = std::min(picture.Height(), dc.height - y);
  const bool eightBit = picture.BitCount() == 8;
  const Packer pack(dc.format);
  uint32_t table[256] = {};
  if (eightBit && picture.colours) {
    // Converting the 256 palette entries once spares the packing for each pixel. Entries take four
    // bytes with blue first, hence the reversed indices.
    for (int i = 0; i < 256; ++i) {
      const uint8_t* e = picture.colours + 4 * i;
      table[i] = pack(e[2], e[1], e[0]);
    }
  }
  const int32_t bytes = dc.format.bitCount / 8;
  const int32_t pictureBytes = picture.BitCount() / 8;
  for (int32_t row = top; row < bottom; ++row) {
    const uint8_t* p = source.PixelAt(left, row);
    uint8_t* q = dc.bits + size_t(y + row) * size_t(dc.pitch) + size_t(x + left) * size_t(bytes);
    for (int32_t column = left; column < right; ++column, p += pictureBytes, q += bytes) {
      // 24-bit pixels are also stored blue first, while pack takes red first.
      const uint32_t value = eightBit ? table[p[0]] : pack(p[2], p[1], p[0]);
      for (int32_t i = 0; i < bytes && i < 4; ++i) q[i] = uint8_t(value >> (8 * i));
    }
  }
  // Nothing between the loan and this line returns early; a new exit there must give the pixels
  // back too.
  device->ReturnPixels(dest);
  return SurfaceResult::Ok;
}

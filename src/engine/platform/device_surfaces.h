#pragma once
// The device-surface seam: the small layer in place of an accelerated drawing
// interface. Surfaces hold pixels in the device's own format (16-bit 5-6-5,
// 24- or 32-bit), live on the device and can be taken away from the program
// at any time (lost); every call says how it went.
#include <cstdint>

#include "engine/core/rect.h"

// Every answer of the device is to be looked at: the types are nodiscard.
// (clang-format reads an attribute here as the start of a braced list.)
// clang-format off
enum class [[nodiscard]] SurfaceResult { Ok, StillDrawing, SurfaceLost, Failed };
enum class [[nodiscard]] DeviceOpenResult { Ok, AlreadyInUse, Failed };
// clang-format on

// A surface of the device; 0 is no surface.
using DeviceSurfaceHandle = uint32_t;

// How a pixel is laid out: its size in bits and where red, green and blue sit.
struct DevicePixelFormat {
  int32_t bitCount = 0;
  uint32_t redMask = 0;
  uint32_t greenMask = 0;
  uint32_t blueMask = 0;
};

// Pixels lent by a surface: rows top-down, `pitch` bytes apart, each pixel
// bitCount / 8 bytes, little-endian.
struct LentPixels {
  uint8_t* bits = nullptr;
  int32_t pitch = 0;
  int32_t width = 0;
  int32_t height = 0;
  DevicePixelFormat format;
};

class DeviceSurfaces {
 public:
  virtual ~DeviceSurfaces() = default;

  // Takes the device for the program; AlreadyInUse when another program has it.
  virtual DeviceOpenResult Open() = 0;
  // Full-screen exclusive use (true) or normal shared use (false).
  virtual SurfaceResult SetCooperativeLevel(bool exclusive) = 0;
  virtual SurfaceResult RestoreDisplayMode() = 0;
  // Gives the device back; every surface still made is released.
  virtual void Close() = 0;

  // The primary surface is the visible screen (its size is the screen's);
  // other surfaces are off-screen, width x height.
  virtual SurfaceResult CreateSurface(int32_t width, int32_t height, bool primary,
                                      DeviceSurfaceHandle& surface) = 0;
  virtual SurfaceResult Describe(DeviceSurfaceHandle surface, int32_t& width, int32_t& height,
                                 DevicePixelFormat& format) = 0;
  // Lends the pixels until ReturnPixels; a lent surface takes no blits.
  virtual SurfaceResult LendPixels(DeviceSurfaceHandle surface, LentPixels& pixels) = 0;
  virtual SurfaceResult ReturnPixels(DeviceSurfaceHandle surface) = 0;
  // Says that `rect` of the surface was written through its lent pixels: a
  // screen that sends only what changed to the display sends it too.
  virtual void PixelsChanged(DeviceSurfaceHandle surface, const Rect& rect) {
    (void)surface;
    (void)rect;
  }
  // Copies `rect` of `source` to (x, y) of `dest`; with `keyed`, source pixels
  // equal to the source's colour key are skipped. Rectangles must lie inside
  // both surfaces.
  virtual SurfaceResult Blt(DeviceSurfaceHandle dest, int32_t x, int32_t y,
                            DeviceSurfaceHandle source, const Rect& rect, bool keyed) = 0;
  // The source colour key, a pixel value in the surface's own format.
  virtual SurfaceResult SetColorKey(DeviceSurfaceHandle surface, uint32_t key) = 0;
  // Brings a lost surface back; its pixels are then undefined.
  virtual SurfaceResult Restore(DeviceSurfaceHandle surface) = 0;
  virtual void Release(DeviceSurfaceHandle surface) = 0;
};

// The device pixel value of a colour (red in the low byte, then green, then
// blue): each component keeps its top bits, as a device context does.
uint32_t PackColour(const DevicePixelFormat& format, uint32_t colour);
// The colour of a device pixel value, each component widened by repeating its
// top bits, so PackColour(UnpackColour(v)) == v.
uint32_t UnpackColour(const DevicePixelFormat& format, uint32_t value);
// Reads / writes one pixel of lent pixels; no bounds checks.
uint32_t ReadDevicePixel(const LentPixels& pixels, int32_t x, int32_t y);
void WriteDevicePixel(const LentPixels& pixels, int32_t x, int32_t y, uint32_t value);

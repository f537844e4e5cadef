#pragma once
// The device back-end on the desktop: SDL's own surfaces. The primary surface
// is the window's surface, of which only the rectangles drawn travel to the
// display; off-screen surfaces are SDL surfaces in the window's pixel format
// (5-6-5 at 16 bits, XRGB at 24 and 32), whose colour-keyed blits run on SDL's
// RLE blitter once a picture stays (an encoding costs a few plain keyed
// blits, so pictures redrawn every frame keep the plain one). When SDL gives
// the window a new surface (a resize, another display) the primary is lost
// until it is restored; when the device is reset, or the window's pixel
// format changes with its surface, every surface is.
#include <SDL.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/platform/device_surfaces.h"

// What the device needs of the window it draws in.
class SdlScreen {
 public:
  virtual ~SdlScreen() = default;
  // The window's surface; null while the window has none.
  virtual SDL_Surface* ScreenSurface() = 0;
  // Counts the surfaces the window was given: a new count means that the
  // surface before it is gone.
  virtual uint64_t ScreenSurfaceCount() const = 0;
  // Pixels of the screen surface that changed and must reach the display.
  virtual void ScreenChanged(const SDL_Rect& rect) = 0;
  // True while the screen holds a picture that nothing may change.
  [[nodiscard]] virtual bool ScreenHeld() const = 0;
};

class SdlDevice : public DeviceSurfaces {
 public:
  explicit SdlDevice(SdlScreen& screen);
  ~SdlDevice() override;
  SdlDevice(const SdlDevice&) = delete;
  SdlDevice& operator=(const SdlDevice&) = delete;

  DeviceOpenResult Open() override;
  SurfaceResult SetCooperativeLevel(bool exclusive) override;
  SurfaceResult RestoreDisplayMode() override;
  void Close() override;
  SurfaceResult CreateSurface(int32_t width, int32_t height, bool primary,
                              DeviceSurfaceHandle& surface) override;
  SurfaceResult Describe(DeviceSurfaceHandle surface, int32_t& width, int32_t& height,
                         DevicePixelFormat& format) override;
  SurfaceResult LendPixels(DeviceSurfaceHandle surface, LentPixels& pixels) override;
  SurfaceResult ReturnPixels(DeviceSurfaceHandle surface) override;
  void PixelsChanged(DeviceSurfaceHandle surface, const Rect& rect) override;
  SurfaceResult Blt(DeviceSurfaceHandle dest, int32_t x, int32_t y, DeviceSurfaceHandle source,
                    const Rect& rect, bool keyed) override;
  SurfaceResult SetColorKey(DeviceSurfaceHandle surface, uint32_t key) override;
  SurfaceResult Restore(DeviceSurfaceHandle surface) override;
  void Release(DeviceSurfaceHandle surface) override;

  // Takes every surface away, as a reset of the device does: each call on
  // one answers lost until it is restored.
  void Reset();
  // The surfaces made and not yet released, the primary among them.
  size_t LiveSurfaces() const;

 private:
  struct Surface;
  Surface* Find(DeviceSurfaceHandle surface) const;
  [[nodiscard]] bool IsLost(const Surface& s) const;
  // Makes the pixels and the plain SDL surface over them, in the device's
  // format; false when SDL refuses.
  [[nodiscard]] bool Allocate(Surface& s);
  // The keyed copy of `s` for blits into `dest`: SDL keeps one RLE encoding
  // per pair of surfaces, so each destination has its own.
  SDL_Surface* KeyedView(Surface& s, DeviceSurfaceHandle dest);
  // KeyedView, RLE-accelerated once the picture has stayed for a few blits.
  SDL_Surface* KeyedBlitSource(Surface& s, DeviceSurfaceHandle dest);
  void Free(Surface& s);

  SdlScreen& screen_;
  bool open_ = false;
  // The format every off-screen surface is made in.
  Uint32 format_ = SDL_PIXELFORMAT_UNKNOWN;
  std::vector<std::unique_ptr<Surface>> surfaces_;  // by handle - 1
};

#pragma once
// Device surfaces in memory, in the device's own pixel format (16-bit 5-6-5,
// 24- or 32-bit), with hooks that make the device misbehave the way real
// accelerated surfaces do: busy blits, lost surfaces, failed restores,
// refused device contexts and failed creations.
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "engine/platform/device_surfaces.h"

class HeadlessDevice : public DeviceSurfaces {
 public:
  // A screen of width x height at 16, 24 or 32 bits per pixel. With a scale
  // above 1 the primary surface is the logical screen, that many times
  // smaller, and what reaches it is enlarged into the physical screen, each
  // pixel an N x N block.
  HeadlessDevice(int32_t screenWidth, int32_t screenHeight, int32_t bits, int32_t scale = 1);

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

  // The colour (red in the low byte) of pixel (x, y) of a surface; of the
  // visible screen with the primary surface. 0 for a point outside.
  uint32_t Pixel(DeviceSurfaceHandle surface, int32_t x, int32_t y) const;
  // The colour of pixel (x, y) of the physical screen: the primary's, or
  // with a scale what was enlarged from it.
  uint32_t ScreenPixel(int32_t x, int32_t y) const;
  int32_t Scale() const { return scale_; }
  // The raw device value of pixel (x, y).
  uint32_t RawPixel(DeviceSurfaceHandle surface, int32_t x, int32_t y) const;
  [[nodiscard]] bool Exists(DeviceSurfaceHandle surface) const {
    return surfaces_.count(surface) != 0;
  }
  // Takes a surface's memory away, as a mode switch by another program does.
  void Lose(DeviceSurfaceHandle surface);
  void LoseAll();

  DevicePixelFormat format;
  int32_t screenWidth = 0;  // the primary's size: the logical screen's
  int32_t screenHeight = 0;
  DeviceSurfaceHandle primary = 0;
  bool open = false;

  // --- Fault injection ---
  // The next N blits answer still-drawing without copying.
  int32_t stillDrawingBlts = 0;
  // Restores of these surfaces fail.
  std::set<DeviceSurfaceHandle> failRestore;
  // These surfaces refuse to lend their pixels (their device context).
  std::set<DeviceSurfaceHandle> refuseLend;
  // CreateSurface calls, counted from 1, that fail.
  std::set<int32_t> failCreates;
  DeviceOpenResult openResult = DeviceOpenResult::Ok;
  SurfaceResult exclusiveResult = SurfaceResult::Ok;
  SurfaceResult normalResult = SurfaceResult::Ok;
  SurfaceResult restoreModeResult = SurfaceResult::Ok;

  // What happened.
  int32_t nCreates = 0;
  int32_t nBlts = 0;
  int32_t nRestores = 0;

 private:
  struct Surface {
    int32_t width = 0;
    int32_t height = 0;
    int32_t pitch = 0;
    std::vector<uint8_t> bits;
    bool hasKey = false;
    uint32_t key = 0;
    bool lost = false;
    bool lent = false;
  };
  const Surface* Find(DeviceSurfaceHandle surface) const;
  Surface* Find(DeviceSurfaceHandle surface);
  uint32_t Read(const Surface& s, int32_t x, int32_t y) const;
  void Write(Surface& s, int32_t x, int32_t y, uint32_t value);
  // Enlarges `rect` of the primary into the physical screen.
  void ShowOnScreen(const Rect& rect);

  std::map<DeviceSurfaceHandle, Surface> surfaces_;
  DeviceSurfaceHandle nextHandle_ = 1;
  int32_t scale_ = 1;
  Surface physical_;  // with a scale: the screen as it is seen
};

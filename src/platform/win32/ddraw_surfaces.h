#pragma once
// The device-surface seam on DirectDraw, loaded at run time from "ddraw.dll"
// (no import library: without the library the memory back-end plays). The
// cooperative level is exclusive and full screen over the saver window;
// DDERR_WASSTILLDRAWING and DDERR_SURFACELOST reach the engine as
// StillDrawing and SurfaceLost, so that its restore runs.
//
// At a show scale N > 1 the engine's primary surface is an off-screen one of
// the logical size; whatever reaches it (a blit, pixels written through it)
// is copied onto the real primary surface enlarged, each pixel an N x N
// block, by the processor: a stretching blit of the device may blend.
//
// A test hook takes every off-screen surface away at once, as a mode switch
// by another program does: their memory is overwritten and every call on
// them answers lost until they are restored.
#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/platform/device_surfaces.h"

struct IDirectDraw;
struct IDirectDrawSurface;
class Win32SaverWindow;

class DirectDrawSurfaces : public DeviceSurfaces {
 public:
  // Loads the library; null when it is missing or has no "DirectDrawCreate".
  // `window` is the saver window the device is taken for.
  static std::unique_ptr<DirectDrawSurfaces> Load(Win32SaverWindow& window);
  ~DirectDrawSurfaces() override;
  DirectDrawSurfaces(const DirectDrawSurfaces&) = delete;
  DirectDrawSurfaces& operator=(const DirectDrawSurfaces&) = delete;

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
  SurfaceResult Blt(DeviceSurfaceHandle dest, int32_t x, int32_t y, DeviceSurfaceHandle source,
                    const Rect& rect, bool keyed) override;
  SurfaceResult SetColorKey(DeviceSurfaceHandle surface, uint32_t key) override;
  SurfaceResult Restore(DeviceSurfaceHandle surface) override;
  void Release(DeviceSurfaceHandle surface) override;
  void PixelsChanged(DeviceSurfaceHandle surface, const Rect& rect) override;

  // The show scale, set before the primary surface is made (from 1).
  void SetScale(int32_t factor) { scale_ = factor > 1 ? factor : 1; }

  // Whether the device is taken (the show draws through it).
  [[nodiscard]] bool IsOpen() const { return dd_ != nullptr; }
  // Shows the primary surface on the screen again (a repaint of the window).
  void ShowAgain();
  // The held picture: from now on nothing reaches the primary surface.
  void Freeze() { frozen_ = true; }
  // A blank screen: the primary surface painted black and, like a held
  // one, taking nothing more; given back, every surface is taken away so
  // that the show's restore paints the whole screen again.
  void SetBlank(bool on);
  // The test hook: takes the off-screen surfaces away.
  void LoseSurfaces();
  int32_t SurfacesLost() const { return lost_; }
  int32_t SurfacesRestored() const { return restored_; }

 private:
  using CreateFunction = HRESULT(WINAPI*)(GUID*, IDirectDraw**, IUnknown*);
  DirectDrawSurfaces(Win32SaverWindow& window, HMODULE library, CreateFunction create);

  struct Surface {
    IDirectDrawSurface* surface = nullptr;
    bool primary = false;
    bool lost = false;  // taken away by the test hook, until restored
    bool lentCopy = false;
    // At a scale: the real primary surface behind the logical one.
    IDirectDrawSurface* screen = nullptr;
    bool lent = false;
    std::vector<Rect> changed;  // written while lent, enlarged when returned
  };
  Surface* Find(DeviceSurfaceHandle handle);
  // Copies `rect` of the logical primary onto the screen enlarged.
  SurfaceResult Enlarge(Surface& primary, const Rect& rect);

  Win32SaverWindow& window_;
  HMODULE library_;
  CreateFunction create_;
  IDirectDraw* dd_ = nullptr;
  std::map<DeviceSurfaceHandle, Surface> surfaces_;
  DeviceSurfaceHandle next_ = 1;
  bool frozen_ = false;
  bool blanked_ = false;
  int32_t scale_ = 1;
  // What a frozen screen lends in place of its pixels.
  std::vector<uint8_t> copy_;
  int32_t lost_ = 0;
  int32_t restored_ = 0;
};

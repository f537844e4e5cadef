#pragma once
// A screen for the SDL device that lives in memory: an SDL surface of a given
// pixel format, with the rectangles that would travel to the display kept.
// The frame benchmark draws on it, and the tests give it a new surface the
// way SDL gives a resized window one.
#include <SDL.h>

#include <cstdint>
#include <vector>

#include "platform/sdl/sdl_device.h"

class SdlMemoryScreen : public SdlScreen {
 public:
  // width x height pixels of the SDL pixel format `format`
  // (SDL_PIXELFORMAT_RGB565, SDL_PIXELFORMAT_RGB888, ...); no surface when
  // SDL cannot make it.
  SdlMemoryScreen(int32_t width, int32_t height, Uint32 format);
  ~SdlMemoryScreen() override;
  SdlMemoryScreen(const SdlMemoryScreen&) = delete;
  SdlMemoryScreen& operator=(const SdlMemoryScreen&) = delete;

  SDL_Surface* ScreenSurface() override { return surface_; }
  uint64_t ScreenSurfaceCount() const override { return count_; }
  void ScreenChanged(const SDL_Rect& rect) override;
  [[nodiscard]] bool ScreenHeld() const override { return held; }

  // A new surface in place of the old one, filled with `garbage` bytes, as
  // a window gets after a resize.
  void Replace(int32_t width, int32_t height, Uint32 format, uint8_t garbage);

  // The rectangles changed since the list was last cleared (when kept).
  std::vector<SDL_Rect> changed;
  bool keepChanged = true;
  bool held = false;

 private:
  SDL_Surface* surface_ = nullptr;
  uint64_t count_ = 0;
};

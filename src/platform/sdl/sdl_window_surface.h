#pragma once
// The screen of the SDL saver window: the window's own surface, of which only
// the rectangles drawn since the last flush travel to the display
// (SDL_UpdateWindowSurfaceRects), and the realised palette as pixel values of
// its format. The memory back-end reaches it as the screen presenter, the
// device back-end as the screen of SdlDevice. With a scale N above 1 the show
// draws on a logical screen N times smaller (a surface of the window's
// format), and each rectangle drawn there is enlarged onto the window's
// surface, every pixel an N x N block, as it is drawn; the memory back-end's
// presents go to the window's surface enlarged at once. Everything this
// class takes and tells (sizes, rectangles, ScreenSurface) is in logical
// pixels.
#include <SDL.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/imaging/image.h"
#include "engine/platform/screen_presenter.h"
#include "platform/sdl/sdl_device.h"

class SdlWindowSurface : public ScreenPresenter, public SdlScreen {
 public:
  // The surface of `window`, which outlives it; none until TakeSurface.
  explicit SdlWindowSurface(SDL_Window* window) : window_(window) {}
  ~SdlWindowSurface() override;
  SdlWindowSurface(const SdlWindowSurface&) = delete;
  SdlWindowSurface& operator=(const SdlWindowSurface&) = delete;

  // Takes the window's surface and its size, as at the start or after SDL
  // replaced it (a resized window); what was to be sent is forgotten. False
  // when SDL gives no surface, or an empty one.
  [[nodiscard]] bool TakeSurface();
  // The show's scale (1 to 8), taken with the next TakeSurface: the caller
  // takes the surface again after changing it.
  void SetScale(int32_t scale) { scale_ = scale < 1 ? 1 : scale; }
  int32_t Scale() const { return scale_; }

  // ScreenPresenter.
  void Present(const Image& picture, const Rect& source, int32_t x, int32_t y) override;
  void SetPixel(int32_t x, int32_t y, uint32_t colour) override;
  void RealisePalette(const uint8_t* entries) override;
  [[nodiscard]] bool ScreenReplaced() override { return std::exchange(screenReplaced_, false); }

  // SdlScreen.
  SDL_Surface* ScreenSurface() override { return surface_; }
  uint64_t ScreenSurfaceCount() const override { return surfaceCount_; }
  void ScreenChanged(const SDL_Rect& rect) override { AddDirty(rect.x, rect.y, rect.w, rect.h); }
  [[nodiscard]] bool ScreenHeld() const override { return frozen_ || blanked_; }

  // The bits per pixel of the surface: 16 on a 16-bit X server (5-6-5), 32
  // on a 24-bit one (XRGB).
  int32_t Bits() const { return surface_ ? surface_->format->BytesPerPixel * 8 : 0; }
  // The screen the show draws on: the window's size divided by the scale.
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  // The window surface's own size.
  int32_t WindowWidth() const { return windowSurface_ ? windowSurface_->w : 0; }
  int32_t WindowHeight() const { return windowSurface_ ? windowSurface_->h : 0; }

  // Pixels of the surface drawn outside Present and SetPixel, to be sent
  // with the next flush (and enlarged onto the window's surface first).
  void AddDirty(int32_t x, int32_t y, int32_t w, int32_t h);
  // Sends the rectangles drawn since the last flush to the display.
  void Flush();
  // Sends the whole surface again (the display lost what it showed).
  void FlushWhole();
  // From now on the surface holds its picture: Present and SetPixel draw
  // nothing, and the device is told (ScreenHeld).
  void Freeze() { frozen_ = true; }
  // Blank paints the surface black and keeps it so, taking no drawing as
  // when held; Unblank gives it back as a new screen, which the show paints
  // whole again: the memory back-end is told ScreenReplaced, the device
  // finds its primary lost with the old surface and restores it.
  void Blank();
  void Unblank();
  [[nodiscard]] bool Blanked() const { return blanked_; }
  // Waits until the display has handled everything sent to it.
  void SyncWithDisplay();

 private:
  // Gathers the small dirty rectangles (single star pixels) of each tile of
  // the window into one covering rectangle: the surface holds every pixel
  // as the screen shows it, so sending more of it changes nothing.
  void CoalesceSmallRects();
  // The logical rectangle enlarged onto the window's surface; what it
  // covers there, to be sent.
  SDL_Rect Enlarge(int32_t x, int32_t y, int32_t w, int32_t h);
  // A rectangle of the window's surface to send with the next flush.
  void AddShown(int32_t x, int32_t y, int32_t w, int32_t h);
  uint32_t MapColour(uint8_t red, uint8_t green, uint8_t blue) const;
  void WritePixel(uint8_t* at, uint32_t value) const;

  SDL_Window* window_;
  SDL_Surface* surface_ = nullptr;        // what the show draws on
  SDL_Surface* windowSurface_ = nullptr;  // the window's own (surface_ at scale 1)
  SDL_Surface* logical_ = nullptr;        // ours, at a scale above 1
  int32_t scale_ = 1;
  std::vector<uint8_t> scratch_;  // one row of a scaled present
  uint64_t surfaceCount_ = 0;     // surfaces taken so far
  bool screenReplaced_ = false;   // a surface after the first, not yet told
  int32_t width_ = 0;
  int32_t height_ = 0;
  std::vector<SDL_Rect> dirty_;
  std::vector<std::pair<uint32_t, SDL_Rect>> small_;  // by tile, kept between frames
  bool allDirty_ = false;
  bool frozen_ = false;   // the held picture takes no more drawing
  bool blanked_ = false;  // black, until Unblank

  uint8_t paletteEntries_[1024] = {};  // blue, green, red, 0 per entry
  uint32_t palette_[256] = {};         // the same as pixel values of the surface
  bool paletteRealised_ = false;
};

#pragma once
// The saver window on SDL2, and the screen it presents on: the window's own
// surface, of which only the rectangles drawn since the last frame travel to
// the display (SDL_UpdateWindowSurfaceRects). The window is full screen, an
// ordinary window, or a foreign X window (XScreenSaver's, the root window or
// the preview's). SDL's events become the saver's messages; the show is paced
// on every idle pass.
#include <SDL.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/imaging/image.h"
#include "engine/imaging/text_label.h"
#include "engine/platform/saver_window.h"
#include "engine/platform/screen_presenter.h"
#include "engine/shell/frame_pacer.h"
#include "engine/shell/frame_rate_meter.h"

class SdlSaverWindow : public SaverWindow, public ScreenPresenter {
 public:
  // A borderless window over the whole first display, at the display's real
  // bounds (a window made with size 0 stays 1 x 1 where no window manager
  // runs). Null, with the reason in `error`, when it cannot be made.
  static std::unique_ptr<SdlSaverWindow> CreateFullScreen(std::vector<std::string> arguments,
                                                          std::string& error);
  // The foreign X window `xid`, drawn into at its own size; its exposures
  // and its destruction are listened to, its input belongs to its owner.
  static std::unique_ptr<SdlSaverWindow> CreateForeign(std::vector<std::string> arguments,
                                                       unsigned long xid, std::string& error);
  // An ordinary window of width x height.
  static std::unique_ptr<SdlSaverWindow> CreateOrdinary(std::vector<std::string> arguments,
                                                        int32_t width, int32_t height,
                                                        std::string& error);
  ~SdlSaverWindow() override;
  SdlSaverWindow(const SdlSaverWindow&) = delete;
  SdlSaverWindow& operator=(const SdlSaverWindow&) = delete;

  // SaverWindow.
  void Post(const WindowMessage& message) override;
  bool Peek(WindowMessage& message) override;
  const std::vector<std::string>& Arguments() const override { return arguments_; }
  Rect WindowRect() const override { return Rect{0, 0, width_, height_}; }
  void DrawPicture(const Image& picture, int32_t x, int32_t y) override;
  void DrawSaverBitmap(const Rect& rect) override;
  void PaceIdlePass() override;
  void Quit(int32_t exitCode) override;

  // ScreenPresenter.
  void Present(const Image& picture, const Rect& source, int32_t x, int32_t y) override;
  void SetPixel(int32_t x, int32_t y, uint32_t colour) override;
  void RealisePalette(const uint8_t* entries) override;

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  SDL_Window* Handle() const { return window_; }

  // Sends the rectangles drawn since the last call to the display.
  void Flush();

  // At least `micros` microseconds from one frame to the next; 0 for no
  // limit.
  void SetFrameDelay(int64_t micros) { pacer_.SetPeriodMicros(micros); }
  // The measured frames a second in the bottom-left corner, drawn over each
  // frame after the show has drawn it (sdl_frame_rate.cpp).
  void ShowFrameRate(bool on) { showFps_ = on; }
  // After `frames` frames (> 0) the show holds its picture: frames are drawn
  // only when a message arrives, and none of them reaches the screen any more.
  // "gambolix: holding frame N" on standard error says so.
  void HoldAfterFrames(int64_t frames) { holdAfter_ = frames; }
  // The preview draws once and then only waits for its window's messages.
  void SetPreview(bool preview) { preview_ = preview; }
  // Which input reaches the saver as messages: keys and buttons always;
  // movements and the loss of focus only when asked for.
  void PostMovesAndFocus(bool on) { movesAndFocus_ = on; }
  // The saver's own picture (bitmap 102) for DrawSaverBitmap.
  void SetSaverBitmap(std::unique_ptr<Image> picture) { saverBitmap_ = std::move(picture); }
  // Events that are no window input (the audio layer's) are handed here.
  std::function<void(const SDL_Event&)> onOtherEvent;

  bool QuitRequested() const { return quit_; }
  int32_t QuitCode() const { return quitCode_; }

 private:
  SdlSaverWindow(std::vector<std::string> arguments, SDL_Window* window, unsigned long foreign);
  // Takes the window surface and its size; false when SDL cannot give one.
  bool TakeSurface();
  // Moves every waiting SDL event into the message queue.
  void Pump();
  void Translate(const SDL_Event& event);
  void AddDirty(int32_t x, int32_t y, int32_t w, int32_t h);
  // Gathers the small dirty rectangles (single star pixels) of each tile of
  // the window into one covering rectangle: the surface holds every pixel
  // as the screen shows it, so sending more of it changes nothing.
  void CoalesceSmallRects();
  uint32_t MapColour(uint8_t red, uint8_t green, uint8_t blue) const;
  // Counts the frame and draws the frame-rate label onto the window surface;
  // its rectangle travels with the frame's.
  void DrawFrameRate();
  void WritePixel(uint8_t* at, uint32_t value) const;

  std::vector<std::string> arguments_;
  SDL_Window* window_ = nullptr;
  unsigned long foreign_ = 0;  // the foreign X window; 0 for our own
  SDL_Surface* surface_ = nullptr;
  int32_t width_ = 0;
  int32_t height_ = 0;
  std::deque<WindowMessage> queue_;
  std::vector<SDL_Rect> dirty_;
  std::vector<std::pair<uint32_t, SDL_Rect>> small_;  // by tile, kept between frames
  bool allDirty_ = false;

  uint8_t paletteEntries_[1024] = {};  // blue, green, red, 0 per entry
  uint32_t palette_[256] = {};         // the same as pixel values of the surface
  bool paletteRealised_ = false;

  FramePacer pacer_;
  bool showFps_ = false;
  FrameRateMeter meter_;
  std::string labelText_;
  TextLabel label_;
  int64_t idlePasses_ = 0;
  int64_t holdAfter_ = 0;
  bool holdAnnounced_ = false;
  bool frozen_ = false;  // the held picture takes no more drawing
  bool preview_ = false;
  bool movesAndFocus_ = true;
  std::unique_ptr<Image> saverBitmap_;

  bool quit_ = false;
  int32_t quitCode_ = 0;
};

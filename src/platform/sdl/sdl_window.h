#pragma once
// The saver window on SDL2: full screen, an ordinary window, or a foreign X
// window (XScreenSaver's, the root window or the preview's). SDL's events
// become the saver's messages in the window's queue. The window is made of
// three parts: itself (the SDL window, its events and messages), its
// surface (SdlWindowSurface: the screen the back-ends draw on) and its frame
// scheduler (SdlFrameScheduler: the pacing of idle passes, the hold, the
// --fps label).
#include <SDL.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/imaging/image.h"
#include "engine/platform/saver_window.h"
#include "platform/sdl/sdl_frame_scheduler.h"
#include "platform/sdl/sdl_window_surface.h"

class SdlSaverWindow;

// One SDL event queue shared by several saver windows (one show per
// display): each event goes to the window it belongs to, by window ID, and
// an event of no window (a quit, the audio layer's) to the first window
// added. A window that hands its input on (a black window over a display
// that plays nothing, the other parts of a stage spanning displays) keeps
// its exposures and hands its keys, buttons, movements and closing to the
// window that plays. Focus passing between these windows is no loss of it.
class SdlEventPump {
 public:
  // Adds `window` (it routes its events through the pump from now on), its
  // input going to `inputTo`, or to itself when null.
  void Add(SdlSaverWindow& window, SdlSaverWindow* inputTo = nullptr);
  // Moves every waiting SDL event into the queue of its window.
  void Pump();
  // True when any window's queue holds a message.
  [[nodiscard]] bool AnyQueued() const;
  // True when every playing window holds its picture (a hold waits for
  // input only once every show is held).
  [[nodiscard]] bool AllHeld() const;

 private:
  struct Entry {
    SdlSaverWindow* window;
    SdlSaverWindow* inputTo;  // null: itself
    uint32_t id;              // SDL's window ID
  };
  const Entry* Find(uint32_t id) const;
  [[nodiscard]] bool OwnsFocus() const;
  std::vector<Entry> entries_;
  // Focus left one of the windows and none has had it since, from this time
  // (SDL's milliseconds).
  bool focusLost_ = false;
  uint32_t focusLostAt_ = 0;
};

// A saver window, or why none could be made.
struct SdlWindowResult {
  std::unique_ptr<SdlSaverWindow> window;
  std::string error;  // empty when there is a window
};

class SdlSaverWindow : public SaverWindow {
 public:
  // A borderless window over the whole first display, at the display's real
  // bounds (a window made with size 0 stays 1 x 1 where no window manager
  // runs).
  [[nodiscard]] static SdlWindowResult CreateFullScreen(std::vector<std::string> arguments);
  // The same over display `display` (0 is the first), at its bounds.
  [[nodiscard]] static SdlWindowResult CreateOnDisplay(std::vector<std::string> arguments,
                                                       int display);
  // The foreign X window `xid`, drawn into at its own size; its exposures
  // and its destruction are listened to, its input belongs to its owner.
  [[nodiscard]] static SdlWindowResult CreateForeign(std::vector<std::string> arguments,
                                                     unsigned long xid);
  // An ordinary window of width x height.
  [[nodiscard]] static SdlWindowResult CreateOrdinary(std::vector<std::string> arguments,
                                                      int32_t width, int32_t height);
  ~SdlSaverWindow() override;
  SdlSaverWindow(const SdlSaverWindow&) = delete;
  SdlSaverWindow& operator=(const SdlSaverWindow&) = delete;

  // SaverWindow.
  void Post(const WindowMessage& message) override;
  [[nodiscard]] bool Peek(WindowMessage& message) override;
  const std::vector<std::string>& Arguments() const override { return arguments_; }
  Rect WindowRect() const override { return Rect{0, 0, surface_.Width(), surface_.Height()}; }
  void DrawPicture(const Image& picture, int32_t x, int32_t y) override;
  void DrawSaverBitmap(const Rect& rect) override;
  void PaceIdlePass() override;
  void Quit(int32_t exitCode) override;

  // The screen the memory back-end presents on and the device back-end draws
  // on.
  SdlWindowSurface& Surface() { return surface_; }
  // When frames are drawn: the delay, the hold, the label, the idle passes.
  SdlFrameScheduler& Scheduler() { return scheduler_; }
  SDL_Window* Handle() const { return window_; }

  // The preview draws once and then only waits for its window's messages,
  // and paints itself anew when it is exposed.
  void SetPreview(bool preview);
  // Which input reaches the saver as messages: keys and buttons always;
  // movements and the loss of focus only when asked for.
  void PostMovesAndFocus(bool on) { movesAndFocus_ = on; }
  // The saver's own picture (bitmap 102) for DrawSaverBitmap.
  void SetSaverBitmap(std::unique_ptr<Image> picture) { saverBitmap_ = std::move(picture); }
  // Events that are no window input (the audio layer's) are handed here.
  std::function<void(const SDL_Event&)> onOtherEvent;

  // Routes this window's events through `pump` (not owned) from now on.
  void SetPump(SdlEventPump* pump) { pump_ = pump; }
  // Fills the window black and shows it (a display where nothing plays).
  void ShowBlack();

  [[nodiscard]] bool QuitRequested() const { return quit_; }
  int32_t QuitCode() const { return quitCode_; }

 private:
  SdlSaverWindow(std::vector<std::string> arguments, SDL_Window* window, unsigned long foreign);
  // The saver window on `window` (made by SDL) once its surface is taken, or
  // why the surface cannot be had.
  static SdlWindowResult Finish(std::vector<std::string> arguments, SDL_Window* window,
                                unsigned long foreign);
  friend class SdlEventPump;
  // Moves every waiting SDL event into the message queue (of its window,
  // through the pump when there is one).
  void Pump();
  void Translate(const SDL_Event& event);

  std::vector<std::string> arguments_;
  SDL_Window* window_ = nullptr;
  unsigned long foreign_ = 0;  // the foreign X window; 0 for our own
  SdlWindowSurface surface_;
  SdlFrameScheduler scheduler_;
  std::deque<WindowMessage> queue_;
  SdlEventPump* pump_ = nullptr;
  bool preview_ = false;
  bool movesAndFocus_ = true;
  std::unique_ptr<Image> saverBitmap_;

  bool quit_ = false;
  int32_t quitCode_ = 0;
};

#pragma once
// The saver window and its message queue: messages are posted and taken
// without waiting, so the timing loop and the window procedure run as one
// thread, the way the saver was designed.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/rect.h"

class Image;

enum class SaverMessage {
  Create,
  Destroy,
  EraseBackground,
  Close,
  StartTimingLoop,  // posted once after a successful start (WM_USER + 1)
  MouseMove,        // wParam/lParam: cursor x, y
  KeyDown,
  MouseButton,
  ActivateApp,  // wParam 0: activation lost
  Timer,
  MusicNotify,  // the sequencer's completion notice; wParam: notify flags
};

struct WindowMessage {
  SaverMessage message = SaverMessage::Create;
  int64_t wParam = 0;
  int64_t lParam = 0;
};

class SaverWindow {
 public:
  virtual ~SaverWindow() = default;
  virtual void Post(const WindowMessage& message) = 0;
  // Takes the next waiting message; false at once when none is waiting.
  [[nodiscard]] virtual bool Peek(WindowMessage& message) = 0;

  // The command line the saver was started with, the program path first.
  virtual const std::vector<std::string>& Arguments() const {
    static const std::vector<std::string> none;
    return none;
  }
  // The window's rectangle: (0, 0, width, height).
  virtual Rect WindowRect() const { return Rect{}; }
  // Draws `picture` into the window with its top-left corner at (x, y).
  virtual void DrawPicture(const Image& picture, int32_t x, int32_t y) {
    (void)picture, (void)x, (void)y;
  }
  // Draws the saver's own picture (bitmap 102) stretched over `rect`.
  virtual void DrawSaverBitmap(const Rect& rect) { (void)rect; }
  // Starts a window timer; returns its identifier, 0 when none could be made.
  virtual uint32_t SetTimer(uint32_t id, uint32_t periodMs) {
    (void)periodMs;
    return id;
  }
  virtual void KillTimer(uint32_t id) { (void)id; }
  // Called on every idle pass of the timing loop, before its frame: the
  // front-end paces the show here (a desktop waits for the next frame time;
  // a render does not wait).
  virtual void PaceIdlePass() {}
  // The window is gone: the front-end's own message loop ends and the program
  // exits with `exitCode`.
  virtual void Quit(int32_t exitCode) { (void)exitCode; }
};

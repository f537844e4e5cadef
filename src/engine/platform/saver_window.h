#pragma once
// The saver window and its message queue: messages are posted and taken
// without waiting, so the timing loop and the window procedure run as one
// thread, the way the saver was designed.
#include <cstdint>

enum class SaverMessage {
  Create,
  Destroy,
  EraseBackground,
  Close,
  StartTimingLoop,  // posted once after a successful start (WM_USER + 1)
  MouseMove,        // wParam/lParam: cursor x, y
  KeyDown,
  MouseButton,
  ActivateApp,      // wParam 0: activation lost
  Timer,
  MusicNotify,      // the sequencer's completion notice; wParam: notify flags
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
  virtual bool Peek(WindowMessage& message) = 0;
};

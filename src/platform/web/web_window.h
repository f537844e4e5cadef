#pragma once
// The saver window in the page: the message queue the page's events are
// posted into, the canvas the preview is drawn on, and the hold after a
// number of frames (the page's `hold=N`, as the saver's
// --hold-after-frames). The page runs one pass of the timing loop per
// animation frame, so the window never waits.
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "engine/platform/saver_window.h"
#include "platform/web/canvas_screen.h"

class WebWindow : public SaverWindow {
 public:
  WebWindow(std::vector<std::string> arguments, CanvasScreen& screen)
      : arguments_(std::move(arguments)), screen_(screen) {}

  void Post(const WindowMessage& message) override { queue_.push_back(message); }
  [[nodiscard]] bool Peek(WindowMessage& message) override;
  const std::vector<std::string>& Arguments() const override { return arguments_; }
  Rect WindowRect() const override { return SizeRect(screen_.Width(), screen_.Height()); }
  void DrawPicture(const Image& picture, int32_t x, int32_t y) override;
  void DrawSaverBitmap(const Rect& rect) override;
  void PaceIdlePass() override;
  void Quit(int32_t exitCode) override;

  // After `frames` frames (> 0) the picture holds: no frame is drawn after.
  int64_t holdAfter = 0;
  [[nodiscard]] bool Held() const { return holdAfter > 0 && idlePasses >= holdAfter; }
  int64_t idlePasses = 0;
  bool quit = false;
  int32_t exitCode = 0;

 private:
  std::vector<std::string> arguments_;
  CanvasScreen& screen_;
  std::deque<WindowMessage> queue_;
};

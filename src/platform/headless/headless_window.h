#pragma once
// Saver window for tests and `gbx render`: a scripted message queue (tests
// post input into it), the drawn preview kept as an Image, timers and the
// quit request recorded, and an idle-pass hook in place of pacing.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/imaging/image.h"
#include "engine/platform/saver_window.h"

class HeadlessWindow : public SaverWindow {
 public:
  HeadlessWindow(std::vector<std::string> arguments, int32_t width, int32_t height);

  void Post(const WindowMessage& message) override;
  [[nodiscard]] bool Peek(WindowMessage& message) override;
  const std::vector<std::string>& Arguments() const override { return arguments; }
  Rect WindowRect() const override { return Rect{0, 0, width, height}; }
  void DrawPicture(const Image& picture, int32_t x, int32_t y) override;
  void DrawSaverBitmap(const Rect& rect) override;
  uint32_t SetTimer(uint32_t id, uint32_t periodMs) override;
  void KillTimer(uint32_t id) override;
  void PaceIdlePass() override;
  void Quit(int32_t exitCode) override;

  std::vector<std::string> arguments;
  int32_t width = 0;
  int32_t height = 0;
  std::deque<WindowMessage> queue;

  // What was drawn into the window: a 24-bit picture of the window's size,
  // white until something is drawn.
  Image preview;
  int32_t nPictureDraws = 0;
  int32_t nSaverBitmapDraws = 0;
  // The saver's own picture (bitmap 102), not owned; without one a generated
  // stand-in of its size is stretched instead.
  const Image* saverBitmap = nullptr;

  // Running timers by identifier, and how many were ever started (a count:
  // a long render starts one a frame).
  std::vector<uint32_t> timers;
  size_t nTimersStarted = 0;

  // Called on every idle pass of the timing loop; a render captures its frame
  // here and posts Close when it has enough. Without a hook, the queue is
  // given a Close after `maxIdlePasses` passes so that a test cannot spin.
  std::function<void(HeadlessWindow&)> onIdlePass;
  int64_t nIdlePasses = 0;
  int64_t maxIdlePasses = 100000;

  bool quit = false;
  int32_t quitCode = 0;
};

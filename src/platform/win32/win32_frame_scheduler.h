#pragma once
// When the Win32 saver window's frames are drawn: the idle passes of the
// timing loop paced by the FramePacer, the preview's and the held picture's
// waits for the window's next message, the hold after a number of frames, and
// the test hook that takes the device's surfaces away before a given frame.
#include <cstdint>

#include "engine/shell/frame_pacer.h"

class DirectDrawSurfaces;
class GdiPresenter;

// What an idle pass leaves to the window.
enum class IdlePassEnd {
  Paced,           // the next frame may be drawn
  WaitForMessage,  // the preview, or the held picture: no frame before the next message
};

class Win32FrameScheduler {
 public:
  // Frames of `presenter`, which outlives the scheduler.
  explicit Win32FrameScheduler(GdiPresenter& presenter) : presenter_(presenter) {}
  Win32FrameScheduler(const Win32FrameScheduler&) = delete;
  Win32FrameScheduler& operator=(const Win32FrameScheduler&) = delete;

  // One idle pass: the frame's drawing flushed, the pass counted (with the
  // test hook and the hold), then the wait before the next frame. The
  // preview and a held picture wait for the window's next message, which the
  // window does.
  [[nodiscard]] IdlePassEnd PaceIdlePass();

  // The preview draws once and then only waits for its window's messages.
  void SetPreview(bool preview) { preview_ = preview; }
  // The device back-end, when the show may draw through it.
  void SetDevice(DirectDrawSurfaces* device) { device_ = device; }
  // Test hooks: the show holds its picture after `frames` frames, printing
  // "gambolix: holding frame N" on standard error; the device's surfaces are
  // lost before frame `frame`.
  void HoldAfterFrames(int64_t frames) { holdAfter_ = frames; }
  void LoseSurfacesAtFrame(int64_t frame) { loseAt_ = frame; }

 private:
  GdiPresenter& presenter_;
  DirectDrawSurfaces* device_ = nullptr;
  FramePacer pacer_;
  bool preview_ = false;
  int64_t idlePasses_ = 0;
  int64_t holdAfter_ = 0;
  int64_t loseAt_ = 0;
  bool holdAnnounced_ = false;
};

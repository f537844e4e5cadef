#pragma once
// When the Win32 saver window's frames are drawn: the idle passes of the
// timing loop paced by the FramePacer, the preview's and the held picture's
// waits for the window's next message, the pace on battery power (slower, or
// the screen blanked), the hold after a number of frames, and the test hook
// that takes the device's surfaces away before a given frame.
#include <cstdint>

#include "engine/shell/battery_pacing.h"
#include "engine/shell/frame_pacer.h"

class DirectDrawSurfaces;
class GdiPresenter;

// What an idle pass leaves to the window.
enum class IdlePassEnd {
  Paced,           // the next frame may be drawn
  WaitForMessage,  // the preview, or the held picture: no frame before the next message
  Blank,           // on battery, blanked: no frame before a message or mains power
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
  // On battery (GetSystemPowerStatus, read about every two seconds) at most
  // `fps` frames a second; 0 blanks the screen until mains power is back.
  void SetBatteryRate(int32_t fps);
  // While blanked: reads the power when it is due and gives the screen back
  // on mains power. True while the screen stays blank.
  [[nodiscard]] bool StaysBlank();

 private:
  // Reads the power source when it is due, and follows what it asks for.
  void FollowPower();
  // The pacer's period and the blank as the power source asks for them.
  void FollowPace();

  GdiPresenter& presenter_;
  DirectDrawSurfaces* device_ = nullptr;
  FramePacer pacer_;
  bool preview_ = false;
  int64_t idlePasses_ = 0;
  int64_t holdAfter_ = 0;
  int64_t loseAt_ = 0;
  bool holdAnnounced_ = false;
  int32_t batteryFps_ = kDefaultBatteryFramesPerSecond;
  PowerSource power_ = PowerSource::Mains;
  PowerPollClock powerClock_;
  bool blanked_ = false;
};

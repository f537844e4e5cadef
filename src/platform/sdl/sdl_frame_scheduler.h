#pragma once
// When the SDL saver window's frames are drawn: the idle passes of the timing
// loop paced to the asked frame period, the preview's and the held picture's
// slow looks at the events, the hold after a number of frames, the pace on
// battery power (slower, or the screen blanked), and the --fps label drawn
// over each frame after the show has drawn it.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/imaging/text_label.h"
#include "engine/shell/battery_pacing.h"
#include "engine/shell/frame_pacer.h"
#include "engine/shell/frame_rate_meter.h"

class SdlWindowSurface;
struct SDL_Window;

// The refresh rate of the display `window` is on, in frames a second; 0
// when SDL does not know it.
[[nodiscard]] int32_t DisplayRefreshRate(SDL_Window* window);

// What an idle pass leaves to the window.
enum class IdlePassEnd {
  Paced,           // the next frame may be drawn
  WaitForMessage,  // the picture is held: no frame before the next message
  Blank,           // on battery, blanked: no frame before a message or mains power
};

class SdlFrameScheduler {
 public:
  // Frames of `surface`, which outlives the scheduler.
  explicit SdlFrameScheduler(SdlWindowSurface& surface) : surface_(surface) {}
  SdlFrameScheduler(const SdlFrameScheduler&) = delete;
  SdlFrameScheduler& operator=(const SdlFrameScheduler&) = delete;

  // One idle pass: the label over the frame, the frame sent to the display,
  // the pass counted (onIdlePass), then the wait before the next frame. A
  // held picture waits for the window's next message, which the window does.
  [[nodiscard]] IdlePassEnd PaceIdlePass();

  // At least `delayMicros` microseconds from one frame to the next; 0 for
  // one frame each refresh of the display, `refreshHz` a second (60 when it
  // is 0: not known).
  void SetFrameDelay(int64_t delayMicros, int32_t refreshHz) {
    normalPeriodMicros_ = SaverFramePeriodMicros(delayMicros, refreshHz);
    FollowPace();
  }
  // The period in force: the normal one, or the battery's.
  int64_t FramePeriodMicros() const { return pacer_.PeriodMicros(); }
  // On battery at most `fps` frames a second (the normal rate where it is
  // lower); 0 blanks the screen instead until mains power is back.
  void SetBatteryRate(int32_t fps) {
    batteryFps_ = fps;
    FollowPace();
  }
  // Reads the power source, about every two seconds; none: always mains.
  std::function<PowerSource()> readPower;
  // While blanked: reads the power when it is due and gives the screen back
  // on mains power. True while the screen stays blank.
  [[nodiscard]] bool StaysBlank();
  // The measured frames a second and the share of the time the process
  // worked in the bottom-left corner.
  // The label is drawn on the show's logical screen, so that a scaled show
  // enlarges it with the rest: it reads the same on a large screen.
  void ShowFrameRate(bool on) { showFps_ = on; }
  // After `frames` frames (> 0) the show holds its picture: frames are drawn
  // only when a message arrives, and none of them reaches the screen any more.
  // "gambolix: holding frame N" on standard error says so.
  void HoldAfterFrames(int64_t frames) { holdAfter_ = frames; }
  // The preview draws once and then only looks at its window's messages,
  // every few milliseconds.
  void SetPreview(bool preview) { preview_ = preview; }
  // Called on every idle pass with the number of passes so far: after pass
  // N the screen shows frame N - 1, and the next frame drawn is frame N.
  std::function<void(int64_t)> onIdlePass;

 private:
  // Counts the frame and draws the frame-rate label onto the window surface;
  // its rectangle travels with the frame's.
  void DrawFrameRate();
  // Reads the power source when it is due, and follows what it asks for.
  void FollowPower();
  // The pacer's period and the blank as the power source asks for them.
  void FollowPace();

  SdlWindowSurface& surface_;
  FramePacer pacer_;
  int64_t normalPeriodMicros_ = 1000000 / kDefaultFramesPerSecond;
  int32_t batteryFps_ = kDefaultBatteryFramesPerSecond;
  PowerSource power_ = PowerSource::Mains;
  PowerPollClock powerClock_;
  bool showFps_ = false;
  FrameRateMeter meter_;
  std::string labelText_;
  TextLabel label_;
  int64_t idlePasses_ = 0;
  int64_t holdAfter_ = 0;
  bool holdAnnounced_ = false;
  bool preview_ = false;
};

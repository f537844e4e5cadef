#pragma once
// The pacing a front-end applies on every idle pass of the timing loop: at
// most one frame per period (1/60 s by default, XScreenSaver's --delay of
// 16667 microseconds), 0 for no limit. It only computes; the front-end does
// the waiting with its own clock, so a render can run unpaced and tests need
// no real time.
#include <cstdint>

inline constexpr int32_t kDefaultFramesPerSecond = 60;
inline constexpr int64_t kDefaultFrameDelayMicros = 16667;

// The desktop saver's period between frames for a --delay of `delayMicros`:
// the delay itself, or for 0 ("as fast as the display shows") one refresh
// of the display, `refreshHz` a second (60 when it is not known, 0 or
// below): frames drawn between two refreshes are never seen.
[[nodiscard]] int64_t SaverFramePeriodMicros(int64_t delayMicros, int32_t refreshHz);

class FramePacer {
 public:
  explicit FramePacer(int32_t fps = kDefaultFramesPerSecond) { SetRate(fps); }

  // A rate of 0 (or below) switches pacing off.
  void SetRate(int32_t fps);
  int32_t Rate() const { return fps_; }
  // The same by the period between frames, in microseconds (0 or below: no
  // limit); Rate() then gives the whole frames a second it comes to.
  void SetPeriodMicros(int64_t micros);
  int64_t PeriodMicros() const { return periodMicros_; }

  // Called on an idle pass at time `nowMicros` (any steady clock): how many
  // microseconds to wait before this pass's frame, 0 for none. The schedule
  // keeps to whole frame periods; after a stall longer than one period it
  // starts afresh instead of rushing to catch up.
  int64_t WaitBeforeFrame(int64_t nowMicros);

 private:
  int32_t fps_ = 0;
  int64_t periodMicros_ = 0;
  int64_t nextMicros_ = 0;
  bool started_ = false;
};

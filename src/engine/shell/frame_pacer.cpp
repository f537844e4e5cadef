/*
 * Turns a frame delay or rate into a period and keeps a running due time against which each pass
 * is measured.
 */
#include "engine/shell/frame_pacer.h"

int64_t SaverFramePeriodMicros(int64_t delayMicros, int32_t refreshHz) {
  if (delayMicros > 0) return delayMicros;
  const int64_t hz = refreshHz > 0 ? refreshHz : kDefaultFramesPerSecond;
  // Rounded to nearest: 60 Hz gives 16667, not 16666.
  return (1000000 + hz / 2) / hz;
}

void FramePacer::SetRate(int32_t fps) { SetPeriodMicros(fps > 0 ? 1000000 / fps : 0); }

void FramePacer::SetPeriodMicros(int64_t micros) {
  periodMicros_ = micros > 0 ? micros : 0;
  fps_ = periodMicros_ > 0 ? int32_t(1000000 / periodMicros_) : 0;
  started_ = false;
}

int64_t FramePacer::WaitBeforeFrame(int64_t nowMicros) {
  if (periodMicros_ <= 0) return 0;
  if (!started_ || nowMicros - nextMicros_ > periodMicros_) {
    // First frame, or far behind: this pass draws now.
    started_ = true;
    nextMicros_ = nowMicros + periodMicros_;
    return 0;
  }
  const int64_t wait = nextMicros_ > nowMicros ? nextMicros_ - nowMicros : 0;
  // Counted from the due time, not from now, so that small delays do not add up.
  nextMicros_ += periodMicros_;
  return wait;
}

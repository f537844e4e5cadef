/*
 * Turns two counts of minutes into deadlines in milliseconds, which At compares with the caller's
 * time; reporting the quiet deadline clears its flag, reporting a cycle sets the next deadline.
 */
#include "engine/shell/session_clock.h"

namespace {
constexpr int64_t kMsPerMinute = 60000;
}  // namespace

// nextMovieAtMs_ is computed from cycleMs_, which must stay declared before it.
SessionClock::SessionClock(int32_t cycleMinutes, int32_t quietAfterMinutes, int64_t startMs)
    : cycleMs_(cycleMinutes > 0 ? cycleMinutes * kMsPerMinute : 0),
      quietAtMs_(startMs + (quietAfterMinutes > 0 ? quietAfterMinutes * kMsPerMinute : 0)),
      nextMovieAtMs_(startMs + cycleMs_),
      quietPending_(quietAfterMinutes > 0) {}

SessionClock::Due SessionClock::At(int64_t nowMs) {
  Due due;
  if (quietPending_ && nowMs >= quietAtMs_) {
    quietPending_ = false;
    due.quieten = true;
  }
  if (cycleMs_ > 0 && nowMs >= nextMovieAtMs_) {
    nextMovieAtMs_ = nowMs + cycleMs_;
    due.nextMovie = true;
  }
  return due;
}

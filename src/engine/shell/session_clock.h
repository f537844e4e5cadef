#pragma once
// When a session that moves on acts: once, after its quiet minutes, the sound
// stops; after each period of its cycle minutes, the next movie starts. The
// front-end asks on every idle pass with its own clock (milliseconds of any
// steady origin).
#include <cstdint>

class SessionClock {
 public:
  // Minutes of 0 (or less) never fall due.
  SessionClock(int32_t cycleMinutes, int32_t quietAfterMinutes, int64_t startMs);

  struct Due {
    bool quieten = false;    // the quiet time has come (reported once)
    bool nextMovie = false;  // a cycle has ended; the next starts from now
  };
  // What has fallen due by `nowMs` since the last call. A cycle is timed
  // from the call that reported the last one, so a late pass never makes
  // two movies start one after the other.
  [[nodiscard]] Due At(int64_t nowMs);

 private:
  int64_t cycleMs_ = 0;
  int64_t quietAtMs_ = 0;
  int64_t nextMovieAtMs_ = 0;
  bool quietPending_ = false;
};

#pragma once
// The effects the motion behaviours ask for during a frame; the last instance
// plays them at the frame's end and clears the requests.
#include <cstdint>

struct PendingSounds {
  int32_t bBounceSoundPending = 0;  // effect 1
  int32_t bAppearSoundPending = 0;  // effect 2
  int32_t bExitSoundPending = 0;    // effect 3

  void Reset() { *this = PendingSounds{}; }
};

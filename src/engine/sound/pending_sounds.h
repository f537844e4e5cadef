#pragma once
// The effects the motion behaviours ask for during a frame; the last instance
// plays them at the frame's end and clears the requests.
#include <cstdint>

struct PendingSounds {
  bool bBounceSoundPending = false;  // effect 1
  bool bAppearSoundPending = false;  // effect 2
  bool bExitSoundPending = false;    // effect 3

  void Reset() { *this = PendingSounds{}; }
};

#pragma once
// The motion values the design keeps once per process, shared by every
// instance of a show: the cast's reset hold and the behaviours' own.
#include <algorithm>
#include <cstdint>
#include <iterator>

// Wander's follow chain: entry i is the index of the instance that instance i
// follows, -1 none. Link k (1..nFollowLinks) is anFollow[k] = k - 1.
inline constexpr int kFollowSlots = 255;

struct MotionState {
  // Steps before the whole cast may restart.
  int32_t nResetHold = 0;
  // Flock: instances whose bEntered is set.
  int32_t nEnteredCount = 0;
  // Wander: the follow chain, whether it was cleared for the current cast,
  // and its links.
  int32_t anFollow[kFollowSlots] = {};
  bool bFollowReady = false;
  int32_t nFollowLinks = 0;
  // Stamp: steps before the backdrop is wiped (negative: never), and the
  // angle all stamps share when a spin rate is set (-1.0 = not yet chosen).
  int32_t nClearTimer = 0;
  double dSharedRotation = -1.0;

  // Back to the program-start values, as for a new show.
  void Reset() { *this = MotionState{}; }
};

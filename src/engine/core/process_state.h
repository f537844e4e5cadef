#pragma once
// The few values the design keeps once per process rather than in the show
// object: the working depth of pictures, the preview flag, the rotated
// copies' flag, the one random generator and the counter that numbers draw
// items. The Viewer owns them and hands them to those that need them.
#include <cstdint>

#include "engine/core/random.h"

struct ProcessState {
  // Working depth of all pictures: 8 when the display has at most 8 bits per
  // pixel, else 24.
  int32_t nSurfaceBits = 24;
  // The saver runs in the preview window.
  bool bPreviewMode = false;
  // Every actor frame has its 16 pre-rotated copies (from the project file).
  bool bRotateActors = false;
  RandomGenerator random;
  // Handles of draw items come from this counter and are never reused; 0
  // means no item.
  int32_t nLastObjectId = 0;

  // Back to the program-start values.
  void Reset() { *this = ProcessState{}; }
};

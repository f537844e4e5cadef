#pragma once
// The frame rate as a front-end shows it (--fps): frames counted against a
// steady clock that the caller reads, with the processor time the process
// used, the rate and the load renewed every half second so that the figures
// can be read. It only counts; it changes nothing of the
// show.
#include <cstdint>

#include "engine/core/rect.h"

class FrameRateMeter {
 public:
  // One frame shown at `nowMicros`, with `cpuMicros` of processor time used
  // by the process so far (below 0: not known). True when the rate has been
  // renewed (a front-end that redraws its label on every frame does not ask).
  bool Frame(int64_t nowMicros, int64_t cpuMicros = -1);
  // Frames a second over the last completed interval; before the first, over
  // the frames counted so far (0 before the second frame).
  double Rate() const;
  // The load over the same frames: the processor time used per time passed,
  // 0.25 for a quarter of each frame period spent working (above 1 where
  // several threads work at once); 0 while the processor time is not known.
  double Load() const;

  static constexpr int64_t kIntervalMicros = 500000;

 private:
  // The load over the frames of the interval under way.
  double LoadSoFar() const;

  bool started_ = false;
  int64_t since_ = 0;
  int64_t frames_ = 0;
  int64_t last_ = 0;
  bool renewed_ = false;
  double rate_ = 0;
  int64_t cpuSince_ = -1;  // the processor time at `since_`
  int64_t cpuLast_ = -1;
  double load_ = 0;
};

// Where the frame-rate label of `width` x `height` goes on a screen of
// `screenWidth` x `screenHeight`: the bottom-left corner, as XScreenSaver's
// hacks put theirs, clipped to the screen.
Rect FrameRateLabelRect(int32_t screenWidth, int32_t screenHeight, int32_t width, int32_t height);

// The font's scale for a screen `screenHeight` pixels high whose show is
// enlarged `showScale` times: 2 on a desktop screen, 1 in a small window
// such as a preview, times the show's scale.
int32_t FrameRateLabelScale(int32_t screenHeight, int32_t showScale = 1);

#pragma once
// The frame rate as a front-end shows it (--fps): frames counted against a
// steady clock that the caller reads, the rate renewed every half second so
// that the figure can be read. It only counts; it changes nothing of the
// show.
#include <cstdint>

#include "engine/core/rect.h"

class FrameRateMeter {
 public:
  // One frame shown at `nowMicros`. True when the rate has been renewed (a
  // front-end that redraws its label on every frame does not ask).
  bool Frame(int64_t nowMicros);
  // Frames a second over the last completed interval; before the first, over
  // the frames counted so far (0 before the second frame).
  double Rate() const;

  static constexpr int64_t kIntervalMicros = 500000;

 private:
  bool started_ = false;
  int64_t since_ = 0;
  int64_t frames_ = 0;
  int64_t last_ = 0;
  bool renewed_ = false;
  double rate_ = 0;
};

// Where the frame-rate label of `width` x `height` goes on a screen of
// `screenWidth` x `screenHeight`: the bottom-left corner, as XScreenSaver's
// hacks put theirs, clipped to the screen.
Rect FrameRateLabelRect(int32_t screenWidth, int32_t screenHeight, int32_t width, int32_t height);

// The font's scale for a screen `screenHeight` pixels high: 2 on a desktop
// screen, 1 in a small window such as a preview.
int32_t FrameRateLabelScale(int32_t screenHeight);

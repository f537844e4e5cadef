/*
 * Counts frames over intervals of at least half a second and keeps the last one's figures; until
 * one completes, rate and load come from the running counts. Two free functions place and scale
 * the label.
 */
#include "engine/shell/frame_rate_meter.h"

#include <algorithm>

namespace {
constexpr int32_t kMargin = 4;  // pixels between the label and the screen's edges
}

bool FrameRateMeter::Frame(int64_t nowMicros, int64_t cpuMicros) {
  // The first call only opens the interval, so frames_ counts the gaps between frames.
  if (!started_) {
    started_ = true;
    since_ = nowMicros;
    cpuSince_ = cpuMicros;
    frames_ = 0;
    return false;
  }
  ++frames_;
  last_ = nowMicros;
  cpuLast_ = cpuMicros;
  const int64_t elapsed = nowMicros - since_;
  if (elapsed < kIntervalMicros) return false;
  rate_ = double(frames_) * 1e6 / double(elapsed);
  // Must come before since_ and cpuSince_ move on, or the elapsed time would be 0.
  load_ = LoadSoFar();
  renewed_ = true;
  since_ = nowMicros;
  cpuSince_ = cpuMicros;
  frames_ = 0;
  return true;
}

double FrameRateMeter::Rate() const {
  if (renewed_) return rate_;
  const int64_t elapsed = last_ - since_;
  return frames_ > 0 && elapsed > 0 ? double(frames_) * 1e6 / double(elapsed) : 0;
}

double FrameRateMeter::Load() const { return renewed_ ? load_ : LoadSoFar(); }

double FrameRateMeter::LoadSoFar() const {
  const int64_t elapsed = last_ - since_;
  if (frames_ == 0 || elapsed <= 0 || cpuSince_ < 0 || cpuLast_ < cpuSince_) return 0;
  return double(cpuLast_ - cpuSince_) / double(elapsed);
}

Rect FrameRateLabelRect(int32_t screenWidth, int32_t screenHeight, int32_t width, int32_t height) {
  // A 98-pixel label on a 100-pixel screen starts at 2, not 4.
  const int32_t left = std::min(kMargin, std::max(0, screenWidth - width));
  const int32_t top = std::max(0, screenHeight - kMargin - height);
  return Rect{left, top, std::min(screenWidth, left + width), std::min(screenHeight, top + height)};
}

int32_t FrameRateLabelScale(int32_t screenHeight, int32_t showScale) {
  if (showScale < 1) showScale = 1;
  // A height of 800 at show scale 2 counts as 400, giving 4.
  return (screenHeight / showScale >= 400 ? 2 : 1) * showScale;
}

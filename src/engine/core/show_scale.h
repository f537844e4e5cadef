#pragma once
// The show's scale: the show plays on a logical screen N times smaller than
// the physical one, and the front-end shows each logical pixel as an N x N
// block, so that actors drawn for screens of the last century keep their
// proportion on today's. N = 1 is the show as it always was.
#include <cstdint>
#include <string>

#include "engine/core/status.h"

// The largest scale taken: beyond it a 4K screen's logical one gets smaller
// than any show was made for.
inline constexpr int32_t kMaxShowScale = 8;

// What the user asked for: a fixed factor, or one picked from the screen.
struct ScaleChoice {
  bool automatic = false;
  int32_t factor = 1;  // when not automatic: 1 to kMaxShowScale
  bool operator==(const ScaleChoice&) const = default;
};

// Reads "N" (1 to kMaxShowScale) or "auto" (any case); a failure that says
// what is wanted for anything else.
Status ParseShowScale(const std::string& text, ScaleChoice& choice);

// The scale `auto` picks for a physical screen: the desktop's own scale where
// it is known (`desktopScale` > 0, rounded down, at least 1), else the largest
// factor that keeps the logical height at least 1080 (4K gets 2, 1080p 1).
// Never more than kMaxShowScale, nor so much that the logical screen would be
// smaller than 1 x 1.
int32_t AutoShowScale(int32_t physicalWidth, int32_t physicalHeight, double desktopScale);

// The factor a choice comes to on a physical screen (a fixed factor too is cut
// down where the logical screen would be smaller than 1 x 1).
int32_t ResolveShowScale(const ScaleChoice& choice, int32_t physicalWidth, int32_t physicalHeight,
                         double desktopScale);

// One side of the logical screen: the physical side divided by the factor,
// the remainder left black at the edge.
inline int32_t LogicalSide(int32_t physical, int32_t factor) {
  return factor > 1 ? physical / factor : physical;
}

/*
 * Turns the user's wish for a show scale into the whole-number factor that divides the physical
 * screen. ParseShowScale reads the text into a ScaleChoice, and ResolveShowScale settles that
 * choice against a screen's size. The fixed and the automatic path both end in FittingFactor, so
 * neither yields less than 1 or more than kMaxShowScale.
 */
#include "engine/core/show_scale.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {

constexpr int32_t kLogicalHeightFloor = 1080;

// The largest factor that leaves at least one logical pixel each way.
int32_t FittingFactor(int32_t factor, int32_t physicalWidth, int32_t physicalHeight) {
  // A zero or negative screen side counts as 1 here, which brings the factor down to 1.
  const int32_t side = std::max(std::min(physicalWidth, physicalHeight), 1);
  return std::clamp(std::min(factor, side), 1, kMaxShowScale);
}

}  // namespace

Status ParseShowScale(const std::string& text, ScaleChoice& choice) {
  std::string lower = text;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  if (lower == "auto") {
    choice = ScaleChoice{true, 1};
    return Status::Success();
  }
  auto wanted = [&text] {
    return Status::Failure("the scale wants a whole number from 1 to " +
                           std::to_string(kMaxShowScale) + " or auto, not \"" + text + "\"");
  };
  // Two digits keep the value below 100, so it cannot overflow; "08" is taken as 8.
  if (text.empty() || text.size() > 2) return wanted();
  int32_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return wanted();
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > kMaxShowScale) return wanted();
  choice = ScaleChoice{false, value};
  return Status::Success();
}

int32_t AutoShowScale(int32_t physicalWidth, int32_t physicalHeight, double desktopScale) {
  int32_t factor = 1;
  if (desktopScale > 0 && std::isfinite(desktopScale)) {
    // Capped while still a double, since converting one too large for int32_t is undefined. 1.5
    // gives 1; 0.75 gives 0, which FittingFactor lifts to 1.
    factor = int32_t(std::min(std::floor(desktopScale), double(kMaxShowScale)));
  } else if (physicalHeight > 0) {
    factor = physicalHeight / kLogicalHeightFloor;
  }
  return FittingFactor(factor, physicalWidth, physicalHeight);
}

int32_t ResolveShowScale(const ScaleChoice& choice, int32_t physicalWidth, int32_t physicalHeight,
                         double desktopScale) {
  if (choice.automatic) return AutoShowScale(physicalWidth, physicalHeight, desktopScale);
  return FittingFactor(choice.factor, physicalWidth, physicalHeight);
}

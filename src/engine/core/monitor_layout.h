#pragma once
// Monitors as rectangles of one virtual screen, written "WxH+X+Y,WxH+X+Y":
// the layouts that `gbx render --monitors` previews and the choice of
// monitors that the saver's --monitors takes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/rect.h"
#include "engine/core/status.h"

// The most monitors a layout or a choice names.
inline constexpr size_t kMaxMonitors = 16;
// The largest side of one monitor, as of any screen the show plays on.
inline constexpr int32_t kMaxMonitorSide = 16384;

// Reads a layout: one "WxH+X+Y" per monitor, joined by commas (X and Y may be
// negative: "+-1920+0"), each side 1..16384, at most 16 monitors, none
// overlapping another. The monitors in the order written; a failure that
// names the faulty part otherwise.
Status ParseMonitorLayout(const std::string& text, std::vector<Rect>& monitors);

// The smallest rectangle holding every monitor (Rect{} for none).
Rect LayoutBounds(const std::vector<Rect>& monitors);

// Where the saver plays: every monitor, the primary one, or the monitors
// named by their numbers as a user counts them (1 is the first).
struct MonitorChoice {
  enum class Kind { All, Primary, Listed };
  Kind kind = Kind::All;
  std::vector<int32_t> numbers;  // Listed: 1-based, in the order given, no repeats
};

// Reads "all", "primary" or "N,M,..." (numbers 1..16, no repeats). A failure
// with the reason otherwise.
Status ParseMonitorChoice(const std::string& text, MonitorChoice& choice);

// The chosen monitors among `count` (the primary one is the first) as 0-based
// indices in ascending order; a failure naming a number beyond `count`.
Status ChosenMonitors(const MonitorChoice& choice, size_t count, std::vector<size_t>& chosen);

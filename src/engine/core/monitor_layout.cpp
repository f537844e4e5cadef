/*
 * Turns monitor texts into rectangles and a choice of monitors into indices. Each comma-separated
 * part is read from left to right by small readers that share one position, and a part counts only
 * if the position ends exactly at its end. A parsed layout or choice is built in a local and
 * handed over once every part has passed. ChosenMonitors comes last, when the real number of
 * monitors is known, since parsing alone can't tell whether a listed number exists.
 */
#include "engine/core/monitor_layout.h"

#include <algorithm>

namespace {

// Up to six decimal digits at `text[at]`, moving `at` past them.
[[nodiscard]] bool ReadNumber(const std::string& text, size_t& at, int32_t& value) {
  // The six-digit cap keeps `value` at 999999 or less, so the sum can't overflow. A seventh digit
  // makes the result false rather than being left for the next reader. In "1920x1080" the first
  // call gives 1920 and leaves `at` on the 'x'.
  const size_t start = at;
  value = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 6) {
    value = value * 10 + (text[at] - '0');
    ++at;
  }
  return at > start && (at == text.size() || text[at] < '0' || text[at] > '9');
}

// "+N" or "+-N" at `text[at]`: an offset on the virtual screen.
[[nodiscard]] bool ReadOffset(const std::string& text, size_t& at, int32_t& value) {
  // The '+' is required even before a minus: "+-1920" gives -1920, while "-1920" is refused.
  if (at >= text.size() || text[at] != '+') return false;
  ++at;
  const bool negative = at < text.size() && text[at] == '-';
  if (negative) ++at;
  if (!ReadNumber(text, at, value)) return false;
  if (negative) value = -value;
  return true;
}

// The text split at commas; empty parts kept, so that they are refused.
std::vector<std::string> SplitAtCommas(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    // At the last part `comma` is npos, and substr cuts the huge length down to the end of the
    // text. An empty text thus gives one empty part, which ReadNumber then refuses for want of a
    // digit.
    parts.push_back(text.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return parts;
}

Status ParseMonitor(const std::string& part, Rect& monitor) {
  Status refused =
      Status::Failure("\"" + part + "\" is not a monitor WxH+X+Y (such as 1920x1080+0+0)");
  size_t at = 0;
  int32_t w = 0, h = 0, x = 0, y = 0;
  if (!ReadNumber(part, at, w) || at >= part.size() || (part[at] != 'x' && part[at] != 'X'))
    return refused;
  ++at;
  if (!ReadNumber(part, at, h) || !ReadOffset(part, at, x) || !ReadOffset(part, at, y) ||
      at != part.size())
    return refused;
  // Checked after the syntax, so that a well-formed part gets the more exact message. With offsets
  // of at most six digits, these limits also keep x + w and y + h far inside int32.
  if (w < 1 || h < 1 || w > kMaxMonitorSide || h > kMaxMonitorSide)
    return Status::Failure("monitor " + part + ": each side must be between 1 and " +
                           std::to_string(kMaxMonitorSide));
  monitor = Rect{x, y, x + w, y + h};
  return Status::Success();
}

}  // namespace

Status ParseMonitorLayout(const std::string& text, std::vector<Rect>& monitors) {
  monitors.clear();
  const std::vector<std::string> parts = SplitAtCommas(text);
  // Counted before any parsing, which also bounds the pairwise overlap test below.
  if (parts.size() > kMaxMonitors)
    return Status::Failure("a layout has at most " + std::to_string(kMaxMonitors) +
                           " monitors, not " + std::to_string(parts.size()));
  std::vector<Rect> read;
  for (const std::string& part : parts) {
    Rect monitor;
    if (Status parsed = ParseMonitor(part, monitor); !parsed.Ok()) return parsed;
    // Monitors that only share an edge pass: 1920x1080+0+0 and 1920x1080+1920+0 meet in a
    // rectangle with left and right both 1920, which is empty.
    for (size_t i = 0; i < read.size(); ++i) {
      if (!read[i].Intersected(monitor).IsEmpty())
        return Status::Failure("monitor " + std::to_string(read.size() + 1) + " (" + part +
                               ") overlaps monitor " + std::to_string(i + 1));
    }
    read.push_back(monitor);
  }
  // Reached only when all parts are good; after a failure `monitors` stays empty from the clear
  // above.
  monitors = std::move(read);
  return Status::Success();
}

Rect LayoutBounds(const std::vector<Rect>& monitors) {
  if (monitors.empty()) return Rect{};
  // Starts from a real monitor, as starting from Rect{} would pull the origin into a layout that
  // lies wholly away from it.
  Rect box = monitors.front();
  for (const Rect& m : monitors) {
    box.left = std::min(box.left, m.left);
    box.top = std::min(box.top, m.top);
    box.right = std::max(box.right, m.right);
    box.bottom = std::max(box.bottom, m.bottom);
  }
  return box;
}

Status ParseMonitorChoice(const std::string& text, MonitorChoice& choice) {
  if (text == "all" || text == "primary") {
    choice =
        MonitorChoice{text == "all" ? MonitorChoice::Kind::All : MonitorChoice::Kind::Primary, {}};
    return Status::Success();
  }
  MonitorChoice listed{MonitorChoice::Kind::Listed, {}};
  for (const std::string& part : SplitAtCommas(text)) {
    size_t at = 0;
    int32_t number = 0;
    if (!ReadNumber(part, at, number) || at != part.size() || number < 1 ||
        number > int32_t(kMaxMonitors))
      return Status::Failure("--monitors wants all, primary or monitor numbers from 1 to " +
                             std::to_string(kMaxMonitors) + " joined by commas, not \"" + text +
                             "\"");
    // Compares values, not spellings, so "1,01" is a repeat too.
    if (std::find(listed.numbers.begin(), listed.numbers.end(), number) != listed.numbers.end())
      return Status::Failure("--monitors names monitor " + std::to_string(number) + " twice");
    listed.numbers.push_back(number);
  }
  choice = std::move(listed);
  return Status::Success();
}

Status ChosenMonitors(const MonitorChoice& choice, size_t count, std::vector<size_t>& chosen) {
  chosen.clear();
  if (count == 0) return Status::Failure("no monitor to play on");
  switch (choice.kind) {
    case MonitorChoice::Kind::All:
      for (size_t i = 0; i < count; ++i) chosen.push_back(i);
      break;
    case MonitorChoice::Kind::Primary:
      chosen.push_back(0);
      break;
    case MonitorChoice::Kind::Listed:
      for (const int32_t number : choice.numbers) {
        // The numbers must be 1 or more, as ParseMonitorChoice ensures; a 0 would wrap in the
        // subtraction below.
        if (size_t(number) > count)
          return Status::Failure("--monitors names monitor " + std::to_string(number) +
                                 ", but there " + (count == 1 ? "is " : "are ") +
                                 std::to_string(count) + " monitor" + (count == 1 ? "" : "s"));
        chosen.push_back(size_t(number) - 1);
      }
      // "3,1" ends as 0, 2: the order the user typed has no effect on the result.
      std::sort(chosen.begin(), chosen.end());
      break;
  }
  return Status::Success();
}

/*
 * Turns the stored text of the screen settings into typed choices, and those choices plus the list
 * of monitors into the windows, stages and scales of a full-screen run. ReadScreenSettings feeds
 * the parsers, which share the trimming, lowering and number helpers; PlanFullScreen then asks
 * PlayingMonitors for indices and derives each placement from them. The last functions convert
 * between logical and physical pixels. Nothing is kept between calls, and a parser writes its
 * output only when it succeeds.
 */
#include "platform/win32/screen_layout.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace {

// The largest monitor number taken: more than any desk has.
constexpr int32_t kMaxMonitorNumber = 64;
// The dots per inch of a desk at 100%.
constexpr int32_t kBaseDpi = 96;

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

std::string Lowered(std::string text) {
  // Only ASCII capitals change, whatever the locale: setting bit 0x20 turns 'A' (0x41) into 'a'
  // (0x61), and bytes beyond ASCII pass untouched.
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c | 0x20);
  return text;
}

// A whole number from `low` to `high` in decimal, nothing else.
[[nodiscard]] bool ParseNumber(const std::string& text, int32_t low, int32_t high,
                               int32_t& number) {
  // Checked before strtol, which would itself accept a sign or leading blanks and stop quietly at
  // trailing text: "+2" and "2x" are refused here.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  // strtol sets errno on overflow but does not clear it on success, so an old error would refuse a
  // good number.
  errno = 0;
  const long value = std::strtol(text.c_str(), nullptr, 10);
  if (errno != 0 || value < low || value > high) return false;
  number = int32_t(value);
  return true;
}

// Callers pass the value as stored, not the trimmed and lowered copy, so that users recognise what
// they wrote.
Status Refusal(const char* key, const std::string& value, const char* allowed) {
  return Status::Failure(std::string("the screen setting ") + key + "=" + value + " is not " +
                         allowed);
}

// The order monitors are numbered in: left to right, then top to bottom.
std::vector<size_t> NumberedOrder(const std::vector<MonitorArea>& monitors) {
  std::vector<size_t> order(monitors.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Sorts indices, not monitors, so results still point into the caller's list. Monitors with left
  // edges 0 and -1920 give {1, 0}: number 1 is index 1. Equal corners keep the order they were
  // listed in.
  std::stable_sort(order.begin(), order.end(), [&monitors](size_t a, size_t b) {
    const Rect& ra = monitors[a].rect;
    const Rect& rb = monitors[b].rect;
    return ra.left != rb.left ? ra.left < rb.left : ra.top < rb.top;
  });
  return order;
}

}  // namespace

Status ParseMonitorsSetting(const std::string& value, MonitorChoice& choice) {
  const std::string text = Lowered(Trimmed(value));
  const char* allowed = "all, primary or monitor numbers from 1 (such as 1,2)";
  if (text == "all") {
    choice = MonitorChoice{MonitorChoice::Kind::All, {}};
    return Status::Success();
  }
  if (text == "primary") {
    choice = MonitorChoice{MonitorChoice::Kind::Primary, {}};
    return Status::Success();
  }
  MonitorChoice numbered{MonitorChoice::Kind::Listed, {}};
  size_t at = 0;
  for (;;) {
    const size_t comma = text.find(',', at);
    int32_t number = 0;
    // Without a further comma the length is npos, which takes the rest of the text. A trailing
    // comma, as in "1,", leaves an empty last piece, and that is refused.
    if (!ParseNumber(Trimmed(text.substr(at, comma == std::string::npos ? comma : comma - at)), 1,
                     kMaxMonitorNumber, number))
      return Refusal("Monitors", value, allowed);
    // A repeated number is dropped, so "2,1,2" gives 2 then 1. PlanFullScreen counts on this when
    // it compares the number of chosen monitors with all of them.
    if (std::find(numbered.numbers.begin(), numbered.numbers.end(), number) ==
        numbered.numbers.end())
      numbered.numbers.push_back(number);
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  choice = numbered;
  return Status::Success();
}

Status ParseSpanSetting(const std::string& value, bool& span) {
  const std::string text = Trimmed(value);
  if (text != "0" && text != "1") return Refusal("Span", value, "0 or 1");
  span = text == "1";
  return Status::Success();
}

Status ParseScaleSetting(const std::string& value, ScaleChoice& scale) {
  const std::string text = Lowered(Trimmed(value));
  if (text == "auto") {
    scale = ScaleChoice{true, 1};
    return Status::Success();
  }
  int32_t factor = 0;
  if (!ParseNumber(text, 1, kMaxShowScale, factor))
    return Refusal("Scale", value, "auto or a whole number from 1 to 8");
  scale = ScaleChoice{false, factor};
  return Status::Success();
}

Status ParseBackdropFitSetting(const std::string& value, BackdropFit& fit) {
  const std::string text = Lowered(Trimmed(value));
  if (text == "stretch") {
    fit = BackdropFit::Stretch;
  } else if (text == "fill") {
    fit = BackdropFit::Fill;
  } else if (text == "fit") {
    fit = BackdropFit::Fit;
  } else {
    return Refusal("BackdropFit", value, "stretch, fill or fit");
  }
  return Status::Success();
}

Status ReadScreenSettings(
    const std::function<std::optional<std::string>(const std::string& key)>& read,
    ScreenSettings& settings) {
  // Filled from the defaults and copied out only at the end: a refused value leaves the caller's
  // settings as they were, and the first bad key is the one reported.
  ScreenSettings result;
  const auto stored = [&read](const char* key) {
    std::optional<std::string> value = read(key);
    // The parsers refuse empty text, so a blank value has to be dropped before it reaches them.
    if (value && Trimmed(*value).empty()) value.reset();
    return value;
  };
  if (const auto value = stored("Monitors")) {
    const Status parsed = ParseMonitorsSetting(*value, result.monitors);
    if (!parsed.Ok()) return parsed;
  }
  if (const auto value = stored("Span")) {
    const Status parsed = ParseSpanSetting(*value, result.span);
    if (!parsed.Ok()) return parsed;
  }
  if (const auto value = stored("Scale")) {
    const Status parsed = ParseScaleSetting(*value, result.scale);
    if (!parsed.Ok()) return parsed;
  }
  if (const auto value = stored("BackdropFit")) {
    const Status parsed = ParseBackdropFitSetting(*value, result.backdropFit);
    if (!parsed.Ok()) return parsed;
  }
  settings = result;
  return Status::Success();
}

std::vector<size_t> PlayingMonitors(const std::vector<MonitorArea>& monitors,
                                    const MonitorChoice& choice) {
  const std::vector<size_t> order = NumberedOrder(monitors);
  std::vector<size_t> chosen;
  switch (choice.kind) {
    case MonitorChoice::Kind::All:
      chosen = order;
      break;
    case MonitorChoice::Kind::Primary:
      for (size_t i : order)
        if (monitors[i].primary) {
          chosen.push_back(i);
          break;
        }
      break;
    case MonitorChoice::Kind::Listed:
      // The indices follow the order of the list, so "2,1" puts monitor 2 first.
      for (int32_t number : choice.numbers)
        if (number >= 1 && size_t(number) <= order.size()) chosen.push_back(order[number - 1]);
      break;
  }
  // After this the result is empty only when there are no monitors.
  if (chosen.empty() && !order.empty()) chosen.push_back(order.front());
  return chosen;
}

Rect BoundingBox(const std::vector<MonitorArea>& monitors, const std::vector<size_t>& indices) {
  if (indices.empty()) return Rect{};
  // Starts from a real rectangle: a box begun at zero would stretch to the origin even when the
  // monitors lie wholly to its right.
  Rect box = monitors[indices.front()].rect;
  for (size_t i : indices) {
    const Rect& r = monitors[i].rect;
    box = Rect{std::min(box.left, r.left), std::min(box.top, r.top), std::max(box.right, r.right),
               std::max(box.bottom, r.bottom)};
  }
  return box;
}

FullScreenPlan PlanFullScreen(const std::vector<MonitorArea>& monitors, const Rect& virtualScreen,
                              const ScreenSettings& settings) {
  FullScreenPlan plan;
  const std::vector<size_t> chosen = PlayingMonitors(monitors, settings.monitors);
  if (chosen.empty()) return plan;
  const auto monitorScale = [&](size_t i) {
    const Rect& r = monitors[i].rect;
    return ShowScaleFor(settings.scale, r.Width(), r.Height(), monitors[i].dpi);
  };
  const int32_t vx = virtualScreen.left, vy = virtualScreen.top;
  if (settings.span || chosen.size() == 1) {
    SaverPlacement one;
    one.window = virtualScreen;
    // From virtual-screen to window coordinates: with the virtual screen starting at -1920, a
    // monitor at 0 gets a stage starting at 1920.
    one.stage = BoundingBox(monitors, chosen).Translated(-vx, -vy);
    one.scale = monitorScale(chosen.front());
    for (size_t i : chosen) one.scale = std::min(one.scale, monitorScale(i));
    // With span set the device stays off, even when a single monitor is chosen.
    one.device = !settings.span && monitors[chosen.front()].primary;
    plan.shows.push_back(one);
    return plan;
  }
  for (size_t i : chosen) {
    const Rect& r = monitors[i].rect;
    plan.shows.push_back(
        SaverPlacement{r, SizeRect(r.Width(), r.Height()), monitorScale(i), false});
  }
  // The single window above needs no cover, since it already fills the virtual screen.
  plan.cover = chosen.size() < monitors.size();
  return plan;
}

int32_t ShowScaleFor(const ScaleChoice& choice, int32_t physicalWidth, int32_t physicalHeight,
                     int32_t dpi) {
  if (!choice.automatic) return std::clamp(choice.factor, 1, kMaxShowScale);
  // 144 dpi gives 1.5; 96, less, or an unknown 0 gives 0.0, which leaves the choice to the size.
  const double desktopScale = dpi > kBaseDpi ? double(dpi) / kBaseDpi : 0.0;
  return AutoShowScale(physicalWidth, physicalHeight, desktopScale);
}

Rect PhysicalRect(const Rect& logical, int32_t factor) {
  return Rect{logical.left * factor, logical.top * factor, logical.right * factor,
              logical.bottom * factor};
}

int32_t LogicalCoordinate(int32_t physical, int32_t factor) {
  if (factor <= 1) return physical;
  // Division truncates towards zero, so negatives are rounded up in magnitude first: at factor 3,
  // -1 and -3 give -1, and -4 gives -2.
  return physical >= 0 ? physical / factor : -((-physical + factor - 1) / factor);
}

// Widens only: pixels A B at factor 3 become A A A B B B. The buffers must not overlap, or writing
// could destroy pixels not yet read.
void EnlargeRow(const uint32_t* row, int32_t count, int32_t factor, uint32_t* out) {
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t pixel = row[i];
    for (int32_t k = 0; k < factor; ++k) *out++ = pixel;
  }
}

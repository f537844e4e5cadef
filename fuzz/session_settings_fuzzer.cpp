// The settings a user types or a settings file holds, beside the pictures
// and movies: the schedule's rules, the shuffle's remembered round, a layout
// of monitors and the choice among them, the scale, the backdrop fit and the
// session's minutes, each read from any text. What each reader takes must
// hold what its rules promise; anything else is refused with a reason.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/monitor_layout.h"
#include "engine/core/show_scale.h"
#include "engine/imaging/picture_fit.h"
#include "engine/shell/movie_shuffle.h"
#include "engine/shell/schedule.h"
#include "engine/shell/settings.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

void Schedules(const std::string& text) {
  const Schedule schedule = ParseSchedule(ScheduleLinesOfText(text));
  for (const ScheduleRule& rule : schedule.rules) {
    Check(rule.fromMinute >= 0 && rule.fromMinute < 1440);
    Check(rule.toMinute >= 0 && rule.toMinute < 1440);
    Check(!rule.path.empty());
  }
  for (const int32_t minute : {0, 1, 719, 1438, 1439}) {
    const ScheduleRule* rule = MatchSchedule(schedule, minute);
    Check(!rule ||
          (rule >= schedule.rules.data() && rule < schedule.rules.data() + schedule.rules.size()));
  }
}

void Rounds(const std::string& text) {
  MovieShuffle shuffle(1, text);
  const std::vector<std::string> movies = {"a.apj", "b.apj", "c.apj"};
  // A remembered round, however damaged, still gives movies of the list,
  // never the same one twice running.
  std::string last;
  for (int i = 0; i < 4; ++i) {
    const std::string movie = shuffle.Next(movies);
    Check(movie == "a.apj" || movie == "b.apj" || movie == "c.apj");
    Check(movie != last);
    last = movie;
  }
  // What is stored reads back as the same round, within its bound.
  const std::string state = shuffle.State();
  Check(state.size() < 2500);
  Check(MovieShuffle(2, state).State() == state);
}

void Layouts(const std::string& text) {
  std::vector<Rect> monitors;
  if (ParseMonitorLayout(text, monitors).Ok()) {
    Check(!monitors.empty() && monitors.size() <= kMaxMonitors);
    const Rect box = LayoutBounds(monitors);
    for (size_t i = 0; i < monitors.size(); ++i) {
      const Rect& m = monitors[i];
      Check(m.Width() >= 1 && m.Width() <= kMaxMonitorSide);
      Check(m.Height() >= 1 && m.Height() <= kMaxMonitorSide);
      Check(m.left >= box.left && m.top >= box.top && m.right <= box.right &&
            m.bottom <= box.bottom);
      for (size_t j = 0; j < i; ++j) Check(m.Intersected(monitors[j]).IsEmpty());
    }
  }
  MonitorChoice choice;
  if (ParseMonitorChoice(text, choice).Ok()) {
    for (const size_t count : {size_t(1), size_t(2), size_t(kMaxMonitors)}) {
      std::vector<size_t> chosen;
      if (!ChosenMonitors(choice, count, chosen).Ok()) continue;
      Check(!chosen.empty() && chosen.size() <= count);
      for (const size_t index : chosen) Check(index < count);
    }
  }
}

void Values(const std::string& text) {
  ScaleChoice scale;
  if (ParseShowScale(text, scale).Ok())
    Check(scale.automatic || (scale.factor >= 1 && scale.factor <= kMaxShowScale));
  BackdropFit fit = BackdropFit::Stretch;
  if (ParseBackdropFit(text, fit).Ok()) {
    BackdropFit again = BackdropFit::Fill;
    Check(ParseBackdropFit(BackdropFitName(fit), again).Ok() && again == fit);
  }
  int32_t minutes = -1;
  if (ParseSessionMinutes(text, minutes)) Check(minutes >= 0 && minutes <= kMaxSessionMinutes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  Schedules(text);
  Rounds(text);
  Layouts(text);
  Values(text);
  return 0;
}

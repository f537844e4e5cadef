#pragma once
// Time-of-day rules for what the saver plays: lines such as
// "22:00-07:00 = PATH, quiet" (PATH a movie or a folder of movies; "quiet":
// without sound). A range runs from its first minute up to, not including,
// its last, and wraps past midnight when it ends before it begins; a range
// that ends where it begins is the whole day. The first line that matches
// wins.
#include <cstdint>
#include <string>
#include <vector>

struct ScheduleRule {
  int32_t fromMinute = 0;  // minutes after midnight, 0 to 1439
  int32_t toMinute = 0;
  std::string path;
  bool quiet = false;
};

struct Schedule {
  std::vector<ScheduleRule> rules;
  // One line for each line refused: the line, then why.
  std::vector<std::string> problems;
};

// The lines of a text as a dialog's field holds it (LF or CR LF apart),
// the blank ones left out.
std::vector<std::string> ScheduleLinesOfText(const std::string& text);

// Reads `lines` in order; blank lines are skipped, bad ones refused (named in
// `problems`) and skipped.
Schedule ParseSchedule(const std::vector<std::string>& lines);

// The first rule whose range holds `minuteOfDay` (0 to 1439), else null.
const ScheduleRule* MatchSchedule(const Schedule& schedule, int32_t minuteOfDay);

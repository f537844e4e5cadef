/*
 * Turns schedule text into rules and picks the rule for a given minute of the day. Text is split
 * into lines, each line is parsed into a rule or a refusal with its reason, and the lookup walks
 * the rules in the order they were written. Refusals are collected beside the good rules, so one
 * bad line does not stop the others.
 */
#include "engine/shell/schedule.h"

namespace {

std::string Trim(const std::string& s) {
  const size_t begin = s.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return {};
  const size_t end = s.find_last_not_of(" \t\r\n");
  return s.substr(begin, end - begin + 1);
}

// "HH:MM" with one or two hour digits, 00:00 to 23:59; false otherwise.
[[nodiscard]] bool ParseClock(const std::string& text, int32_t& minute) {
  const size_t colon = text.find(':');
  // The colon's place fixes the length, so exactly two minute digits follow it: "7:05" has it at 1
  // and size 4.
  if (colon == std::string::npos || colon < 1 || colon > 2 || text.size() != colon + 3)
    return false;
  // Checking the digits first means std::stoi below cannot throw or accept a sign or a space.
  for (size_t i = 0; i < text.size(); ++i)
    if (i != colon && (text[i] < '0' || text[i] > '9')) return false;
  const int32_t hours = std::stoi(text.substr(0, colon));
  const int32_t minutes = std::stoi(text.substr(colon + 1));
  if (hours > 23 || minutes > 59) return false;
  minute = hours * 60 + minutes;
  return true;
}

// The reason `line` is refused, or empty with `rule` filled in.
std::string ParseRule(const std::string& line, ScheduleRule& rule) {
  // Splitting at the first '=' lets the path contain further ones.
  const size_t equals = line.find('=');
  if (equals == std::string::npos) return "no '=' between the times and the movie";
  const std::string times = Trim(line.substr(0, equals));
  const size_t dash = times.find('-');
  if (dash == std::string::npos) return "the times are not written FROM-TO, such as 22:00-07:00";
  if (!ParseClock(Trim(times.substr(0, dash)), rule.fromMinute) ||
      !ParseClock(Trim(times.substr(dash + 1)), rule.toMinute))
    return "a time is not HH:MM from 00:00 to 23:59";
  std::string rest = Trim(line.substr(equals + 1));
  rule.quiet = false;
  // Options follow the last comma; a comma inside the path stays in it.
  const size_t comma = rest.rfind(',');
  if (comma != std::string::npos) {
    const std::string option = Trim(rest.substr(comma + 1));
    if (option != "quiet")
      return std::string("unknown option '").append(option).append("' (only quiet is known)");
    rule.quiet = true;
    rest = Trim(rest.substr(0, comma));
  }
  if (rest.empty()) return "no movie named";
  rule.path = rest;
  return {};
}

}  // namespace

std::vector<std::string> ScheduleLinesOfText(const std::string& text) {
  std::vector<std::string> lines;
  size_t begin = 0;
  // `<=` is safe because substr at the very end yields an empty string; begin then becomes size +
  // 1 and the loop ends.
  while (begin <= text.size()) {
    size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(begin, end - begin);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!Trim(line).empty()) lines.push_back(line);
    begin = end + 1;
  }
  return lines;
}

Schedule ParseSchedule(const std::vector<std::string>& lines) {
  Schedule schedule;
  for (const std::string& raw : lines) {
    const std::string line = Trim(raw);
    if (line.empty()) continue;
    // A fresh rule for each line, since ParseRule may have filled part of it before refusing.
    ScheduleRule rule;
    const std::string why = ParseRule(line, rule);
    if (why.empty()) {
      schedule.rules.push_back(rule);
    } else {
      schedule.problems.push_back(std::string(line).append(": ").append(why));
    }
  }
  return schedule;
}

// The pointer returned points into `schedule.rules`, so it holds only while that vector lives
// unchanged.
const ScheduleRule* MatchSchedule(const Schedule& schedule, int32_t minuteOfDay) {
  for (const ScheduleRule& rule : schedule.rules) {
    const int32_t from = rule.fromMinute, to = rule.toMinute;
    const bool inside = from == to  ? true
                        : from < to ? minuteOfDay >= from && minuteOfDay < to
                                    : minuteOfDay >= from || minuteOfDay < to;
    if (inside) return &rule;
  }
  return nullptr;
}

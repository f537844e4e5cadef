// Time-of-day rules: ranges that wrap past midnight, their edges, the first
// match winning, and bad lines refused with their reason.
#include "engine/shell/schedule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Minutes since midnight, the unit MatchSchedule takes: At(17, 30) is 1050, and a day runs from 0
// to 1439.
constexpr int32_t At(int32_t hours, int32_t minutes) { return hours * 60 + minutes; }

TEST(ScheduleTest, FirstMatchingRuleWins) {
  // The list order is part of the test. Equal ends cover the whole day, so that rule has to come
  // last or it would hide the others. Stray spaces are trimmed, and a blank line gives neither a
  // rule nor a problem.
  const Schedule schedule = ParseSchedule({
      "22:00-07:00 = /night, quiet",
      "  9:00-17:30=/work/calm.apj  ",
      "",
      "12:00-13:00 = /lunch",  // inside the working hours: never reached
      "17:30-17:30 = /all day, quiet",
  });
  ASSERT_TRUE(schedule.problems.empty()) << schedule.problems.front();
  struct Case {
    int32_t minute;
    const char* path;  // null: no rule
    bool quiet;
  } cases[] = {
      {At(22, 0), "/night", true},
      {At(23, 59), "/night", true},
      {At(0, 0), "/night", true},
      {At(6, 59), "/night", true},
      {At(7, 0), "/all day", true},
      {At(9, 0), "/work/calm.apj", false},
      {At(12, 30), "/work/calm.apj", false},
      {At(17, 29), "/work/calm.apj", false},
      {At(17, 30), "/all day", true},
      {At(21, 59), "/all day", true},
  };
  // FROM belongs to its range and TO does not: 17:29 (1049) is still work, 17:30 (1050) falls
  // through to the whole-day rule.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.minute);
    const ScheduleRule* rule = MatchSchedule(schedule, c.minute);
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(rule->path, c.path);
    EXPECT_EQ(rule->quiet, c.quiet);
  }
  // Without the whole-day rule the gaps match nothing.
  const Schedule gaps = ParseSchedule({"22:00-07:00 = /night", "09:00-17:30 = /work"});
  // Both ends of both gaps: 420 and 1050 are the TO minutes themselves, 539 and 1319 the last
  // minutes before the next FROM.
  for (const int32_t minute : {At(7, 0), At(8, 59), At(17, 30), At(21, 59)})
    EXPECT_EQ(MatchSchedule(gaps, minute), nullptr) << minute;
  EXPECT_EQ(MatchSchedule(ParseSchedule({}), At(12, 0)), nullptr);
}

TEST(ScheduleTest, BadLinesAreNamedAndSkipped) {
  struct Case {
    const char* line;
    const char* reason;
  } cases[] = {
      {"22:00-07:00 /night", "no '='"},
      {"22:00 = /night", "FROM-TO"},
      {"24:00-07:00 = /night", "HH:MM"},
      {"22:60-07:00 = /night", "HH:MM"},
      {"22:00-7 = /night", "HH:MM"},
      {"ab:cd-07:00 = /night", "HH:MM"},
      {"22:00-07:00 =", "no movie"},
      {"22:00-07:00 = , quiet", "no movie"},
      {"22:00-07:00 = /night, loud", "unknown option 'loud'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const Schedule schedule = ParseSchedule({c.line, "00:00-00:00 = /fallback"});
    ASSERT_EQ(schedule.problems.size(), 1u);
    // Searching backwards from position 0 can only match at the start, so this is a prefix check:
    // a problem quotes its line unchanged, then a colon and the reason.
    EXPECT_EQ(schedule.problems[0].rfind(std::string(c.line) + ": ", 0), 0u)
        << schedule.problems[0];
    EXPECT_NE(schedule.problems[0].find(c.reason), std::string::npos) << schedule.problems[0];
    // The good line after it still counts.
    ASSERT_EQ(schedule.rules.size(), 1u);
    EXPECT_EQ(schedule.rules[0].path, "/fallback");
  }
}

}  // namespace

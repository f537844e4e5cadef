// The session's clock: the quiet time falls due once, each cycle after its
// minutes from the pass that reported the last one, and 0 is never.
#include "engine/shell/session_clock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int64_t kMinute = 60000;

TEST(SessionClockTest, QuietOnceAndCyclesFromTheLastReport) {
  struct Step {
    int64_t at;
    bool quieten;
    bool nextMovie;
  };
  struct Case {
    int32_t cycle, quiet;
    std::vector<Step> steps;
  } cases[] = {
      {0, 0, {{0, false, false}, {1000 * kMinute, false, false}}},
      {2,
       3,
       {{0, false, false},
        {2 * kMinute - 1, false, false},
        {2 * kMinute, false, true},
        {3 * kMinute, true, false},
        {4 * kMinute - 1, false, false},
        {4 * kMinute, false, true},
        // A late pass: one movie, the next period counted from it.
        {9 * kMinute, false, true},
        {11 * kMinute - 1, false, false},
        {11 * kMinute, false, true}}},
      {0,
       1,
       {{kMinute - 1, false, false}, {5 * kMinute, true, false}, {9 * kMinute, false, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("cycle " + std::to_string(c.cycle) + ", quiet " + std::to_string(c.quiet));
    // Any origin: the clock counts from its start.
    const int64_t start = 123456789;
    SessionClock clock(c.cycle, c.quiet, start);
    for (const Step& step : c.steps) {
      SCOPED_TRACE(step.at);
      const SessionClock::Due due = clock.At(start + step.at);
      EXPECT_EQ(due.quieten, step.quieten);
      EXPECT_EQ(due.nextMovie, step.nextMovie);
    }
  }
}

}  // namespace

#include "engine/shell/frame_pacer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Idle passes that come back at once are spaced one period apart; the waits
// make up whatever the frame itself did not take.
TEST(FramePacerTest, KeepsToTheRateOnAFastMachine) {
  FramePacer pacer;  // 60 a second: 16666 us
  ASSERT_EQ(pacer.Rate(), 60);
  int64_t now = 1000;
  EXPECT_EQ(pacer.WaitBeforeFrame(now), 0);
  for (int frame = 1; frame <= 120; ++frame) {
    now += 2000;  // each frame takes 2 ms
    const int64_t wait = pacer.WaitBeforeFrame(now);
    EXPECT_EQ(wait, 16666 - 2000) << frame;
    now += wait;
  }
  EXPECT_EQ(now, 1000 + 120 * 16666);
}

TEST(FramePacerTest, ZeroMeansNoLimitAndOtherRatesTheirPeriod) {
  FramePacer off(0);
  for (int64_t t = 0; t < 10; ++t) EXPECT_EQ(off.WaitBeforeFrame(t), 0);
  FramePacer ten(10);
  EXPECT_EQ(ten.WaitBeforeFrame(0), 0);
  EXPECT_EQ(ten.WaitBeforeFrame(0), 100000);
}

TEST(FramePacerTest, AStallStartsTheScheduleAfresh) {
  FramePacer pacer(50);  // 20000 us
  EXPECT_EQ(pacer.WaitBeforeFrame(0), 0);
  EXPECT_EQ(pacer.WaitBeforeFrame(5000), 15000);
  // Half a second lost (a slow load of a page, a debugger): no burst of
  // frames afterwards.
  EXPECT_EQ(pacer.WaitBeforeFrame(520000), 0);
  EXPECT_EQ(pacer.WaitBeforeFrame(521000), 19000);
}

// XScreenSaver's --delay gives the period itself, in microseconds.
TEST(FramePacerTest, PeriodInMicrosecondsAsDelayGivesIt) {
  FramePacer pacer;
  pacer.SetPeriodMicros(33333);
  EXPECT_EQ(pacer.PeriodMicros(), 33333);
  EXPECT_EQ(pacer.Rate(), 30);
  EXPECT_EQ(pacer.WaitBeforeFrame(0), 0);
  EXPECT_EQ(pacer.WaitBeforeFrame(3000), 30333);
  pacer.SetPeriodMicros(0);
  EXPECT_EQ(pacer.Rate(), 0);
  EXPECT_EQ(pacer.WaitBeforeFrame(3000), 0);
  EXPECT_EQ(pacer.WaitBeforeFrame(3001), 0);
}

// The saver's --delay 0 is one frame each refresh of the display, never an
// unpaced loop; any other delay is the period itself whatever the display.
TEST(FramePacerTest, SaverDelayZeroIsTheDisplaysRefreshPeriod) {
  struct Case {
    int64_t delay;
    int32_t refreshHz;
    int64_t period;
  };
  const Case cases[] = {
      {0, 60, 16667}, {0, 144, 6944},      {0, 75, 13333}, {0, 0, 16667},  // 0: not known
      {0, -1, 16667}, {33333, 144, 33333}, {1, 60, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.delay) + " at " + std::to_string(c.refreshHz) + " Hz");
    EXPECT_EQ(SaverFramePeriodMicros(c.delay, c.refreshHz), c.period);
    // Paced by it, frames that take no time come one period apart.
    FramePacer pacer;
    pacer.SetPeriodMicros(SaverFramePeriodMicros(c.delay, c.refreshHz));
    EXPECT_EQ(pacer.WaitBeforeFrame(0), 0);
    EXPECT_EQ(pacer.WaitBeforeFrame(0), c.period);
  }
}

}  // namespace

// The pace on battery: the lower of the two rates, or the blank screen, and
// the normal pace again on mains power.
#include "engine/shell/battery_pacing.h"

#include <gtest/gtest.h>

namespace {

TEST(BatteryPacingTest, LowerRateOnBatteryBlankAtZeroNormalOnMains) {
  struct Case {
    int64_t normal;
    int32_t batteryFps;
    PowerSource power;
    PowerPace expected;
  };
  const Case cases[] = {
      {16667, 30, PowerSource::Mains, {false, 16667}},
      {16667, 30, PowerSource::Battery, {false, 33333}},
      {16667, 25, PowerSource::Battery, {false, 40000}},
      // A show slower than the battery's rate keeps its own.
      {100000, 30, PowerSource::Battery, {false, 100000}},
      // No limit (--delay 0 with no refresh known) gets the battery's.
      {0, 30, PowerSource::Battery, {false, 33333}},
      {0, 30, PowerSource::Mains, {false, 0}},
      {16667, 0, PowerSource::Battery, {true, 16667}},
      {16667, -4, PowerSource::Battery, {true, 16667}},
      {16667, 0, PowerSource::Mains, {false, 16667}},
      {1000, 5000, PowerSource::Battery, {false, 1000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.normal) + " at " + std::to_string(c.batteryFps) +
                 (c.power == PowerSource::Battery ? " on battery" : " on mains"));
    const PowerPace pace = PaceOnPower(c.normal, c.batteryFps, c.power);
    EXPECT_EQ(pace.blank, c.expected.blank);
    EXPECT_EQ(pace.periodMicros, c.expected.periodMicros);
  }
}

TEST(BatteryPacingTest, PowerIsReadEveryTwoSeconds) {
  PowerPollClock clock;
  EXPECT_TRUE(clock.Due(5000000));
  EXPECT_FALSE(clock.Due(5000001));
  EXPECT_FALSE(clock.Due(6999999));
  EXPECT_TRUE(clock.Due(7000000));
  EXPECT_FALSE(clock.Due(7100000));
  EXPECT_TRUE(clock.Due(100));  // a clock that went back
}

}  // namespace

// The --fps meter and where its label goes.
#include "engine/shell/frame_rate_meter.h"

#include <gtest/gtest.h>

namespace {

// Frames counted against the caller's clock; the rate is renewed once half a
// second has passed, from the frames of that interval alone (before that,
// from the frames so far).
TEST(FrameRateMeterTest, RateOfEachHalfSecond) {
  FrameRateMeter meter;
  EXPECT_FALSE(meter.Frame(1000));  // the first frame starts the count
  EXPECT_EQ(meter.Rate(), 0);
  int64_t now = 1000;
  int renewals = 0;
  for (int frame = 1; frame <= 32; ++frame) {
    now += frame <= 3 ? 10000 : 16667;
    renewals += meter.Frame(now);
    if (frame == 3) {
      EXPECT_NEAR(meter.Rate(), 100.0, 0.01);
    }
  }
  EXPECT_EQ(renewals, 1);
  EXPECT_NEAR(meter.Rate(), 32 * 1e6 / (3 * 10000 + 29 * 16667), 0.01);
  // Slower frames: the next interval says so, the first one is forgotten.
  for (int frame = 1; frame <= 10; ++frame) {
    now += 50000;
    renewals += meter.Frame(now);
  }
  EXPECT_EQ(renewals, 2);
  EXPECT_NEAR(meter.Rate(), 20.0, 0.01);
}

TEST(FrameRateMeterTest, LabelSitsInTheBottomLeftCornerInsideTheScreen) {
  struct Case {
    int32_t screenW, screenH, w, h;
    Rect expected;
  };
  const Case cases[] = {
      {640, 480, 100, 18, Rect{4, 458, 104, 476}},
      {60, 10, 100, 18, Rect{0, 0, 60, 10}},  // a tiny window: clipped
      {102, 480, 100, 18, Rect{2, 458, 102, 476}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FrameRateLabelRect(c.screenW, c.screenH, c.w, c.h), c.expected) << c.screenW;
  }
  EXPECT_EQ(FrameRateLabelScale(1080), 2);
  EXPECT_EQ(FrameRateLabelScale(150), 1);
}

}  // namespace

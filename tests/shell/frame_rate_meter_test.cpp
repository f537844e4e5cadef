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

// The load is the processor time used per time passed over the same
// frames as the rate; without processor times it reads 0.
TEST(FrameRateMeterTest, LoadIsProcessorTimePerTimePassed) {
  FrameRateMeter meter;
  int64_t now = 0, cpu = 7000;
  meter.Frame(now, cpu);
  for (int frame = 1; frame <= 25; ++frame) {  // half a second
    now += 20000;
    cpu += 5000;  // a quarter of each frame spent working
    meter.Frame(now, cpu);
    if (frame == 10) {
      EXPECT_NEAR(meter.Load(), 0.25, 1e-9);
    }
  }
  EXPECT_NEAR(meter.Load(), 0.25, 1e-9);
  // A busier interval replaces it once completed, not before.
  for (int frame = 1; frame <= 25; ++frame) {
    now += 20000;
    cpu += 15000;
    meter.Frame(now, cpu);
    if (frame == 5) {
      EXPECT_NEAR(meter.Load(), 0.25, 1e-9);
    }
  }
  EXPECT_NEAR(meter.Load(), 0.75, 1e-9);
  FrameRateMeter unknown;
  for (int frame = 0; frame <= 30; ++frame) unknown.Frame(frame * 20000, -1);
  EXPECT_GT(unknown.Rate(), 0);
  EXPECT_EQ(unknown.Load(), 0);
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
  // The font grows with the show's scale: at 4K the label is as large for
  // the eye as at 1080 lines.
  struct ScaleCase {
    int32_t screenH, showScale, expected;
  };
  const ScaleCase scales[] = {{1080, 1, 2}, {150, 1, 1}, {400, 1, 2}, {2160, 2, 4},
                              {2160, 4, 8}, {600, 2, 2}, {1080, 0, 2}};
  for (const ScaleCase& c : scales) {
    EXPECT_EQ(FrameRateLabelScale(c.screenH, c.showScale), c.expected)
        << c.screenH << " at " << c.showScale;
  }
}

}  // namespace

/*
 * Checks how the whole-number show scale is chosen: parsing turns text into a ScaleChoice,
 * resolving turns that choice and a screen size into a factor, and the automatic path works from
 * the size and the desktop's own scale. The tests share no state.
 */
#include "engine/core/show_scale.h"

#include <gtest/gtest.h>

#include "status_assert.h"

namespace {

struct AutoCase {
  const char* label;
  int32_t width, height;
  // 0 stands for no desktop scale; the expected factors then follow the height in whole multiples
  // of 1080, so 2160 x 3840 gives 3 (3840 / 1080 = 3.55), not 2.
  double desktopScale;
  int32_t expected;
};

TEST(ShowScaleTest, AutoTable) {
  const AutoCase cases[] = {
      {"4K", 3840, 2160, 0, 2},
      {"1080p", 1920, 1080, 0, 1},
      {"laptop", 1366, 768, 0, 1},
      {"1440p", 2560, 1440, 0, 1},
      {"5K", 5120, 2880, 0, 2},
      {"8K", 7680, 4320, 0, 4},
      {"tall 4K portrait", 2160, 3840, 0, 3},
      {"the desktop's scale wins", 1920, 1080, 2, 2},
      {"fractional desktop scale rounds down", 3840, 2160, 1.5, 1},
      {"desktop scale below 1 is 1", 3840, 2160, 0.75, 1},
      {"huge desktop scale is capped", 7680, 4320, 40, kMaxShowScale},
      {"never a logical side under 1", 3, 4000, 6, 3},
      {"a 1x1 screen", 1, 1, 0, 1},
      {"no size known", 0, 0, 0, 1},
  };
  for (const AutoCase& c : cases) {
    SCOPED_TRACE(c.label);
    const int32_t factor = AutoShowScale(c.width, c.height, c.desktopScale);
    EXPECT_EQ(factor, c.expected);
    // The row without a size has no logical side to measure, only its factor of 1.
    if (c.width > 0 && c.height > 0) {
      EXPECT_GE(LogicalSide(c.width, factor), 1);
      EXPECT_GE(LogicalSide(c.height, factor), 1);
    }
  }
}

TEST(ShowScaleTest, ParsesFactorsAndAuto) {
  const struct {
    const char* text;
    ScaleChoice expected;
  } cases[] = {
      {"1", {false, 1}},   {"2", {false, 2}},   {"8", {false, 8}},
      {"auto", {true, 1}}, {"AUTO", {true, 1}}, {"03", {false, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // No row expects 5, so a parse that succeeds without writing its result fails here.
    ScaleChoice choice{false, 5};
    ASSERT_TRUE(Succeeded(ParseShowScale(c.text, choice)));
    EXPECT_EQ(choice, c.expected);
  }
}

TEST(ShowScaleTest, RefusesAnythingElse) {
  for (const char* text :
       {"0", "9", "10", "-1", "+2", "2.5", "2x", "", " 2", "automatic", "999999999999"}) {
    SCOPED_TRACE(text);
    ScaleChoice choice{false, 3};
    const Status parsed = ParseShowScale(text, choice);
    EXPECT_FALSE(parsed.Ok());
    EXPECT_NE(parsed.Message().find("1 to 8 or auto"), std::string::npos) << parsed.Message();
    EXPECT_EQ(choice, (ScaleChoice{false, 3}));  // left as it was
  }
}

TEST(ShowScaleTest, FixedFactorsFitTheScreen) {
  EXPECT_EQ(ResolveShowScale({false, 3}, 3840, 2160, 0), 3);
  EXPECT_EQ(ResolveShowScale({false, 1}, 3840, 2160, 2), 1);  // the desktop's scale only for auto
  // The shorter side caps a fixed factor too: 8 on a side of 4 pixels becomes 4, leaving one
  // logical pixel.
  EXPECT_EQ(ResolveShowScale({false, 8}, 640, 4, 0), 4);
  EXPECT_EQ(ResolveShowScale({true, 1}, 3840, 2160, 0), 2);
  EXPECT_EQ(ResolveShowScale({true, 1}, 3840, 2160, 3), 3);
}

}  // namespace

// The label font: sizes, dots where the glyph has them, blanks for the rest.
#include "engine/imaging/text_label.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

TEST(TextLabelTest, GlyphsAreDrawnDotByDotAtTheScale) {
  // "1" at scale 1: a 5 x 7 glyph in a one-dot margin.
  const TextLabel one = RenderTextLabel("1", 1);
  ASSERT_EQ(one.width, 7);
  ASSERT_EQ(one.height, 9);
  const char* rows[] = {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."};
  for (int32_t y = 0; y < 7; ++y) {
    for (int32_t x = 0; x < 5; ++x) {
      EXPECT_EQ(one.At(1 + x, 1 + y), rows[y][x] == '#' ? kLabelInk : kLabelPaper) << x << "," << y;
    }
  }
  for (int32_t x = 0; x < one.width; ++x) EXPECT_EQ(one.At(x, 0), kLabelPaper);

  // At scale 3 every dot is a 3 x 3 square; letters are a dot apart.
  const TextLabel wide = RenderTextLabel("11", 3);
  EXPECT_EQ(wide.width, (2 * 6 - 1 + 2) * 3);
  EXPECT_EQ(wide.height, 9 * 3);
  EXPECT_EQ(wide.At(3 + 2 * 3 + 1, 3 + 1), kLabelInk);
  EXPECT_EQ(wide.At((1 + 6 + 2) * 3 + 2, 3 + 2), kLabelInk);  // the second "1"
}

// The --fps label's two lines: each line starts at the left margin, the
// second two dots below the first, the box as wide as the longer line.
TEST(TextLabelTest, LinesStandTwoDotsApartInABoxAsWideAsTheLongest) {
  const TextLabel two = RenderTextLabel("1\n%1", 2);
  EXPECT_EQ(two.width, (2 * 6 - 1 + 2) * 2);
  EXPECT_EQ(two.height, (7 + 2 + 7 + 2) * 2);
  const TextLabel one = RenderTextLabel("1", 2);
  const TextLabel percent = RenderTextLabel("%", 2);
  // Line 1 is the lone "1"; line 2 is "%" then "1", 9 dots lower.
  for (int32_t y = 0; y < 9 * 2; ++y) {
    for (int32_t x = 0; x < one.width; ++x) {
      SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
      EXPECT_EQ(two.At(x, y), one.At(x, y));
      EXPECT_EQ(two.At(x, y + 9 * 2), percent.At(x, y));
    }
  }
  EXPECT_EQ(two.At(6 * 2 + 2 * 2 + 1, 1 * 2), kLabelPaper);  // nothing right of line 1
  const char* rows[] = {"##...", "##..#", "...#.", "..#..", ".#...", "#..##", "...##"};
  for (int32_t y = 0; y < 7; ++y) {
    for (int32_t x = 0; x < 5; ++x) {
      EXPECT_EQ(percent.At((1 + x) * 2 + 1, (1 + y) * 2),
                rows[y][x] == '#' ? kLabelInk : kLabelPaper)
          << x << "," << y;
    }
  }
}

TEST(TextLabelTest, UnknownCharactersAreBlankAndRatesHaveOneDecimal) {
  const TextLabel unknown = RenderTextLabel("?#", 2);
  for (uint32_t pixel : unknown.pixels) ASSERT_EQ(pixel, kLabelPaper);
  EXPECT_EQ(FrameRateText(59.94), "59.9 fps");
  EXPECT_EQ(FrameRateText(0), "0.0 fps");
  EXPECT_EQ(FrameRateText(-3), "0.0 fps");
  EXPECT_EQ(FrameRateText(1e12), "99999.0 fps");
  EXPECT_EQ(LoadText(0.125), "load: 12.5%");
  EXPECT_EQ(LoadText(1.5), "load: 150.0%");  // two threads at work
  EXPECT_EQ(LoadText(-0.2), "load: 0.0%");
  EXPECT_EQ(LoadText(std::numeric_limits<double>::quiet_NaN()), "load: 0.0%");
  EXPECT_EQ(LoadText(1e9), "load: 9999.0%");
}

}  // namespace

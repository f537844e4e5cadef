// The label font: sizes, dots where the glyph has them, blanks for the rest.
#include "engine/imaging/text_label.h"

#include <gtest/gtest.h>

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

TEST(TextLabelTest, UnknownCharactersAreBlankAndRatesHaveOneDecimal) {
  const TextLabel unknown = RenderTextLabel("?#", 2);
  for (uint32_t pixel : unknown.pixels) ASSERT_EQ(pixel, kLabelPaper);
  EXPECT_EQ(FrameRateText(59.94), "59.9 fps");
  EXPECT_EQ(FrameRateText(0), "0.0 fps");
  EXPECT_EQ(FrameRateText(-3), "0.0 fps");
  EXPECT_EQ(FrameRateText(1e12), "99999.0 fps");
}

}  // namespace

#include "engine/imaging/picture_fit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/imaging/omnipalette.h"

namespace {

// Sizes worked out by hand, the rounding of the odd ones included.
TEST(UniformFitSize, ScalesEvenlyAndTruncates) {
  struct Case {
    int32_t w, h, displayW, displayH;
    BackdropFit fit;
    int32_t expectW, expectH;
  };
  const Case cases[] = {
      {640, 480, 1920, 1080, BackdropFit::Fill, 1920, 1440},
      {640, 480, 1920, 1080, BackdropFit::Fit, 1440, 1080},
      {1920, 1080, 1024, 768, BackdropFit::Fill, 1365, 768},  // 1365.33
      {1920, 1080, 1024, 768, BackdropFit::Fit, 1024, 576},   // exact, not a hair short
      {1024, 768, 1366, 768, BackdropFit::Fill, 1366, 1024},  // 1024.5
      {1024, 768, 1366, 768, BackdropFit::Fit, 1024, 768},
      {800, 600, 1024, 768, BackdropFit::Fill, 1024, 768},  // the same proportions
      {800, 600, 1024, 768, BackdropFit::Fit, 1024, 768},
      {1, 1000, 100, 100, BackdropFit::Fit, 1, 100},  // 0.1 wide: kept 1
      {1, 1000, 100, 100, BackdropFit::Fill, 100, 100000},
      {640, 480, 1920, 1080, BackdropFit::Stretch, 1920, 1080},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " " << BackdropFitName(c.fit) << " "
                                    << c.displayW << "x" << c.displayH);
    const FitSize size = UniformFitSize(c.w, c.h, c.displayW, c.displayH, c.fit);
    EXPECT_EQ(size.width, c.expectW);
    EXPECT_EQ(size.height, c.expectH);
  }
}

// Makes `image` the picture whose pixel (x, y) has the value rows[y][x] in
// every byte (8 bits: on the Omnipalette).
void Picture(Image& image, int32_t depth, const std::vector<std::vector<uint8_t>>& rows) {
  EXPECT_TRUE(image.Create(depth, int32_t(rows[0].size()), int32_t(rows.size())));
  if (depth == 8) std::memcpy(image.pixels.Colours(), OmnipaletteTable(), kOmnipaletteBytes);
  for (size_t y = 0; y < rows.size(); ++y)
    for (size_t x = 0; x < rows[y].size(); ++x)
      std::memset(image.PixelAt(int32_t(x), int32_t(y)), rows[y][x], size_t(depth / 8));
}

// A 4 x 2 picture fitted into 8 x 8 is drawn 8 x 4 on rows 2 to 5; the bar
// above takes the colour of three quarters of the top row, the bar below,
// whose row is half one colour and half another, is black.
TEST(FitPicture, BarsTakeTheEdgesMajorityColourElseBlack) {
  for (int32_t depth : {24, 8}) {
    SCOPED_TRACE(depth);
    Image image;
    Picture(image, depth, {{40, 40, 90, 40}, {65, 116, 65, 116}});
    ASSERT_TRUE(FitPicture(image, 8, 8, PictureFit{BackdropFit::Fit}));
    ASSERT_EQ(image.Width(), 8);
    ASSERT_EQ(image.Height(), 8);
    const uint8_t black = depth == 8 ? uint8_t(image.NearestColour(0)) : 0;
    const std::vector<uint8_t> expected[8] = {
        {40, 40, 40, 40, 40, 40, 40, 40},     {40, 40, 40, 40, 40, 40, 40, 40},
        {40, 40, 40, 40, 90, 90, 40, 40},     {40, 40, 40, 40, 90, 90, 40, 40},
        {65, 65, 116, 116, 65, 65, 116, 116}, {65, 65, 116, 116, 65, 65, 116, 116},
        std::vector<uint8_t>(8, black),       std::vector<uint8_t>(8, black),
    };
    for (int32_t y = 0; y < 8; ++y)
      for (int32_t x = 0; x < 8; ++x)
        EXPECT_EQ(*image.PixelAt(x, y), expected[y][x]) << x << ", " << y;
  }
}

// Fill of a 6 x 2 picture into 4 x 2 keeps its middle four columns; a
// picture's own proportions can be given apart from its present size.
TEST(FitPicture, FillCropsEvenlyInTheProportionsGiven) {
  Image image;
  Picture(image, 24, {{1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}});
  ASSERT_TRUE(FitPicture(image, 4, 2, PictureFit{BackdropFit::Fill}));
  ASSERT_EQ(image.Width(), 4);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(*image.PixelAt(x, y), x + 2) << x << ", " << y;

  // Read as 2 x 2 (since made 6 x 2): square, so filling 4 x 2 takes the
  // middle half of its rows.
  Image rows;
  Picture(rows, 24,
          {{1, 1, 1, 1, 1, 1}, {2, 2, 2, 2, 2, 2}, {3, 3, 3, 3, 3, 3}, {4, 4, 4, 4, 4, 4}});
  ASSERT_TRUE(FitPicture(rows, 4, 2, PictureFit{BackdropFit::Fill, 2, 2}));
  ASSERT_EQ(rows.Height(), 2);
  EXPECT_EQ(*rows.PixelAt(0, 0), 2);
  EXPECT_EQ(*rows.PixelAt(0, 1), 3);
}

// A fit whose scaled picture would pass the bounds is refused, the picture
// left as it was.
TEST(FitPicture, BeyondTheBoundsIsRefusedAndLeavesThePicture) {
  Image image;
  ASSERT_TRUE(image.Create(24, 1, 1000));
  EXPECT_FALSE(FitPicture(image, 100, 100, PictureFit{BackdropFit::Fill}));
  EXPECT_EQ(image.Width(), 1);
  EXPECT_EQ(image.Height(), 1000);
}

TEST(BackdropFitNames, ParsedInAnyCaseAndRefusedWithTheChoices) {
  for (BackdropFit fit : {BackdropFit::Stretch, BackdropFit::Fill, BackdropFit::Fit}) {
    BackdropFit parsed = fit == BackdropFit::Fit ? BackdropFit::Stretch : BackdropFit::Fit;
    ASSERT_TRUE(ParseBackdropFit(BackdropFitName(fit), parsed).Ok());
    EXPECT_EQ(parsed, fit);
  }
  BackdropFit parsed = BackdropFit::Stretch;
  ASSERT_TRUE(ParseBackdropFit("FiLL", parsed).Ok());
  EXPECT_EQ(parsed, BackdropFit::Fill);
  for (const char* bad : {"zoom", "", "fill "}) {
    const Status refused = ParseBackdropFit(bad, parsed);
    EXPECT_FALSE(refused.Ok()) << bad;
    EXPECT_NE(refused.Message().find("stretch, fill or fit"), std::string::npos);
    EXPECT_EQ(parsed, BackdropFit::Fill);
  }
}

}  // namespace

// The starfield painted straight onto the headless screen. A 600 x 800
// screen puts the centre at (300, 400) and the corner 500 pixels away, so a
// star 150 pixels below the centre has ratio 0.3, one 300 below 0.6.
#include "engine/imaging/starfield.h"

#include <cstdlib>

#include "display_fixture.h"
#include "engine/core/random.h"

namespace {

class Starfield : public DisplayFixture {
 protected:
  void StartScreen(int32_t bits) {
    Start(600, 800, bits, false);
    ASSERT_EQ(display->SetBackdrop(nullptr, kBlack), 1);
    stars.Init(600, 800, 1);
  }
  // The star's square of `size` at (x, y) is `colour`, the pixels right of
  // and below it are not.
  void ExpectSquare(int32_t x, int32_t y, int32_t size, uint32_t colour) {
    for (int32_t j = 0; j < size; ++j)
      for (int32_t i = 0; i < size; ++i) EXPECT_EQ(ScreenPixel(x + i, y + j), colour);
    EXPECT_EQ(ScreenPixel(x + size, y), kBlack);
    EXPECT_EQ(ScreenPixel(x, y + size), kBlack);
  }
  // The stars draw from the generator of this test's process values.
  StarfieldEffect stars{process.random};
};

TEST_F(Starfield, InitPlacesEveryStarNearTheMiddle) {
  StartScreen(32);
  process.random.Seed(1);
  stars.Init(600, 800, 100);
  ASSERT_EQ(stars.starCount, 100);
  ASSERT_EQ(stars.stars.size(), 100u);
  for (const Star& star : stars.stars) {
    EXPECT_EQ(star.size, 1);
    EXPECT_LE(std::abs(star.x - 300), 15 + 150);
    EXPECT_LE(std::abs(star.y - 400), 15 + 200);
    EXPECT_LT(star.speed, 50);
  }
}

TEST_F(Starfield, CentreStarIsSmallAndDarkGrey) {
  StartScreen(32);
  stars.stars[0] = Star{300, 400, 1, 0, 0};
  ASSERT_TRUE(stars.Step(*display));
  EXPECT_EQ(stars.stars[0].size, 1);
  ExpectSquare(300, 400, 1, Rgb(51, 51, 51));
}

TEST_F(Starfield, PalettisedScreenShowsTheNearestOmnipaletteColour) {
  StartScreen(8);
  stars.stars[0] = Star{300, 400, 1, 0, 0};
  ASSERT_TRUE(stars.Step(*display));
  // Grey 51 lies nearest to entry 14, grey 56.
  ExpectSquare(300, 400, 1, Rgb(56, 56, 56));
  EXPECT_TRUE(presenter->paletteRealised);
}

TEST_F(Starfield, SpeedGrowsByATenthFromAtLeast33) {
  StartScreen(32);
  stars.stars[0] = Star{300, 400, 1, 0, 10};
  ASSERT_TRUE(stars.Step(*display));
  EXPECT_DOUBLE_EQ(stars.stars[0].x, 300 + 10.0 / 32);
  EXPECT_DOUBLE_EQ(stars.stars[0].speed, 33);
  ASSERT_TRUE(stars.Step(*display));
  EXPECT_DOUBLE_EQ(stars.stars[0].x, 300 + 10.0 / 32 + 33.0 / 32);
  EXPECT_NEAR(stars.stars[0].speed, 36.3, 1e-9);
}

TEST_F(Starfield, SizeAndColourByRatio) {
  struct Case {
    double y;
    int32_t size;
    uint32_t colour;
  };
  // Ratio 0.3: 2 x 2, grey 153; ratio 0.6: 3 x 3, white.
  for (const Case& c : {Case{550, 2, Rgb(153, 153, 153)}, Case{700, 3, kWhite}}) {
    SCOPED_TRACE(c.y);
    StartScreen(32);
    stars.stars[0] = Star{300, c.y, 1, 0, 0};
    ASSERT_TRUE(stars.Step(*display));
    EXPECT_EQ(stars.stars[0].size, c.size);
    ExpectSquare(300, int32_t(c.y), c.size, c.colour);
    display.reset();
  }
}

TEST_F(Starfield, StarLeavingTheScreenStartsAgainNearTheMiddle) {
  StartScreen(32);
  // At the left edge, 300 pixels from the centre: ratio 0.6. It moves 0.6
  // pixel left, to x = -0.5.
  stars.stars[0] = Star{0.1, 400, 1, 180, 19.2};
  presenter->SetPixel(0, 400, kRed);
  ASSERT_TRUE(stars.Step(*display));
  const Star& star = stars.stars[0];
  EXPECT_EQ(star.size, 1);
  EXPECT_LE(std::abs(star.x - 300), 15 + 150);
  EXPECT_LE(std::abs(star.y - 400), 15 + 200);
  EXPECT_LT(star.speed, 100);
  EXPECT_EQ(ScreenPixel(0, 400), kBlack);  // erased at its old place
  // Drawn at once at its new place, in the colour of its last ratio.
  EXPECT_EQ(ScreenPixel(int32_t(star.x), int32_t(star.y)), kWhite);
}

TEST_F(Starfield, StarsAreErasedBeforeTheyMove) {
  StartScreen(32);
  stars.stars[0] = Star{300, 700, 3, 0, 64};  // moves 2 pixels right
  for (int32_t y = 700; y < 703; ++y)
    for (int32_t x = 300; x < 303; ++x) presenter->SetPixel(x, y, kRed);
  ASSERT_TRUE(stars.Step(*display));
  for (int32_t x = 300; x < 302; ++x) EXPECT_EQ(ScreenPixel(x, 700), kBlack);
  ExpectSquare(302, 700, 3, kWhite);
}

}  // namespace

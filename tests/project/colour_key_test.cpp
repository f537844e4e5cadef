/*
 * Runs ApplyColourKey over tiny in-memory pictures and compares every pixel of the 24-bit ones
 * with a hand-written result. Each case fills a Picture, sets the key fields on its image where
 * the case needs them, applies the key in place, then reads the pixels back and checks the row
 * padding. The second argument is 0 for plain keying and 1 for the near-white protection.
 */
#include <gtest/gtest.h>

#include <array>

#include "engine/imaging/image.h"
#include "engine/project/project_loader.h"

namespace {

using Pixel = std::array<uint8_t, 3>;  // blue, green, red

// A 3 x 2 picture (rows of 9 bytes padded to 12) whose padding is 255, so
// that a keying that strays into it shows.
struct Picture {
  Image image;
  explicit Picture(const std::array<Pixel, 6>& pixels) {
    // A constructor cannot use ASSERT_TRUE, which returns from the function, so a failed Create is
    // only recorded here.
    EXPECT_TRUE(image.Create(24, 3, 2));
    for (int32_t row = 0; row < 2; ++row) {
      uint8_t* p = image.pixels.Data() + size_t(row) * size_t(image.RowBytes());
      for (int32_t x = 0; x < 3; ++x) {
        const Pixel& px = pixels[size_t(row * 3 + x)];
        std::copy(px.begin(), px.end(), p + x * 3);
      }
      std::fill(p + 9, p + 12, uint8_t(255));
    }
  }
  // Pixels count row by row from the start of the buffer: i = 4 is row 1, column 1, at byte 12 + 3
  // = 15.
  Pixel At(int i) const {
    const uint8_t* p = image.pixels.Data() + size_t(i / 3) * 12 + size_t(i % 3) * 3;
    return {p[0], p[1], p[2]};
  }
  bool PaddingIntact() const {
    for (int row = 0; row < 2; ++row) {
      for (int b = 9; b < 12; ++b) {
        if (image.pixels.Data()[size_t(row * 12 + b)] != 255) return false;
      }
    }
    return true;
  }
};

constexpr Pixel kWhite = {255, 255, 255};

TEST(ApplyColourKeyTest, KeyToWhiteWithinInclusiveTolerance) {
  // A pixel is keyed only when all three channels lie within the tolerance. In the clamped case,
  // blue 2 with tolerance 10 accepts 0 to 12, so 12 is keyed and 13 is not; green 253 accepts 243
  // to 255.
  struct Case {
    const char* what;
    int32_t blue, green, red, tolerance;
    std::array<Pixel, 6> in;
    std::array<bool, 6> keyed;
  } cases[] = {
      {"exact colour only",
       10,
       20,
       30,
       0,
       {{{10, 20, 30}, {11, 20, 30}, {10, 21, 30}, {10, 20, 29}, {0, 0, 0}, {10, 20, 30}}},
       {true, false, false, false, false, true}},
      {"bounds inclusive on each side",
       100,
       100,
       100,
       5,
       {{{95, 105, 100},
         {94, 100, 100},
         {100, 106, 100},
         {105, 95, 105},
         {100, 100, 94},
         {99, 99, 99}}},
       {true, false, false, true, false, true}},
      {"clamped at 0 and 255",
       2,
       253,
       0,
       10,
       {{{0, 255, 0}, {12, 243, 10}, {13, 255, 0}, {0, 242, 0}, {0, 255, 11}, {5, 250, 5}}},
       {true, true, false, false, false, true}},
      {"negative tolerance keys nothing",
       10,
       20,
       30,
       -1,
       {{{10, 20, 30}, {10, 20, 30}, {9, 20, 30}, {11, 20, 30}, {10, 20, 30}, {0, 0, 0}}},
       {false, false, false, false, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Picture pic(c.in);
    pic.image.keyBlue = c.blue;
    pic.image.keyGreen = c.green;
    pic.image.keyRed = c.red;
    pic.image.keyTolerance = c.tolerance;
    ApplyColourKey(pic.image, 0);
    for (int i = 0; i < 6; ++i) {
      // Pixels that are not keyed must keep their exact input value.
      EXPECT_EQ(pic.At(i), c.keyed[size_t(i)] ? kWhite : c.in[size_t(i)]) << "pixel " << i;
    }
    EXPECT_TRUE(pic.PaddingIntact());
  }
}

TEST(ApplyColourKeyTest, ProtectWhiteTurnsNearWhiteGrey) {
  // Grey is expected only where every channel is at least 254, so a single 253 keeps the third
  // pixel as it is. The key fields stay at their defaults, which must leave black alone.
  Picture pic({{{255, 255, 255},
                {254, 254, 254},
                {254, 255, 253},
                {255, 254, 255},
                {253, 253, 253},
                {0, 0, 0}}});
  ApplyColourKey(pic.image, 1);
  const Pixel grey = {253, 253, 253};
  const std::array<Pixel, 6> expected = {grey, grey, Pixel{254, 255, 253},
                                         grey, grey, Pixel{0, 0, 0}};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(pic.At(i), expected[size_t(i)]) << "pixel " << i;
  EXPECT_TRUE(pic.PaddingIntact());
}

TEST(ApplyColourKeyTest, LeavesEightBitAndEmptyPicturesAlone) {
  Image empty;
  ApplyColourKey(empty, 0);
  EXPECT_TRUE(empty.Empty());
  Image indexed;
  EXPECT_TRUE(indexed.Create(8, 4, 1));
  // 254 in every byte would become 253 if these indices were taken for colour channels.
  std::fill(indexed.pixels.Data(), indexed.pixels.Data() + indexed.ImageBytes(), uint8_t(254));
  ApplyColourKey(indexed, 1);
  EXPECT_EQ(indexed.pixels.Data()[0], 254);
}

}  // namespace

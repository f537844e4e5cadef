#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/imaging/image.h"
#include "engine/imaging/omnipalette.h"

namespace {

struct Bgr {
  uint8_t b, g, r;
  bool operator==(const Bgr&) const = default;
};
constexpr Bgr kWhite{255, 255, 255};

// A 24-bit picture whose every pixel is `colour`.
void Make24(Image& image, int width, int height, Bgr colour) {
  EXPECT_TRUE(image.Create(24, width, height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) std::memcpy(image.PixelAt(x, y), &colour, 3);
}

// An 8-bit picture on the Omnipalette whose every pixel is `index`.
void Make8(Image& image, int width, int height, uint8_t index) {
  EXPECT_TRUE(image.Create(8, width, height));
  std::memcpy(image.pixels.Colours(), OmnipaletteTable(), kOmnipaletteBytes);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) *image.PixelAt(x, y) = index;
}

Bgr At(Image& image, int x, int y) {
  Bgr p;
  std::memcpy(&p, image.PixelAt(x, y), 3);
  return p;
}

// The picture as rows of characters: '.' for `background`, '#' otherwise.
std::string Picture(Image& image, Bgr background) {
  std::string s;
  for (int y = 0; y < image.Height(); ++y) {
    for (int x = 0; x < image.Width(); ++x) s += At(image, x, y) == background ? '.' : '#';
    s += '\n';
  }
  return s;
}

TEST(BlitTest, CopyFillsTheWholeDestinationAtBothDepths) {
  Image source24, dest24;
  Make24(source24, 5, 4, Bgr{1, 2, 3});
  Make24(dest24, 5, 4, Bgr{0, 0, 0});
  dest24.Blt(&source24, Rect{0, 0, 5, 4}, Point{0, 0}, BlitCode::Copy);
  EXPECT_EQ(Picture(dest24, Bgr{1, 2, 3}), ".....\n.....\n.....\n.....\n");

  Image source8, dest8;
  Make8(source8, 5, 4, 17);
  Make8(dest8, 5, 4, 0);
  dest8.Blt(&source8, Rect{0, 0, 5, 4}, Point{0, 0}, BlitCode::Copy);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(*dest8.PixelAt(x, y), 17) << x << "," << y;
}

TEST(BlitTest, ClippingKeepsTheSourceOriginAndNeverReadsOutside) {
  // Source columns/rows are numbered by colour: pixel (x, y) = (x, y, 9).
  Image source;
  EXPECT_TRUE(source.Create(24, 3, 3));
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x)
      std::memcpy(source.PixelAt(x, y), &(const Bgr&)Bgr{uint8_t(x), uint8_t(y), 9}, 3);
  struct Case {
    Rect rect;
    Point origin;
    const char* drawn;  // '#' where the destination changed
    Point probe;        // a drawn destination pixel ...
    Bgr expected;       // ... and the source pixel it got
  } cases[] = {
      // Negative corner: destination (0, 0) pairs with source (1, 1).
      {{-2, -1, 2, 2}, {1, 1}, "##..\n##..\n....\n....\n", {0, 0}, {1, 1, 9}},
      // Source runs off its right and bottom: only the 2 x 2 part is drawn.
      {{1, 1, 4, 4}, {1, 1}, "....\n.##.\n.##.\n....\n", {2, 2}, {2, 2, 9}},
      // Source starts left of and above its picture.
      {{0, 0, 3, 3}, {-1, -2}, "....\n....\n.##.\n....\n", {1, 2}, {0, 0, 9}},
      // Right and bottom beyond the destination.
      {{2, 2, 9, 9}, {0, 0}, "....\n....\n..##\n..##\n", {3, 3}, {1, 1, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drawn);
    Image dest;
    Make24(dest, 4, 4, Bgr{0, 0, 0});
    dest.Blt(&source, c.rect, c.origin, BlitCode::Copy);
    EXPECT_EQ(Picture(dest, Bgr{0, 0, 0}), c.drawn);
    EXPECT_EQ(At(dest, c.probe.x, c.probe.y), c.expected);
  }
}

TEST(BlitTest, KeyedCopySkipsOnlyTheTransparentValue) {
  Image source24, dest24;
  Make24(source24, 2, 1, kWhite);
  std::memcpy(source24.PixelAt(1, 0), &(const Bgr&)Bgr{255, 255, 254}, 3);
  Make24(dest24, 2, 1, Bgr{5, 5, 5});
  dest24.Blt(&source24, Rect{0, 0, 2, 1}, Point{0, 0}, BlitCode::Keyed);
  EXPECT_EQ(At(dest24, 0, 0), (Bgr{5, 5, 5}));
  EXPECT_EQ(At(dest24, 1, 0), (Bgr{255, 255, 254}));

  Image source8, dest8;
  Make8(source8, 2, 1, 255);
  *source8.PixelAt(1, 0) = 254;
  Make8(dest8, 2, 1, 3);
  dest8.Blt(&source8, Rect{0, 0, 2, 1}, Point{0, 0}, BlitCode::Keyed);
  EXPECT_EQ(*dest8.PixelAt(0, 0), 3);
  EXPECT_EQ(*dest8.PixelAt(1, 0), 254);
}

TEST(BlitTest, CaptureKeepsOnlyChangedPixelsOfTheSource) {
  // A 4 x 2 actor, opaque except (0, 0); the rectangle covers its left 3
  // columns. Destination: (1, 0) differs from the actor, the rest is equal.
  const Bgr actor{10, 20, 30}, other{7, 7, 7};
  Image source, dest;
  Make24(source, 4, 2, actor);
  std::memcpy(source.PixelAt(0, 0), &kWhite, 3);
  Make24(dest, 4, 2, actor);
  std::memcpy(dest.PixelAt(1, 0), &other, 3);
  dest.Blt(&source, Rect{0, 0, 3, 2}, Point{0, 0}, BlitCode::Capture);
  EXPECT_EQ(Picture(source, kWhite), ".#..\n....\n");
  EXPECT_EQ(At(source, 1, 0), other);
  EXPECT_EQ(At(dest, 1, 0), other);  // the destination is left alone

  // 8 bits: index 200 that stays the same becomes 255 as well.
  Image source8, dest8;
  Make8(source8, 2, 1, 200);
  Make8(dest8, 2, 1, 200);
  *dest8.PixelAt(0, 0) = 4;
  dest8.Blt(&source8, Rect{0, 0, 2, 1}, Point{0, 0}, BlitCode::Capture);
  EXPECT_EQ(*source8.PixelAt(0, 0), 4);
  EXPECT_EQ(*source8.PixelAt(1, 0), 255);
}

// A value that names none of the codes (a damaged or stray one) changes
// neither picture at either depth.
TEST(BlitTest, ValueOfNoCodeChangesNeitherPicture) {
  const BlitCode none = static_cast<BlitCode>(-3);
  Image source8, dest8;
  Make8(source8, 2, 2, 9);
  Make8(dest8, 2, 2, 1);
  dest8.Blt(&source8, Rect{0, 0, 2, 2}, Point{0, 0}, none);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) {
      EXPECT_EQ(*dest8.PixelAt(x, y), 1) << x << "," << y;
      EXPECT_EQ(*source8.PixelAt(x, y), 9) << x << "," << y;
    }

  Image source24, dest24;
  Make24(source24, 2, 2, Bgr{9, 9, 9});
  Make24(dest24, 2, 2, Bgr{1, 1, 1});
  dest24.Blt(&source24, Rect{0, 0, 2, 2}, Point{0, 0}, none);
  EXPECT_EQ(Picture(dest24, Bgr{1, 1, 1}), "..\n..\n");
  EXPECT_EQ(Picture(source24, Bgr{9, 9, 9}), "..\n..\n");
}

TEST(BlitTest, FillSetsPixelsAndClearsPadding) {
  Image image;
  EXPECT_TRUE(image.Create(24, 3, 2));  // 9 colour bytes and 3 padding bytes per row
  std::memset(image.pixels.Data(), 0xAB, image.pixels.Bytes());
  image.Fill(1, 2, 3);
  for (int row = 0; row < 2; ++row) {
    const uint8_t* p = image.pixels.Data() + row * 12;
    EXPECT_EQ(std::vector<uint8_t>(p, p + 12),
              (std::vector<uint8_t>{3, 2, 1, 3, 2, 1, 3, 2, 1, 0, 0, 0}));
  }
  // White on the Omnipalette is index 128, not the transparent 255.
  Image indexed;
  Make8(indexed, 3, 1, 0);
  std::memset(indexed.pixels.Data(), 0xAB, indexed.pixels.Bytes());
  indexed.Fill(255, 255, 255);
  EXPECT_EQ(std::vector<uint8_t>(indexed.pixels.Data(), indexed.pixels.Data() + 4),
            (std::vector<uint8_t>{128, 128, 128, 0}));
}

TEST(BlitTest, OpaqueExtentMeasuresTheMiddleRowAndColumn) {
  struct Case {
    const char* rows;  // stored rows, bottom row first; '#' opaque
    Rect extent24;     // middle column 5 (width / 2)
    Rect extent8;      // middle column 6 (row bytes 12 / 2)
  } cases[] = {
      {"..........|..........|..........", {0, 0, 9, 2}, {0, 0, 9, 2}},
      {"..........|...#####..|..........", {3, 0, 7, 2}, {3, 0, 7, 2}},
      {".....##...|...#####..|..........", {3, 0, 7, 1}, {3, 0, 7, 1}},
      {"......#...|...#####..|..........", {3, 0, 7, 2}, {3, 0, 7, 1}},
      {"..........|...#####..|.....##...", {3, 1, 7, 2}, {3, 1, 7, 2}},
      {".....#....|.....#....|.....#....", {0, 0, 9, 2}, {0, 0, 9, 2}},
      {"##########|##########|##########", {0, 0, 9, 2}, {0, 0, 9, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    for (int bits : {24, 8}) {
      Image image;
      if (bits == 24) {
        Make24(image, 10, 3, kWhite);
      } else {
        Make8(image, 10, 3, 255);
      }
      const size_t rowBytes = size_t(image.RowBytes());
      for (int row = 0; row < 3; ++row) {
        for (int x = 0; x < 10; ++x) {
          if (c.rows[row * 11 + x] == '#')
            std::memset(image.pixels.Data() + row * rowBytes + x * (bits / 8), 0, bits / 8);
        }
      }
      Rect extent;
      image.OpaqueExtent(extent);
      EXPECT_EQ(extent, bits == 24 ? c.extent24 : c.extent8) << bits << " bits";
    }
  }
}

}  // namespace

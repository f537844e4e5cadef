#include "engine/imaging/enlarge.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "engine/core/random.h"

namespace {

// A picture of random bytes, rows `pitch` apart with padding between them,
// stored top-down or bottom row first.
struct Rows {
  std::vector<uint8_t> bytes;
  PixelRows view;
  Rows(int32_t width, int32_t height, int32_t pixelBytes, bool bottomUp, uint32_t seed) {
    const ptrdiff_t pitch = ptrdiff_t(width) * pixelBytes + 5;
    bytes.resize(size_t(pitch) * size_t(height));
    RandomGenerator random;
    random.Seed(seed);
    for (uint8_t& b : bytes) b = uint8_t(random.Next() >> 7);
    uint8_t* top = bottomUp ? bytes.data() + size_t(pitch) * size_t(height - 1) : bytes.data();
    view = PixelRows{top, bottomUp ? -pitch : pitch, width, height, pixelBytes};
  }
};

struct EnlargeCase {
  const char* label;
  int32_t pixelBytes, factor;
  int32_t fromWidth, fromHeight;
  Rect area;
  int32_t x, y;               // where the area's corner lands, in logical pixels
  int32_t toWidth, toHeight;  // not always a multiple of the factor: edge blocks cut
  bool bottomUp;
};

// Each destination pixel is its source pixel where the enlarged area covers
// it, and untouched elsewhere; the drawn rectangle says where.
TEST(EnlargeTest, EveryPixelIsItsBlocksSource) {
  const EnlargeCase cases[] = {
      {"1 byte, x2, whole", 1, 2, 7, 5, {0, 0, 7, 5}, 0, 0, 14, 10, false},
      {"2 bytes, x3, a part in place", 2, 3, 9, 6, {2, 1, 7, 5}, 2, 1, 27, 18, true},
      {"3 bytes, x2, cut at the edge", 3, 2, 8, 8, {3, 2, 8, 8}, 3, 2, 15, 13, false},
      {"4 bytes, x2, odd width", 4, 2, 11, 4, {1, 0, 10, 4}, 1, 0, 22, 8, true},
      {"4 bytes, x5, past every side", 4, 5, 6, 6, {-3, -2, 9, 9}, -3, -2, 28, 23, false},
      {"4 bytes, x1, a plain copy", 4, 1, 6, 4, {1, 1, 5, 3}, 1, 1, 6, 4, false},
      {"3 bytes, x8", 3, 8, 3, 2, {0, 0, 3, 2}, 0, 0, 24, 16, true},
      {"4 bytes, x2, moved", 4, 2, 6, 5, {1, 1, 4, 4}, 5, 0, 14, 10, false},
      {"3 bytes, x3, moved off the top left", 3, 3, 6, 6, {0, 0, 6, 6}, -2, -1, 12, 12, true},
  };
  for (const EnlargeCase& c : cases) {
    SCOPED_TRACE(c.label);
    Rows from(c.fromWidth, c.fromHeight, c.pixelBytes, c.bottomUp, 17);
    Rows to(c.toWidth, c.toHeight, c.pixelBytes, !c.bottomUp, 29);
    const std::vector<uint8_t> before = to.bytes;
    Rect drawn;
    ASSERT_TRUE(EnlargePixels(from.view, c.area, to.view, c.x, c.y, c.factor, &drawn));
    const int32_t dx = c.x - c.area.left, dy = c.y - c.area.top;
    const Rect covered =
        EnlargedRect(c.area.Intersected(SizeRect(c.fromWidth, c.fromHeight)).Translated(dx, dy),
                     c.factor)
            .Intersected(SizeRect(c.toWidth, c.toHeight));
    EXPECT_EQ(drawn, covered);
    for (int32_t y = 0; y < c.toHeight; ++y) {
      for (int32_t x = 0; x < c.toWidth; ++x) {
        const bool inside =
            x >= covered.left && x < covered.right && y >= covered.top && y < covered.bottom;
        const uint8_t* got = to.view.At(x, y);
        const uint8_t* want = inside ? from.view.At(x / c.factor - dx, y / c.factor - dy)
                                     : before.data() + (got - to.bytes.data());
        for (int32_t b = 0; b < c.pixelBytes; ++b)
          ASSERT_EQ(got[b], want[b]) << "pixel " << x << "," << y << " byte " << b;
      }
    }
    // The padding between rows is never written.
    for (size_t i = 0; i < to.bytes.size(); ++i) {
      const ptrdiff_t inRow = ptrdiff_t(i) % std::abs(to.view.pitch);
      if (inRow >= ptrdiff_t(c.toWidth) * c.pixelBytes) {
        ASSERT_EQ(to.bytes[i], before[i]);
      }
    }
  }
}

TEST(EnlargeTest, RefusesWhatItCannotCopy) {
  Rows from(4, 4, 4, false, 3);
  Rows to(8, 8, 4, false, 5);
  Rows narrow(8, 8, 2, false, 5);
  Rows odd(8, 8, 4, false, 5);
  odd.view.pixelBytes = 5;
  const std::vector<uint8_t> before = to.bytes;
  EXPECT_FALSE(EnlargePixels(from.view, SizeRect(4, 4), to.view, 0, 0, 0));
  EXPECT_FALSE(EnlargePixels(from.view, SizeRect(4, 4), narrow.view, 0, 0, 2));
  EXPECT_FALSE(EnlargePixels(odd.view, SizeRect(4, 4), odd.view, 0, 0, 2));
  EXPECT_EQ(to.bytes, before);
  // An area outside the picture draws nothing and says so.
  Rect drawn{1, 1, 2, 2};
  EXPECT_TRUE(EnlargePixels(from.view, Rect{5, 5, 9, 9}, to.view, 5, 5, 2, &drawn));
  EXPECT_TRUE(drawn.IsEmpty());
  EXPECT_EQ(to.bytes, before);
}

}  // namespace

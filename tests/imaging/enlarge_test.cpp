#include "engine/imaging/enlarge.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "engine/core/random.h"

namespace {

// A picture of random bytes, rows `pitch` apart with padding between them
// and a row's worth of guard bytes before and after, stored top-down or
// bottom row first. Aligned, its rows start on 64-byte boundaries, as a
// screen's do.
struct Rows {
  std::vector<uint8_t> bytes;
  PixelRows view;
  Rows(int32_t width, int32_t height, int32_t pixelBytes, bool bottomUp, uint32_t seed,
       bool aligned = false) {
    ptrdiff_t pitch = ptrdiff_t(width) * pixelBytes + 5;
    if (aligned) pitch = (pitch + 63) / 64 * 64;
    bytes.resize(size_t(pitch) * size_t(height + 2) + 64);
    RandomGenerator random;
    random.Seed(seed);
    for (uint8_t& b : bytes) b = uint8_t(random.Next() >> 7);
    const size_t misalignment = reinterpret_cast<uintptr_t>(bytes.data() + pitch) % 64;
    uint8_t* base = bytes.data() + pitch + (aligned && misalignment ? 64 - misalignment : 0);
    uint8_t* top = bottomUp ? base + size_t(pitch) * size_t(height - 1) : base;
    view = PixelRows{top, bottomUp ? -pitch : pitch, width, height, pixelBytes};
  }
  // Whether `at` lies in a row's pixels, not its padding nor the bytes
  // before the first row.
  bool InPixels(const uint8_t* at) const {
    const ptrdiff_t pitch = std::abs(view.pitch);
    const uint8_t* first = view.pitch < 0 ? view.At(0, view.height - 1) : view.rows;
    const ptrdiff_t offset = at - first;
    return offset >= 0 && offset % pitch < ptrdiff_t(view.width) * view.pixelBytes &&
           offset / pitch < view.height;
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
    // The padding between rows and the guards around them are never written.
    for (size_t i = 0; i < to.bytes.size(); ++i) {
      if (!to.InPixels(to.bytes.data() + i)) {
        ASSERT_EQ(to.bytes[i], before[i]) << "byte " << i;
      }
    }
  }
}

struct WordsCase {
  const char* label;
  int32_t factor;
  int32_t fromWidth, fromHeight;
  Rect area;
  int32_t x, y;
  int32_t toWidth, toHeight;
  bool bottomUp, aligned;
};

// The one-pass conversion draws what converting each pixel's blue, green and
// red bytes to a word with the fill bits and enlarging it would: every
// covered pixel is its source's word, nothing else changes. The cases reach
// each way through a row: short rows, rows of every length modulo four,
// blocks starting on and off 16-byte boundaries, edges cutting the last
// block across and down, and rows wide enough to be streamed past the
// caches, on aligned rows and on rows that are not.
TEST(EnlargeTest, ConvertedWordsAreTheBlocksSourcePixels) {
  const WordsCase cases[] = {
      {"x2, one pixel", 2, 1, 1, {0, 0, 1, 1}, 0, 0, 2, 2, false, false},
      {"x2, widths 5 to 9 at once", 2, 9, 5, {0, 0, 9, 5}, 0, 0, 18, 10, true, true},
      {"x2, width 6, odd start", 2, 12, 4, {3, 0, 9, 4}, 3, 1, 24, 10, false, true},
      {"x2, width 7, cut across and down", 2, 7, 3, {0, 0, 7, 3}, 1, 1, 15, 7, true, false},
      {"x2, width 13, moved", 2, 20, 6, {2, 1, 15, 6}, 5, 0, 40, 12, false, true},
      {"x2, past every side", 2, 10, 10, {-3, -2, 13, 12}, -3, -2, 17, 15, true, false},
      {"x2, a streamed span, odd start", 2, 1200, 3, {1, 0, 1111, 3}, 1, 0, 2400, 5, false, true},
      {"x2, a streamed span, even start", 2, 1200, 2, {0, 0, 1200, 2}, 6, 0, 2413, 4, true, true},
      {"x2, a wide span on unaligned rows",
       2,
       1100,
       2,
       {0, 0, 1100, 2},
       0,
       0,
       2200,
       4,
       false,
       false},
      {"x1, a plain conversion", 1, 9, 3, {1, 0, 8, 3}, 2, 0, 10, 3, false, false},
      {"x3, longer than a stretch on the stack",
       3,
       300,
       2,
       {0, 0, 300, 2},
       0,
       0,
       899,
       5,
       true,
       false},
  };
  constexpr uint32_t kFill = 0xFF000000u;
  for (const WordsCase& c : cases) {
    SCOPED_TRACE(c.label);
    Rows from(c.fromWidth, c.fromHeight, 3, c.bottomUp, 41);
    Rows to(c.toWidth, c.toHeight, 4, !c.bottomUp, 43, c.aligned);
    const std::vector<uint8_t> before = to.bytes;
    Rect drawn;
    ASSERT_TRUE(EnlargeBgrToWords(from.view, c.area, to.view, c.x, c.y, c.factor, kFill, &drawn));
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
        const uint8_t* source =
            inside ? from.view.At(x / c.factor - dx, y / c.factor - dy) : nullptr;
        for (int32_t b = 0; b < 4; ++b) {
          const uint8_t want = !inside ? before[size_t(got - to.bytes.data()) + size_t(b)]
                               : b < 3 ? source[b]
                                       : uint8_t(kFill >> 24);
          ASSERT_EQ(got[b], want) << "pixel " << x << "," << y << " byte " << b;
        }
      }
    }
    // The padding between rows and the guards around them are never written.
    for (size_t i = 0; i < to.bytes.size(); ++i) {
      if (!to.InPixels(to.bytes.data() + i)) {
        ASSERT_EQ(to.bytes[i], before[i]) << "byte " << i;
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
  // The conversion takes 3-byte pixels to 4-byte ones only.
  Rows bgr(4, 4, 3, false, 7);
  EXPECT_FALSE(EnlargeBgrToWords(from.view, SizeRect(4, 4), to.view, 0, 0, 2, 0));
  EXPECT_FALSE(EnlargeBgrToWords(bgr.view, SizeRect(4, 4), narrow.view, 0, 0, 2, 0));
  EXPECT_FALSE(EnlargeBgrToWords(bgr.view, SizeRect(4, 4), to.view, 0, 0, 0, 0));
  EXPECT_EQ(to.bytes, before);
  // An area outside the picture draws nothing and says so.
  Rect drawn{1, 1, 2, 2};
  EXPECT_TRUE(EnlargePixels(from.view, Rect{5, 5, 9, 9}, to.view, 5, 5, 2, &drawn));
  EXPECT_TRUE(drawn.IsEmpty());
  EXPECT_EQ(to.bytes, before);
}

}  // namespace

#include "engine/core/rect.h"

#include <gtest/gtest.h>

namespace {

// Every clip of a blit or a present goes through these: a rectangle cut to a
// picture or a screen, offset to where it lands.
struct IntersectCase {
  const char* label;
  Rect a, b;
  Rect expected;
  bool empty;
};

TEST(RectTest, IntersectionTable) {
  const IntersectCase cases[] = {
      {"inside", {2, 3, 5, 7}, {0, 0, 10, 10}, {2, 3, 5, 7}, false},
      {"cut on every side", {-4, -2, 12, 15}, {0, 0, 10, 10}, {0, 0, 10, 10}, false},
      {"overlapping corner", {6, 6, 14, 9}, {0, 0, 10, 8}, {6, 6, 10, 8}, false},
      {"touching edges meet in no pixel", {0, 0, 5, 5}, {5, 0, 9, 5}, {5, 0, 5, 5}, true},
      {"apart", {0, 0, 3, 3}, {7, 8, 9, 9}, {7, 8, 3, 3}, true},
      {"inverted stays empty", {5, 5, 2, 2}, {0, 0, 10, 10}, {5, 5, 2, 2}, true},
      {"zero-sized picture", {1, 1, 4, 4}, {0, 0, 0, 0}, {1, 1, 0, 0}, true},
  };
  for (const IntersectCase& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.a.Intersected(c.b), c.expected);
    EXPECT_EQ(Intersect(c.b, c.a), c.expected);  // the same either way round
    EXPECT_EQ(c.a.Intersected(c.b).IsEmpty(), c.empty);
  }
}

TEST(RectTest, TranslatedAndEmpty) {
  EXPECT_EQ((Rect{1, 2, 4, 6}.Translated(-3, 5)), (Rect{-2, 7, 1, 11}));
  EXPECT_EQ((Rect{1, 2, 4, 6}.Translated(0, 0)), (Rect{1, 2, 4, 6}));
  EXPECT_EQ(SizeRect(7, 3), (Rect{0, 0, 7, 3}));
  EXPECT_TRUE(Rect{}.IsEmpty());
  EXPECT_TRUE((Rect{0, 0, 1, 0}.IsEmpty()));
  EXPECT_TRUE((Rect{0, 0, 0, 1}.IsEmpty()));
  EXPECT_FALSE((Rect{0, 0, 1, 1}.IsEmpty()));
  // A screen of 8 x 6 seen from a picture placed at (3, 2): the picture's
  // pixels that land on it.
  EXPECT_EQ(SizeRect(10, 10).Intersected(SizeRect(8, 6).Translated(-3, -2)), (Rect{0, 0, 5, 4}));
}

}  // namespace

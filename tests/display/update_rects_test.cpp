#include "engine/display/update_rects.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<Rect> Flush(const UpdateRectList& list) {
  std::vector<Rect> out;
  for (const auto& r : list.apFlush) out.push_back(*r);
  EXPECT_EQ(list.nFlush, int32_t(out.size()));
  return out;
}

// One frame: queue `rects`, then merge; answers the flush list.
std::vector<Rect> Frame(UpdateRectList& list, const std::vector<Rect>& rects) {
  for (const Rect& r : rects) list.AddUpdateRect(r.left, r.top, r.right, r.bottom);
  list.MergeUpdateRects();
  return Flush(list);
}

constexpr Rect kNone{0, 0, 0, 0};

TEST(UpdateRectsTest, PairsMergeOnlyWhenTheirBoxIsSmaller) {
  struct Case {
    Rect a, b;
    std::vector<Rect> flush;
  } cases[] = {
      // Overlapping: both become the box, and the copy is emptied.
      {{0, 0, 10, 10}, {5, 0, 15, 10}, {{0, 0, 15, 10}, kNone}},
      // Sharing an edge: box area equals the sum.
      {{0, 0, 10, 10}, {10, 0, 20, 10}, {{0, 0, 10, 10}, {10, 0, 20, 10}}},
      // Apart.
      {{0, 0, 10, 10}, {30, 30, 40, 40}, {{0, 0, 10, 10}, {30, 30, 40, 40}}},
      // Huge rectangles: the areas are not wrapped into negatives.
      {{-2000000000, -2000000000, 2000000000, 2000000000},
       {0, 0, 2000000000, 2000000000},
       {{-2000000000, -2000000000, 2000000000, 2000000000}, kNone}},
  };
  for (const Case& c : cases) {
    UpdateRectList list;
    EXPECT_EQ(Frame(list, {c.a, c.b}), c.flush);
  }
}

TEST(UpdateRectsTest, EachRectangleIsFlushedInTwoFramesAndOnceWhenStill) {
  const Rect square{4, 4, 12, 12}, moved{40, 4, 48, 12};
  UpdateRectList list;
  EXPECT_EQ(Frame(list, {square}), (std::vector<Rect>{square}));
  // Standing still: last frame's square and this one's are the same.
  EXPECT_EQ(Frame(list, {square}), (std::vector<Rect>{square, kNone}));
  // Moved away: the old place is flushed once more, then dropped.
  EXPECT_EQ(Frame(list, {moved}), (std::vector<Rect>{square, moved}));
  EXPECT_EQ(list.nPrevious, 1);
  EXPECT_EQ(list.nPending, 0);
  EXPECT_EQ(Frame(list, {}), (std::vector<Rect>{moved}));
  EXPECT_EQ(Frame(list, {}), (std::vector<Rect>{}));
}

TEST(UpdateRectsTest, OnePassWithInnerIndexFromOne) {
  // Entry 0 grows by taking in entry 2; entry 1 then meets the grown entry 2,
  // but entry 0 is never compared again (no j = 0, no second pass).
  UpdateRectList list;
  EXPECT_EQ(Frame(list, {{0, 0, 10, 10}, {12, 0, 22, 10}, {5, 0, 15, 10}}),
            (std::vector<Rect>{{0, 0, 15, 10}, {0, 0, 22, 10}, kNone}));
}

TEST(UpdateRectsTest, FirstFrameScreenCopyIsFreedByTheNextMerge) {
  UpdateRectList list;
  list.AppendFlush(Rect{0, 0, 640, 480});
  EXPECT_EQ(Flush(list), (std::vector<Rect>{{0, 0, 640, 480}}));
  EXPECT_EQ(Frame(list, {{1, 1, 2, 2}}), (std::vector<Rect>{{1, 1, 2, 2}}));
  list.FreeFlush();
  EXPECT_EQ(Flush(list), (std::vector<Rect>{}));
}

TEST(UpdateRectsTest, ListsGrowPastFiveHundredAndTwelve) {
  UpdateRectList list;
  std::vector<Rect> squares;
  for (int i = 0; i < 600; ++i) squares.push_back(Rect{i * 20, 0, i * 20 + 10, 10});
  EXPECT_EQ(Frame(list, squares), squares);
  // Next frame: 600 previous and 600 pending, the pending ones all copies.
  std::vector<Rect> flush = Frame(list, squares);
  ASSERT_EQ(flush.size(), 1200u);
  EXPECT_EQ(std::vector<Rect>(flush.begin(), flush.begin() + 600), squares);
  EXPECT_EQ(std::vector<Rect>(flush.begin() + 600, flush.end()), std::vector<Rect>(600, kNone));
}

}  // namespace

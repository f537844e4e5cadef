#include "engine/display/update_rects.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

std::vector<Rect> Flush(const UpdateRectList& list) {
  std::vector<Rect> out = list.apFlush;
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

// The duplicate pass as it is defined: for i < j, entry j equal to entry i
// (as it stands) becomes empty.
void EmptyDuplicatesPairwise(std::vector<Rect>& entries) {
  for (size_t i = 0; i + 1 < entries.size(); ++i)
    for (size_t j = i + 1; j < entries.size(); ++j)
      if (entries[j] == entries[i]) entries[j] = kNone;
}

// Random flush lists of the kinds a show makes: crowds of sprite squares in
// a few places (overlapping, equal, touching), some large, empty, off-screen,
// inverted and huge rectangles.
std::vector<Rect> RandomList(std::mt19937& random, int kind) {
  auto between = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  const int count = between(0, kind == 0 ? 40 : 700);
  std::vector<Rect> list;
  const int spread = kind == 2 ? 200 : 1920;
  for (int k = 0; k < count; ++k) {
    const int roll = between(0, 99);
    if (roll < 8 && !list.empty()) {
      list.push_back(list[size_t(between(0, int(list.size()) - 1))]);  // a copy
    } else if (roll < 10) {
      list.push_back(Rect{between(-50, spread), between(-50, spread), 0, 0});
      list.back().right = list.back().left + between(0, 1) * 30;  // no width or no height
      list.back().bottom = list.back().top + (list.back().right == list.back().left ? 30 : 0);
    } else if (roll < 12 && kind == 3) {
      const int x = between(0, 100);
      list.push_back(Rect{x + 40, between(0, 100), x, between(0, 100)});  // inverted
    } else if (roll < 13) {
      list.push_back(
          Rect{-2000000000, between(-2000000000, 0), between(0, 2000000000), 2000000000});
    } else if (roll < 16) {
      const int x = between(-100, spread), y = between(-100, spread);
      list.push_back(Rect{x, y, x + between(100, 900), y + between(100, 700)});
    } else {
      const int side = between(1, 120);
      const int x = between(-side, spread), y = between(-side, spread / 2);
      list.push_back(Rect{x, y, x + side, y + side});
    }
  }
  return list;
}

TEST(UpdateRectsTest, GridMergeGivesThePairwiseResultEntryForEntry) {
  std::mt19937 random(12);
  MergeGrid grid;
  for (int round = 0; round < 400; ++round) {
    const std::vector<Rect> list = RandomList(random, round % 4);
    std::vector<Rect> expected = list, got = list;
    MergePassPairwise(expected);
    EmptyDuplicatesPairwise(expected);
    MergePassGrid(got, grid);
    EmptyDuplicates(got, grid);
    ASSERT_EQ(got, expected) << "round " << round << ", " << list.size() << " entries";
  }
}

TEST(UpdateRectsTest, MergeOrderSurvivesTheGrid) {
  // The pairwise one-pass cases again, far apart on a wide grid: entry 0
  // grows late and is not met again.
  std::vector<Rect> list = {{0, 0, 10, 10}, {12, 0, 22, 10}, {5, 0, 15, 10}, {5000, 0, 5010, 10}};
  MergeGrid grid;
  MergePassGrid(list, grid);
  EXPECT_EQ(list, (std::vector<Rect>{
                      {0, 0, 15, 10}, {0, 0, 22, 10}, {0, 0, 22, 10}, {5000, 0, 5010, 10}}));
}

}  // namespace

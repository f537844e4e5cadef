// Behaviours driven through the real frame cycle, where their draw items
// exist: the bounce box comes from the drawn picture, hiding and showing go
// to the items, and the stamps' clear timer wipes the backdrop.
#include "actor_fixture.h"

namespace {

using FramedTest = ActorFixture;

constexpr uint32_t kBlue = 0xFF0000;  // red in the low byte

// Once inside, the walls keep the whole drawn picture on the playfield: the
// centre stays half the opaque extent (inclusive, so 40 columns span 39)
// away from every edge.
TEST_F(FramedTest, BounceWallsHoldTheDrawnPictureInside) {
  AddActor(1);  // 40 x 40, opaque
  viewer.show.nSpeed = 50;
  viewer.show.nDirection = 30;
  MakeCast(0, 1);
  StartDisplay(0, kBlue);
  auto& bounce = static_cast<BounceMotion&>(Actor(0));
  const int32_t hx = viewer.mapping.PixelsToWorldX(39 / 2);
  const int32_t hy = viewer.mapping.PixelsToWorldY(39 / 2);
  double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
  for (int frame = 0; frame < 2000; ++frame) {
    viewer.RunFrame();
    if (!bounce.bEntered) continue;
    const Motion& mo = MotionOf(0);
    left = std::min(left, mo.dX);
    right = std::max(right, mo.dX);
    top = std::min(top, mo.dY);
    bottom = std::max(bottom, mo.dY);
  }
  ASSERT_NE(bounce.nDrawItem, 0);
  EXPECT_EQ(left, hx);
  EXPECT_EQ(right, 8000 - hx);
  EXPECT_EQ(top, hy);
  EXPECT_EQ(bottom, 6000 - hy);
}

// An instance sent round is hidden at once; it stays hidden while it waits
// and is shown again by its first step after the delay.
TEST_F(FramedTest, SentRoundHidesTheItemUntilTheDelayIsOver) {
  AddActor(1);
  viewer.show.nLifetime = 0;  // sent round at its first active step
  viewer.show.nStartDelay = 4;
  MakeCast(2, 1);
  StartDisplay(2, kBlue);
  ActorInstance& pool = Actor(0);
  int frames = 0;
  while (pool.nDrawItem == 0 && frames++ < 100) viewer.RunFrame();
  ASSERT_NE(pool.nDrawItem, 0);  // added in the frame of its first active step
  const DrawItem* item = viewer.display.FindItem(pool.nDrawItem);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(pool.nState, ActorState::Waiting);
  EXPECT_EQ(item->bVisible, 0);

  // From now on it lives long; it waits hidden, then shows.
  viewer.show.nLifetime = 100;
  pool.pMotion->nLife = 1000;
  int waited = 0;
  while (pool.nState == ActorState::Waiting && waited < 100) {
    viewer.RunFrame();
    EXPECT_EQ(item->bVisible, 0) << waited;
    ++waited;
  }
  ASSERT_EQ(pool.nState, ActorState::Active);
  EXPECT_EQ(item->bVisible, 0);  // only just active: not stepped past the prologue
  viewer.RunFrame();
  EXPECT_EQ(item->bVisible, 1);
}

// Stamps pile up on the backdrop until the clear timer runs out; the frame
// that wipes them stamps only that frame's sprite again.
TEST_F(FramedTest, ClearTimerWipesTheStamps) {
  AddActor(1);
  viewer.show.nResetInterval = 1;  // 100 steps
  MakeCast(6, 1);
  StartDisplay(6, kBlue);
  Image& backdrop = *viewer.display.Backdrop().memory->pImage;
  auto stamped = [&] {
    int count = 0;
    for (int32_t y = 0; y < backdrop.Height(); ++y)
      for (int32_t x = 0; x < backdrop.Width(); ++x) {
        const uint8_t* p = backdrop.PixelAt(x, y);
        if (p[0] != 255 || p[1] != 0 || p[2] != 0) ++count;
      }
    return count;
  };
  viewer.RunFrame();  // the start delay ends
  EXPECT_EQ(stamped(), 0);
  for (int frame = 0; frame < 99; ++frame) viewer.RunFrame();
  EXPECT_EQ(viewer.motion.nClearTimer, 1);
  EXPECT_GT(stamped(), 20 * 40 * 40);  // many stamps, few overlapping
  viewer.RunFrame();
  EXPECT_EQ(viewer.motion.nClearTimer, 100);
  EXPECT_GT(stamped(), 0);
  EXPECT_LE(stamped(), 40 * 40);
}

}  // namespace

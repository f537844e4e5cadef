// The seven behaviours, driven frame by frame with their state checked after
// every step.
#include <cmath>

#include "actor_fixture.h"

namespace {

using MotionsTest = ActorFixture;

constexpr int32_t kW = 8000;
constexpr int32_t kH = 6000;

// --- Bounce ---

// With no chance of reversal a wall turns only the component across it (a
// billiard ball); with certain reversal every hit turns both, so the sprite
// goes back exactly the way it came.
TEST_F(MotionsTest, BounceReflectsLikeABilliardBallOrGoesBack) {
  for (int32_t chance : {0, 100}) {
    SCOPED_TRACE(testing::Message() << "reverse chance " << chance);
    NewShow();
    AddActor(1);
    viewer.show.nSpeed = 50;
    viewer.show.nDirection = 30;
    viewer.show.nReverseChance = chance;
    MakeCast(0, 1);
    auto& bounce = static_cast<BounceMotion&>(Actor(0));
    Motion& mo = MotionOf(0);
    int hits = 0;
    double lastDx = 0, lastDy = 0;
    bool lastWasHit = false;
    for (int frame = 0; frame < 3000; ++frame) {
      const double x0 = mo.dX, y0 = mo.dY;
      const double dirX = bounce.dDirX, dirY = bounce.dDirY;
      viewer.pendingSounds.bBounceSoundPending = 0;
      bounce.Step();
      ASSERT_EQ(bounce.nState, ActorState::Active);
      // A hit leaves the sprite on the wall (landing on it exactly is no
      // hit, so the sound tells the hits apart).
      const bool hit = viewer.pendingSounds.bBounceSoundPending != 0;
      const bool side = hit && (mo.dX == 0 || mo.dX == kW);
      const bool end = hit && (mo.dY == 0 || mo.dY == kH);
      ASSERT_EQ(hit, side || end) << frame;
      if (hit) {
        ASSERT_TRUE(bounce.bEntered);
      }
      if (bounce.bEntered) {
        ASSERT_GE(mo.dX, 0);
        ASSERT_LE(mo.dX, kW);
        ASSERT_GE(mo.dY, 0);
        ASSERT_LE(mo.dY, kH);
      }
      const bool both = (int(side) + int(end)) % 2 == 1;
      const bool flipX = chance == 0 ? side : both;
      const bool flipY = chance == 0 ? end : both;
      EXPECT_EQ(bounce.dDirX, flipX ? -dirX : dirX) << frame;
      EXPECT_EQ(bounce.dDirY, flipY ? -dirY : dirY) << frame;
      const double dx = mo.dX - x0, dy = mo.dY - y0;
      if (lastWasHit && !side && !end && chance == 100) {
        EXPECT_NEAR(dx, -lastDx, 1e-6) << frame;
        EXPECT_NEAR(dy, -lastDy, 1e-6) << frame;
      }
      if (side || end) ++hits;
      lastWasHit = side || end;
      if (!lastWasHit) {
        lastDx = dx;
        lastDy = dy;
      }
    }
    EXPECT_TRUE(bounce.bEntered);
    EXPECT_GT(hits, 5);
  }
}

// A sprite not yet inside passes through the walls: it flies in from 8000
// world units back along its line of travel, unhindered, until it is wholly
// inside.
TEST_F(MotionsTest, BounceEntersFromBeyondTheEdge) {
  AddActor(1);
  viewer.show.nSpeed = 50;  // 5100 / 800 pixels, 63.75 world units a frame
  MakeCast(0, 1);
  auto& bounce = static_cast<BounceMotion&>(Actor(0));
  Motion& mo = MotionOf(0);
  EXPECT_TRUE(mo.dX < 0 || mo.dX > kW);
  EXPECT_EQ(mo.dY, std::trunc(mo.dY));  // heading 0: only x was backed off
  bounce.Step();                        // the start delay ends
  int frames = 0;
  while (!bounce.bEntered && frames < 200) {
    const double x0 = mo.dX;
    bounce.Step();
    ASSERT_EQ(viewer.pendingSounds.bBounceSoundPending, 0);
    ASSERT_DOUBLE_EQ(std::fabs(mo.dX - x0), 63.75);
    ++frames;
  }
  EXPECT_TRUE(bounce.bEntered);
  EXPECT_LE(frames, 126);
}

// --- Fall ---

TEST_F(MotionsTest, FallWithoutTurnRateDropsStraightAndBounces) {
  AddActor(1);
  viewer.show.nDirection = 45;  // its horizontal part plays no part
  viewer.show.nTurnRate = 0;
  MakeCast(1, 1);
  auto& fall = static_cast<FallMotion&>(Actor(0));
  Motion& mo = MotionOf(0);
  EXPECT_LT(mo.dY, 0);  // starts above the playfield
  EXPECT_EQ(fall.dVelX, 0.0);
  const double x = mo.dX;
  int floorHits = 0;
  for (int frame = 0; frame < 3000; ++frame) {
    const double vy = fall.dVelY;
    fall.Step();
    ASSERT_EQ(mo.dX, x) << frame;
    ASSERT_LT(mo.dY, kH + 1) << frame;
    if (vy > 0 && fall.dVelY < 0) ++floorHits;
  }
  EXPECT_TRUE(fall.bEntered);
  EXPECT_GE(floorHits, 2);
}

// --- Whirlpool ---

TEST_F(MotionsTest, WhirlpoolWindsIntoTheCentreAndIsSentRound) {
  for (int32_t turn : {0, 40}) {
    SCOPED_TRACE(testing::Message() << "turn rate " << turn);
    NewShow();
    AddActor(1);
    viewer.show.nTurnRate = turn;
    MakeCast(2, 1);
    ActorInstance& pool = Actor(0);
    Motion& mo = MotionOf(0);
    const bool outside = mo.dX < 0 || mo.dX > kW || mo.dY < 0 || mo.dY > kH;
    EXPECT_TRUE(outside);
    pool.Step();  // the start delay ends
    double rd = pool.RelativeDistance();
    int frame = 0;
    viewer.pendingSounds.bExitSoundPending = 0;
    for (; frame < 20000; ++frame) {
      pool.Step();
      if (viewer.pendingSounds.bExitSoundPending) break;
      if (frame == 0) {
        EXPECT_GE(pool.nWidth, 33);  // 1.4 times at the rim
      }
      const double now = pool.RelativeDistance();
      ASSERT_LE(now, rd) << frame;
      rd = now;
    }
    ASSERT_TRUE(viewer.pendingSounds.bExitSoundPending);
    EXPECT_LT(rd, 0.05);
    EXPECT_EQ(pool.nWidth, 4);  // shrunk to the least size at the centre
    EXPECT_EQ(pool.nState, ActorState::Waiting);
    EXPECT_TRUE(mo.dX < 0 || mo.dX > kW || mo.dY < 0 || mo.dY > kH);
  }
}

// --- Burst ---

TEST_F(MotionsTest, BurstStartsAsAFourByFourDotAtTheCentre) {
  AddActor(1, 40, 20);
  viewer.show.nDirection = 0;
  MakeCast(5, 1);
  ActorInstance& burst = Actor(0);
  Motion& mo = MotionOf(0);
  EXPECT_EQ(burst.nMaxSpeed, 1200);  // doubled from (5 + 1) x 100
  auto atCentreAsDot = [&] {
    EXPECT_EQ(mo.dX, 4000);
    EXPECT_EQ(mo.dY, 3000);
    EXPECT_EQ(mo.dSpeed, 800);
    EXPECT_EQ(burst.nWidth, 4);
    EXPECT_EQ(burst.nHeight, 4);
  };
  atCentreAsDot();
  burst.Step();  // the start delay ends
  burst.Step();
  EXPECT_EQ(burst.nWidth, 4);
  EXPECT_EQ(burst.nHeight, 4);
  EXPECT_EQ(mo.dX, 4010);  // at least a pixel a frame
  int32_t width = burst.nWidth;
  viewer.pendingSounds.bExitSoundPending = 0;
  int frames = 0;
  while (!viewer.pendingSounds.bExitSoundPending && frames < 5000) {
    width = burst.nWidth;
    burst.Step();
    ASSERT_GE(burst.nWidth, 4);
    if (!viewer.pendingSounds.bExitSoundPending) {
      ASSERT_GE(burst.nWidth, width);
    }
    ++frames;
  }
  ASSERT_TRUE(viewer.pendingSounds.bExitSoundPending);
  EXPECT_GE(width, 38);  // grown to about 1.2 x 40 x 0.8 at the right edge
  EXPECT_EQ(burst.nState, ActorState::Waiting);
  atCentreAsDot();
}

// --- Flock ---

TEST_F(MotionsTest, FlockEntersCountsAndWrapsRound) {
  AddActor(1);
  viewer.show.nDirection = 0;
  viewer.show.nSpeed = 50;
  MakeCast(3, 3);
  const int32_t a = viewer.mapping.PixelsToWorldX(40);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(static_cast<FlockMotion&>(Actor(i)).bEntered, 0);
  int wraps = 0;
  int32_t mostEntered = 0;
  for (int frame = 0; frame < 1500; ++frame) {
    double before[3];
    for (int32_t i = 0; i < 3; ++i) before[i] = MotionOf(i).dX;
    StepFrame();
    int32_t entered = 0;
    for (int32_t i = 0; i < 3; ++i) {
      const auto& flock = static_cast<FlockMotion&>(Actor(i));
      if (!flock.bEntered) continue;
      ++entered;
      const double x = MotionOf(i).dX;
      ASSERT_GE(x, -a);
      ASSERT_LE(x, kW + a);
      if (x < before[i] - 4000) {
        EXPECT_EQ(x, -a);  // left at the right edge, back at the left
        ++wraps;
      }
    }
    ASSERT_EQ(viewer.motion.nEnteredCount, entered) << frame;
    mostEntered = std::max(mostEntered, entered);
  }
  EXPECT_EQ(mostEntered, 3);
  EXPECT_GE(wraps, 3);
}

// A flock sprite sent round gives its place in the count back only when it
// had entered.
TEST_F(MotionsTest, FlockSentRoundKeepsTheEnteredCount) {
  for (int32_t entered : {0, 1}) {
    NewShow();
    AddActor(1);
    viewer.show.nLifetime = 0;
    MakeCast(3, 1);
    auto& flock = static_cast<FlockMotion&>(Actor(0));
    flock.Step();             // the start delay ends
    MotionOf(0).dX = -50000;  // far outside: it cannot enter in this step
    flock.bEntered = entered;
    viewer.motion.nEnteredCount = 5;
    flock.Step();
    EXPECT_EQ(viewer.motion.nEnteredCount, 5 - entered);
    EXPECT_EQ(flock.bEntered, 0);
    EXPECT_EQ(flock.nState, ActorState::Waiting);
    EXPECT_EQ(viewer.pendingSounds.bExitSoundPending, 1);
  }
}

// --- Wander ---

// With reverse chance 100 the chain only grows, one link at a time, up to one
// link per instance; with 0 it never forms.
TEST_F(MotionsTest, WanderChainGrowsWithReverseChance) {
  for (int32_t chance : {0, 100}) {
    SCOPED_TRACE(testing::Message() << "reverse chance " << chance);
    NewShow();
    AddActor(1);
    viewer.show.nReverseChance = chance;
    MakeCast(4, 5);
    int32_t links = 0;
    for (int frame = 0; frame < 600; ++frame) {
      StepFrame();
      ASSERT_GE(viewer.motion.nFollowLinks, links);
      ASSERT_LE(viewer.motion.nFollowLinks, links + 1);
      links = viewer.motion.nFollowLinks;
      for (int32_t k = 0; k < kFollowSlots; ++k)
        ASSERT_EQ(viewer.motion.anFollow[k], k >= 1 && k <= links ? k - 1 : -1) << k;
    }
    EXPECT_EQ(links, chance == 0 ? 0 : 5);
  }
}

// The table holds 255 entries: with more instances the chain stops at 254
// links, and instances from index 255 on never follow.
TEST_F(MotionsTest, WanderChainStopsAtTheTable) {
  AddActor(1);
  viewer.show.nReverseChance = 100;
  MakeCast(4, 300);
  StepFrame();
  viewer.motion.nFollowLinks = 250;
  for (int32_t k = 1; k <= 250; ++k) viewer.motion.anFollow[k] = k - 1;
  for (int frame = 0; frame < 300; ++frame) StepFrame();
  EXPECT_EQ(viewer.motion.nFollowLinks, 254);
  EXPECT_EQ(viewer.motion.anFollow[254], 253);
}

// A follower turns by 20 degrees towards the one ahead, comparing the plain
// angles (a leader at 350 and a heading of 10 turn it up to 30).
TEST_F(MotionsTest, WanderFollowerSteersTowardsItsLeader) {
  AddActor(1);
  viewer.show.nReverseChance = 0;
  MakeCast(4, 2);
  struct {
    double leaderAngle, heading, after;
  } cases[] = {
      {90, 0, 20}, {350, 10, 30}, {0, 100, 80}, {100.5, 95, 95}, {270, 355, 335},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "leader at " << c.leaderAngle << " heading " << c.heading);
    Motion& leader = MotionOf(0);
    Motion& follower = MotionOf(1);
    follower.dX = 4000;
    follower.dY = 3000;
    follower.dHeading = c.heading;
    leader.dX = 4000 + 1000 * std::cos(c.leaderAngle * 0.0174532925);
    leader.dY = 3000 + 1000 * std::sin(c.leaderAngle * 0.0174532925);
    viewer.motion.anFollow[1] = 0;
    Actor(1).EndFrame();
    EXPECT_DOUBLE_EQ(follower.dHeading, c.after);
  }
}

// --- Cast restart ---

// When the hold runs out, the step that sees it sends the whole cast back to
// its entry points: every instance waits again and the next hold starts.
// The bounce takes only instances that have appeared (have a draw item); the
// fall alone asks for the exit sound.
TEST_F(MotionsTest, CastRestartsWhenTheHoldRunsOut) {
  struct {
    int32_t showType;
    bool onlyWithItems;
    int32_t exitSound;
  } cases[] = {
      {0, true, 0}, {1, false, 1}, {2, false, 0}, {3, false, 0}, {4, false, 0}, {5, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "show type " << c.showType);
    NewShow();
    AddActor(1);
    viewer.show.nResetInterval = 1;
    MakeCast(c.showType, 3);
    StepFrame();  // every start delay ends
    for (int32_t i = 0; i < 3; ++i) ASSERT_EQ(Actor(i).nState, ActorState::Active);
    Actor(0).nDrawItem = 901;  // items that this display does not have
    Actor(1).nDrawItem = 902;
    viewer.motion.nEnteredCount = 2;
    viewer.motion.bFollowReady = 1;
    viewer.motion.nResetHold = 1;
    viewer.pendingSounds.bExitSoundPending = 0;
    Actor(0).Step();
    EXPECT_EQ(viewer.motion.nResetHold, 100);
    EXPECT_EQ(viewer.pendingSounds.bExitSoundPending, c.exitSound);
    EXPECT_EQ(Actor(0).nState, ActorState::Waiting);
    EXPECT_EQ(Actor(1).nState, ActorState::Waiting);
    EXPECT_EQ(Actor(2).nState, c.onlyWithItems ? ActorState::Active : ActorState::Waiting);
    if (c.showType == 3) {
      EXPECT_EQ(viewer.motion.nEnteredCount, 0);
    }
    if (c.showType == 4) {
      EXPECT_EQ(viewer.motion.bFollowReady, 0);
    }
  }
}

// With an interval of 100 or more the hold never runs down.
TEST_F(MotionsTest, LongResetIntervalNeverRestarts) {
  AddActor(1);
  viewer.show.nResetInterval = 100;
  MakeCast(2, 2);
  for (int frame = 0; frame < 50; ++frame) StepFrame();
  EXPECT_EQ(viewer.motion.nResetHold, 10000);
  EXPECT_EQ(Actor(0).nState, ActorState::Active);
}

// Parameters read from a damaged project can be absurd: a sprite of
// overflowing size must not overflow the flock's limits or the entry points
// beyond the sides, nor a burst's doubled maximum speed (the sanitizer build
// turns an overflow into a failure). The sprites stay at real positions and
// the burst's floor holds.
TEST_F(MotionsTest, AbsurdParametersDoNotOverflow) {
  struct {
    int32_t showType;
    int32_t actorSize;
    int32_t sizePercent;
    int32_t speed;
  } cases[] = {
      {3, 40, 2147483647, 5}, {2, 1000, 2147483647, 5}, {4, 1000, 2147483647, 5},
      {5, 40, 100, 15000000}, {5, 40, 100, 21474835},
  };
  constexpr int32_t kCast = 8;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "show type " << c.showType);
    NewShow();
    AddActor(1, c.actorSize, c.actorSize);
    viewer.show.nSizePercent = c.sizePercent;
    viewer.show.nSpeed = c.speed;
    MakeCast(c.showType, kCast);
    for (int frame = 0; frame < 20; ++frame) {
      StepFrame();
      for (int32_t i = 0; i < kCast; ++i) {
        ASSERT_TRUE(std::isfinite(MotionOf(i).dX));
        ASSERT_TRUE(std::isfinite(MotionOf(i).dY));
        if (c.showType == 5) {
          ASSERT_GE(MotionOf(i).dSpeed, 800.0);
        }
      }
    }
  }
}

// --- Stamp ---

// Stamps land on the picture only where it is brighter than the threshold,
// whatever the picture's depth; off the picture every place is taken.
TEST_F(MotionsTest, StampsLandOnBrightPlaces) {
  for (int32_t bits : {24, 8}) {
    SCOPED_TRACE(testing::Message() << bits << " bits");
    NewShow();
    AddActor(1);
    auto owned = std::make_unique<Image>();
    Image* picture = owned.get();
    EXPECT_TRUE(picture->Create(bits, 800, 600));
    if (bits == 8) {
      picture->pixels.Colours()[4 * 1 + 0] = 255;  // entry 1 is white
      picture->pixels.Colours()[4 * 1 + 1] = 255;
      picture->pixels.Colours()[4 * 1 + 2] = 255;
    }
    for (int32_t y = 0; y < 600; ++y)
      for (int32_t x = 400; x < 800; ++x) {
        uint8_t* p = picture->PixelAt(x, y);
        if (bits == 8)
          p[0] = 1;
        else
          p[0] = p[1] = p[2] = 255;
      }
    viewer.project.pBackdropPicture = std::move(owned);
    viewer.show.nReverseChance = 50;
    MakeCast(6, 1);
    ActorInstance& stamp = Actor(0);
    stamp.Step();  // the start delay ends
    int onPicture = 0;
    for (int frame = 0; frame < 300; ++frame) {
      stamp.Step();
      const Point s = viewer.mapping.MapPoint(int32_t(MotionOf(0).dX), int32_t(MotionOf(0).dY));
      if (s.x < 0 || s.y < 0 || s.x >= 800 || s.y >= 600) continue;
      ++onPicture;
      ASSERT_GE(s.x, 400) << frame;
    }
    EXPECT_GT(onPicture, 150);
  }
}

TEST_F(MotionsTest, StampsWithoutPictureSpreadOverTheWidenedField) {
  AddActor(1);
  MakeCast(6, 1);
  Actor(0).Step();
  const int32_t a = viewer.mapping.PixelsToWorldX(40);
  int left = 0, right = 0;
  for (int frame = 0; frame < 1000; ++frame) {
    Actor(0).Step();
    const double x = MotionOf(0).dX;
    ASSERT_GE(x, -a);
    ASSERT_LT(x, kW + a);
    (x < kW / 2 ? left : right) += 1;
  }
  EXPECT_GT(left, 400);
  EXPECT_GT(right, 400);
}

TEST_F(MotionsTest, StampClearTimerStartsAndCycles) {
  AddActor(1);
  struct {
    int32_t interval, start;
  } cases[] = {
      {0, 100}, {1, 100}, {3, 300}, {100, -1}, {150, 15000},
  };
  for (const auto& c : cases) {
    viewer.show.nResetInterval = c.interval;
    std::unique_ptr<ActorInstance> stamp = CreateActorInstance(6);
    stamp->Start(viewer.context);
    EXPECT_EQ(viewer.motion.nClearTimer, c.start) << c.interval;
  }
  // Every active step counts it down; at 0 the backdrop is wiped and it
  // starts again.
  viewer.show.nResetInterval = 1;
  MakeCast(6, 2);
  StepFrame();  // both start delays end, nothing is counted
  EXPECT_EQ(viewer.motion.nClearTimer, 100);
  for (int frame = 1; frame <= 49; ++frame) StepFrame();
  EXPECT_EQ(viewer.motion.nClearTimer, 2);
  Actor(0).Step();
  EXPECT_EQ(viewer.motion.nClearTimer, 1);
  Actor(1).Step();
  EXPECT_EQ(viewer.motion.nClearTimer, 100);
  viewer.show.nResetInterval = 100;
  viewer.motion.nClearTimer = -1;
  StepFrame();
  EXPECT_EQ(viewer.motion.nClearTimer, -1);
}

// With a spin rate every stamp shares one angle that turns a little with each
// stamp.
TEST_F(MotionsTest, StampsShareOneTurningRotationWithASpinRate) {
  AddActor(1);
  viewer.show.nSpinRate = 20;
  viewer.show.nDirection = 90;
  viewer.show.nDirectionVariation = 0;
  MakeCast(6, 2);
  StepFrame();
  EXPECT_EQ(viewer.motion.dSharedRotation, -1.0);
  StepFrame();
  EXPECT_EQ(Actor(0).dRotation, 90.0);
  EXPECT_DOUBLE_EQ(Actor(1).dRotation, 91.0);
  StepFrame();
  EXPECT_DOUBLE_EQ(Actor(0).dRotation, 92.0);
  EXPECT_DOUBLE_EQ(viewer.motion.dSharedRotation, 93.0);
}

}  // namespace

// The shared helpers and the state machine of every actor instance.
#include <set>

#include "actor_fixture.h"

namespace {

using HelpersTest = ActorFixture;

// An instance that has only had the base start (no behaviour's own steps).
ActorInstance& BareInstance(Viewer& viewer, std::unique_ptr<ActorInstance>& keep) {
  keep = CreateActorInstance(6);
  keep->BaseStart(viewer.context);
  return *keep;
}

struct WeightCase {
  int32_t bias;
  int32_t sum;   // of the three weights
  int32_t draw;  // rand() % sum
  int chosen;
};

// Three actors have the weight 33 each; a bias of 30 moves 15 and then 10 per
// actor: 18, 28, 38 (boundaries go to the earlier actor), -30 the other way:
// 48, 38, 28.
TEST_F(HelpersTest, WeightedActorChoiceFollowsBiasAndBoundaries) {
  const WeightCase cases[] = {
      {30, 84, 0, 0},  {30, 84, 18, 0},   {30, 84, 19, 1},   {30, 84, 46, 1},   {30, 84, 47, 2},
      {30, 84, 83, 2}, {-30, 114, 48, 0}, {-30, 114, 49, 1}, {-30, 114, 86, 1}, {-30, 114, 87, 2},
  };
  Image* actors[3] = {AddActor(1), AddActor(3), AddActor(0)};
  viewer.show.bRandomActorChoice = 1;
  for (const WeightCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "bias " << c.bias << " draw " << c.draw);
    viewer.show.nActorBias = c.bias;
    viewer.process.random.Seed(SeedGiving(c.sum, c.draw));
    std::unique_ptr<ActorInstance> actor = CreateActorInstance(0);
    actor->pShow = &viewer.context;
    actor->ChooseActor();
    EXPECT_EQ(actor->pFrame, actors[c.chosen]);
    EXPECT_EQ(viewer.cast.pNextCatalogueEntry, actors[c.chosen]);
  }
}

TEST_F(HelpersTest, ActorsInTurnSkipWholeSequencesAndWrapRound) {
  Image* a = AddActor(3);
  Image* b = AddActor(1);
  Image* c = AddActor(2);
  MakeCast(0, 4);
  EXPECT_EQ(Actor(0).pFrame, a);
  EXPECT_EQ(Actor(1).pFrame, b);
  EXPECT_EQ(Actor(2).pFrame, c);
  EXPECT_EQ(Actor(3).pFrame, a);
}

TEST_F(HelpersTest, EmptyCatalogueLeavesNoFrameWithoutDrawing) {
  viewer.show.bRandomActorChoice = 1;
  std::unique_ptr<ActorInstance> actor = CreateActorInstance(0);
  actor->pShow = &viewer.context;
  const uint32_t before = viewer.process.random.State();
  actor->ChooseActor();
  EXPECT_EQ(actor->pFrame, nullptr);
  EXPECT_EQ(viewer.process.random.State(), before);
}

// 350 +- 20 gives raw headings 330..369; one correction brings them into
// 330..360 and 1..9, and 360 itself stays.
TEST_F(HelpersTest, HeadingWrapsIntoRangeOnce) {
  AddActor(1);
  viewer.show.nDirection = 350;
  viewer.show.nDirectionVariation = 20;
  std::unique_ptr<ActorInstance> keep;
  ActorInstance& actor = BareInstance(viewer, keep);
  std::set<int> seen;
  for (int i = 0; i < 4000; ++i) {
    actor.ChooseHeading();
    const double h = actor.pMotion->dHeading;
    ASSERT_EQ(h, int(h));
    seen.insert(int(h));
  }
  std::set<int> expected;
  for (int h = 330; h <= 360; ++h) expected.insert(h);
  for (int h = 1; h <= 9; ++h) expected.insert(h);
  EXPECT_EQ(seen, expected);

  struct {
    int32_t value, a, b, wrapped;
  } cases[] = {
      {369, 0, 360, 9},  {360, 0, 360, 360}, {-5, 0, 360, 355},
      {-5, 360, 0, 355}, {725, 0, 360, 365}, {0, 0, 360, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(WrapIntoRange(c.value, c.a, c.b), c.wrapped) << c.value;
}

TEST_F(HelpersTest, LifeComesFromTheLifetime) {
  AddActor(1);
  std::unique_ptr<ActorInstance> keep;
  ActorInstance& actor = BareInstance(viewer, keep);
  struct {
    int32_t lifetime, life;
  } cases[] = {{25, 255}, {50, 510}, {0, 0}, {4, 40}, {5, 51}};
  for (const auto& c : cases) {
    viewer.show.nLifetime = c.lifetime;
    actor.ArmLife();
    EXPECT_EQ(actor.pMotion->nLife, c.life) << c.lifetime;
  }
  // Below 100 it runs down to 0 and stays; from 100 on it never runs out.
  viewer.show.nLifetime = 99;
  actor.pMotion->nLife = 1;
  actor.CountDownLife();
  actor.CountDownLife();
  EXPECT_EQ(actor.pMotion->nLife, 0);
  viewer.show.nLifetime = 100;
  actor.pMotion->nLife = 7;
  actor.CountDownLife();
  EXPECT_EQ(actor.pMotion->nLife, 7);
  // Damaged values that leave the counts at the smallest int32 run out at
  // once rather than wrap (the sanitizers' build checks the arithmetic).
  viewer.show.nLifetime = 99;
  actor.pMotion->nLife = INT32_MIN;
  actor.CountDownLife();
  EXPECT_EQ(actor.pMotion->nLife, 0);
  viewer.show.nResetInterval = -536870912;  // x 100 wraps to the smallest int32
  actor.ArmResetHold();
  ASSERT_EQ(viewer.motion.nResetHold, INT32_MIN);
  actor.CountDownResetHold();
  EXPECT_EQ(viewer.motion.nResetHold, 0);
}

// nSpeed 1 gives a maximum of 200; a variation of -100 can take up to 99 % of
// it away, which the floor of 100 catches for both the maximum and dSpeed.
TEST_F(HelpersTest, SpeedNeverFallsBelowTheFloor) {
  AddActor(1);
  std::unique_ptr<ActorInstance> keep;
  ActorInstance& actor = BareInstance(viewer, keep);
  viewer.show.nSpeed = 1;
  viewer.show.nSpeedVariation = -100;
  bool floorBit = false;
  for (int i = 0; i < 500; ++i) {
    actor.ChooseSpeed();
    ASSERT_GE(actor.nMaxSpeed, 100);
    ASSERT_GE(actor.pMotion->dSpeed, 100.0);
    ASSERT_LE(actor.pMotion->dSpeed, 200.0);
    if (actor.nMaxSpeed == 100 && actor.pMotion->dSpeed == 100.0) floorBit = true;
  }
  EXPECT_TRUE(floorBit);

  // A speed level below 1 is raised in the show itself.
  viewer.show.nSpeed = -3;
  viewer.show.nSpeedVariation = 0;
  viewer.show.bDoubleSpeed = 1;
  actor.ChooseSpeed();
  EXPECT_EQ(viewer.show.nSpeed, 1);
  EXPECT_EQ(actor.nMaxSpeed, 400);
  EXPECT_EQ(actor.pMotion->dSpeed, 400.0);
}

TEST_F(HelpersTest, StateMachineTable) {
  AddActor(1);
  std::unique_ptr<ActorInstance> keep;
  ActorInstance& actor = BareInstance(viewer, keep);
  // The result is the state the step began in; one only just active still
  // reports Waiting.
  struct Case {
    ActorState state;
    int32_t countdown, pauseChance;
    ActorState result, stateAfter;
    int32_t countdownAfter, appear;
  } cases[] = {
      {ActorState::Waiting, 3, 0, ActorState::Waiting, ActorState::Waiting, 2, 0},
      {ActorState::Waiting, 0, 0, ActorState::Waiting, ActorState::Active, 0, 1},
      {ActorState::Paused, 2, 0, ActorState::Paused, ActorState::Paused, 1, 0},
      {ActorState::Paused, 0, 0, ActorState::Paused, ActorState::Active, 0, 0},
      {ActorState::Active, 5, 0, ActorState::Active, ActorState::Active, 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "state " << static_cast<int32_t>(c.state) << " countdown " << c.countdown);
    viewer.pendingSounds.bAppearSoundPending = 0;
    actor.nState = c.state;
    actor.nCountdown = c.countdown;
    viewer.show.nPauseChance = c.pauseChance;
    EXPECT_EQ(actor.AdvanceState(), c.result);
    EXPECT_EQ(actor.nState, c.stateAfter);
    EXPECT_EQ(actor.nCountdown, c.countdownAfter);
    EXPECT_EQ(viewer.pendingSounds.bAppearSoundPending, c.appear);
  }
  // A certain pause: the countdown is (rand() % chance) / 5.
  viewer.show.nPauseChance = 100;
  actor.nState = ActorState::Active;
  EXPECT_EQ(actor.AdvanceState(), ActorState::Active);
  EXPECT_EQ(actor.nState, ActorState::Paused);
  EXPECT_GE(actor.nCountdown, 0);
  EXPECT_LE(actor.nCountdown, 19);
}

TEST_F(HelpersTest, AnimationAdvancesAndWrapsRound) {
  Image* three = AddActor(3);
  Image* single = AddActor(1);
  std::unique_ptr<ActorInstance> keep;
  ActorInstance& actor = BareInstance(viewer, keep);
  actor.pFrame = three;
  const int32_t expected[] = {1, 2, 0, 1};
  for (int32_t index : expected) {
    actor.AdvanceFrame();
    ASSERT_NE(actor.pFrame, nullptr);
    EXPECT_EQ(actor.pFrame->frameIndex, index);
    EXPECT_EQ(actor.pFrame->first, three);
  }
  actor.pFrame = single;
  actor.AdvanceFrame();
  EXPECT_EQ(actor.pFrame, single);
}

TEST_F(HelpersTest, RelativeDistanceIsOneOverMAtTheCentre) {
  AddActor(1);
  std::unique_ptr<ActorInstance> keep;
  ActorInstance& actor = BareInstance(viewer, keep);
  struct {
    double x, y, rd;
  } cases[] = {
      {4000, 3000, 1.0 / 5000}, {0, 0, 1.0}, {8000, 6000, 1.0}, {4000, 0, 0.6}, {6400, 6200, 0.8},
  };
  for (const auto& c : cases) {
    actor.pMotion->dX = c.x;
    actor.pMotion->dY = c.y;
    EXPECT_DOUBLE_EQ(actor.RelativeDistance(), c.rd) << c.x << "," << c.y;
  }
}

TEST_F(HelpersTest, FactoryKnowsSevenShowTypes) {
  for (int32_t type = 0; type <= 6; ++type) EXPECT_NE(CreateActorInstance(type), nullptr) << type;
  EXPECT_EQ(CreateActorInstance(-1), nullptr);
  EXPECT_EQ(CreateActorInstance(7), nullptr);
}

}  // namespace

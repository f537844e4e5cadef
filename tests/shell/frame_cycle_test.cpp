// The frame cycle through the headless front-end: which instances are drawn,
// the order of steps and sounds, the stamping mode and the first frame.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>

#include "engine/actors/motions.h"
#include "shell/show_fixture.h"

using namespace show_fixture;

namespace {

// An instance whose state and path the test sets; it notes every call.
class ScriptedActor : public ActorInstance {
 public:
  // Sets by hand the show pointer, state, motion, frame and both sizes, so the test decides where
  // the instance stands and whether it is active, waiting or paused. `dx` is the distance in world
  // units added to x at each step; 0 keeps the instance in place.
  ScriptedActor(Viewer& viewer, ActorState state, double x, double y, double dx,
                std::vector<std::string>& log, int id)
      : dx_(dx), log_(log), id_(id) {
    pShow = &viewer.context;
    nState = state;
    // Step writes through `pMotion`, so it has to exist before the first frame runs.
    pMotion = std::make_unique<Motion>();
    pMotion->dX = x;
    pMotion->dY = y;
    pFrame = viewer.project.ActorCatalogue();
    nWidth = 14;
    nHeight = 10;
    dBaseWidth = 14;
    dBaseHeight = 10;
  }
  // Left empty so that a start cannot replace the state and position the constructor set.
  void Start(ShowContext&) override {}
  void Step() override {
    log_.push_back("step" + std::to_string(id_));
    pMotion->dX += dx_;
  }
  void EndFrame() override { log_.push_back("end" + std::to_string(id_)); }

 private:
  double dx_;
  // Held by reference, so all instances of a cast write to one list and their calls can be
  // compared in order. The list must outlive the cast.
  std::vector<std::string>& log_;
  int id_;
};

// World units to screen pixels on the 320 x 240 test screen.
int32_t PixelX(double x) { return int32_t(x * 320 / 8000); }
// Both axes come to 25 world units a pixel: y = 3000 gives row 120, and x = 7000 gives column 280.
int32_t PixelY(double y) { return int32_t(y * 240 / 6000); }

// The actor frame of the fixture's first actor: (60, 200, 90) inside a white
// border; the backdrop colour 0x00402010.
constexpr uint32_t kActorColour = 60 | 200 << 8 | 90 << 16;
// Both colours are compared directly with what `Pixel` returns, so they must keep its byte layout.
// The actor colour has 60 in the low byte, 200 in the next and 90 in the third: 0x005AC83C.
constexpr uint32_t kBackdropColour = 0x00402010;

class FrameCycleTest : public ::testing::Test {
 protected:
  TempDir dir;
  // Belongs to the fixture, so it outlives the SaverRun inside each test body and the scripted
  // instances that write to it.
  std::vector<std::string> log;
};

TEST_F(FrameCycleTest, WaitingInstancesAreNotDrawnButEveryoneStepsAndOnlyTheLastSounds) {
  ProjectRecipe project;
  project.actorCount = 0;  // the test brings its own cast
  dir.Write("sea.apj", ProjectBytes(project));
  SaverRun run({dir.File("sea.scr"), "/s"});
  int32_t passes = 0;
  int32_t items[3] = {-1, -1, -1};
  uint32_t pixels[3] = {};
  // The hook runs before the frame of its pass, so pass n sees the result of frame n - 1. It
  // captures locals by reference and stores what it reads there, to be checked once `Go` has
  // returned.
  run.window.onIdlePass = [&](HeadlessWindow& w) {
    ++passes;
    Viewer& v = *run.viewer();
    if (passes == 1) {
      // An empty cast makes the indices 0 to 2 match the ids given below. A failed ASSERT here
      // leaves only the hook, not the test.
      ASSERT_EQ(v.cast.nActors, 0);
      const ActorState states[3] = {ActorState::Active, ActorState::Waiting, ActorState::Paused};
      // The x values 1000, 4000 and 7000 fall on columns 40, 160 and 280, far enough apart that
      // the 14-pixel-wide instances cannot cover each other's sample point.
      for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(v.cast.Add(
            std::make_unique<ScriptedActor>(v, states[i], 1000.0 + 3000 * i, 3000, 0, log, i)));
      }
    } else if (passes == 4) {
      for (int i = 0; i < 3; ++i) {
        items[i] = v.cast[i]->nDrawItem;
        pixels[i] = run.presenter.Pixel(PixelX(1000.0 + 3000 * i), PixelY(3000));
      }
      // The frame of this pass still runs after the message is posted, which is why the log holds
      // four frames and not three.
      w.Post({SaverMessage::Close, 0, 0});
    }
  };
  EXPECT_EQ(run.Go(), 0);
  EXPECT_GT(items[0], 0);
  EXPECT_EQ(items[1], 0) << "a waiting instance gets no draw item";
  EXPECT_GT(items[2], 0);
  EXPECT_EQ(pixels[0], kActorColour);
  EXPECT_EQ(pixels[1], kBackdropColour);
  EXPECT_EQ(pixels[2], kActorColour);
  // Passes 1 to 4 each ran one frame of the scripted cast after their hook.
  const std::vector<std::string> frame = {"step0", "step1", "step2", "end2"};
  std::vector<std::string> expected;
  for (int f = 0; f < 4; ++f) expected.insert(expected.end(), frame.begin(), frame.end());
  // Comparing the whole list checks the order as well: the waiting and paused instances step too,
  // and only the last one gets EndFrame.
  EXPECT_EQ(log, expected);
}

TEST_F(FrameCycleTest, OnlyShowType6WithoutXorStampsItemsOntoTheBackdrop) {
  // Type 6 is tried with and without xor, to show that xor turns stamping off; type 0 shows that
  // the lack of xor is not enough by itself.
  struct Case {
    int32_t showType;
    int32_t xorMode;
    bool stamps;
  } cases[] = {{6, 0, true}, {6, 1, false}, {0, 0, false}, {4, 1, false}};
  for (const Case& c : cases) {
    log.clear();
    ProjectRecipe project;
    project.actorCount = 0;
    project.showType = c.showType;
    project.xorMode = c.xorMode;
    dir.Write("sea.apj", ProjectBytes(project));
    SaverRun run({dir.File("sea.scr"), "/s"});
    int32_t passes = 0;
    uint32_t oldPlace = 0, newPlace = 0;
    run.window.onIdlePass = [&](HeadlessWindow& w) {
      ++passes;
      Viewer& v = *run.viewer();
      if (passes == 1) {
        // Drawn at x = 2000 in the next frame, then 2000 units further on
        // every frame after.
        ASSERT_EQ(v.cast.nActors, 0);
        ASSERT_TRUE(v.cast.Add(
            std::make_unique<ScriptedActor>(v, ActorState::Active, 2000, 3000, 2000, log, 0)));
      } else if (passes == 4) {
        // Three frames have drawn the instance at x = 2000, 4000 and 6000. Column 80 is therefore
        // its first place and column 240 its latest, and only stamping leaves the actor colour in
        // the first.
        oldPlace = run.presenter.Pixel(PixelX(2000), PixelY(3000));
        newPlace = run.presenter.Pixel(PixelX(6000), PixelY(3000));
        w.Post({SaverMessage::Close, 0, 0});
      }
    };
    EXPECT_EQ(run.Go(), 0);
    EXPECT_EQ(newPlace, kActorColour) << c.showType << "/" << c.xorMode;
    EXPECT_EQ(oldPlace == kActorColour, c.stamps) << c.showType << "/" << c.xorMode;
  }
}

TEST_F(FrameCycleTest, FirstFrameCopiesTheWholeScreenLaterOnesOnlyTheirRectangles) {
  ProjectRecipe project;
  project.actorCount = 0;
  dir.Write("sea.apj", ProjectBytes(project));
  SaverRun run({dir.File("sea.scr"), "/s"});
  const Rect whole{0, 0, 320, 240};
  int32_t passes = 0;
  bool firstWhole = false;
  size_t secondWhole = 0, laterShown = 0, laterWhole = 0;
  run.window.onIdlePass = [&](HeadlessWindow& w) {
    ++passes;
    Viewer& v = *run.viewer();
    const Image* back = v.display.Back().memory->pImage.get();
    if (passes == 1) {
      ASSERT_EQ(v.cast.nActors, 0);
      ASSERT_TRUE(v.cast.Add(
          std::make_unique<ScriptedActor>(v, ActorState::Active, 1000, 3000, 200, log, 0)));
      // What was shown before the first hook counts as the first frame. The picture must be the
      // back buffer itself, not just any copy of full size.
      for (const auto& s : run.presenter.shown)
        firstWhole |= s.picture == back && s.source == whole;
    } else if (passes == 2) {
      // The set-up also queued the whole screen as an update rectangle, and
      // an update rectangle is flushed in its frame and once more in the next.
      for (const auto& s : run.presenter.shown) secondWhole += s.source == whole;
    } else {
      for (const auto& s : run.presenter.shown) {
        ++laterShown;
        if (s.source == whole) ++laterWhole;
      }
    }
    // Emptied at each pass, so the next hook sees only what was shown in between.
    run.presenter.shown.clear();
    // At 200 units a frame the instance has reached x = 6600 by now, still on the 8000-unit-wide
    // world, so it keeps causing updates throughout.
    if (passes == 30) w.Post({SaverMessage::Close, 0, 0});
  };
  EXPECT_EQ(run.Go(), 0);
  EXPECT_TRUE(firstWhole) << "the first frame flushes the whole back buffer";
  EXPECT_EQ(secondWhole, 1u);
  EXPECT_GT(laterShown, 0u) << "the instance moves, so later frames show something";
  EXPECT_EQ(laterWhole, 0u);
}

// A damaged size in the show parameters asks for sprites a hundred thousand
// times their frame: the show ends with its exit code, the program does not
// fall over trying to make the pictures.
TEST_F(FrameCycleTest, ActorsFarLargerThanTheScreenEndTheShow) {
  ProjectRecipe project;
  project.sizePercent = 10000000;
  dir.Write("sea.apj", ProjectBytes(project));
  SaverRun run({dir.File("sea.scr"), "/s"});
  int32_t passes = 0;
  run.window.onIdlePass = [&](HeadlessWindow& w) {
    // A fallback: if the show does not end by itself, this stops the run and the check on `passes`
    // below fails instead of the test hanging.
    if (++passes == 20) w.Post({SaverMessage::Close, 0, 0});
  };
  EXPECT_EQ(run.Go(), 1113);
  EXPECT_LT(passes, 20);
}

TEST_F(FrameCycleTest, ShowType7IsResolvedOnceWithTheTimeSeed) {
  ProjectRecipe project;
  project.showType = 7;
  project.actorCount = 9;
  dir.Write("sea.apj", ProjectBytes(project));
  for (int64_t seconds : {1700000000LL, 1700000001LL, 1700000005LL}) {
    SaverRun run({dir.File("sea.scr"), "/s"});
    // Set before `Go`, because the show takes its seed from this time during the run.
    run.host.timeSeconds = seconds;
    RandomGenerator expected;
    expected.Seed(uint32_t(seconds));
    // The show must use the first number drawn after seeding; an extra draw before it would change
    // the type. The remainder can never be 7 again.
    const int32_t type = expected.Next() % 7;
    int32_t shownType = -1, actors = 0;
    bool allSame = true;
    run.window.onIdlePass = [&](HeadlessWindow& w) {
      Viewer& v = *run.viewer();
      shownType = v.show.nShowType;
      actors = v.cast.nActors;
      // An instance of the expected type, made by the factory; `typeid` on the dereferenced
      // objects compares their dynamic types.
      const std::unique_ptr<ActorInstance> probe = CreateActorInstance(type);
      for (int32_t i = 0; i < v.cast.nActors; ++i) {
        const ActorInstance& actor = *v.cast[i];
        allSame &= typeid(actor) == typeid(*probe);
      }
      w.Post({SaverMessage::Close, 0, 0});
    };
    EXPECT_EQ(run.Go(), 0);
    EXPECT_EQ(shownType, type) << seconds;
    // Also needed for the check below, since `allSame` stays true for an empty cast.
    EXPECT_EQ(actors, 9);
    EXPECT_TRUE(allSame) << seconds;
  }
}

TEST_F(FrameCycleTest, NoActorsStillGivesABackdropShow) {
  // The cast can be empty for two reasons: a count of 0 with an actor in the list, or a count of 5
  // with nothing in the list to choose from. The third case repeats the first with another
  // backdrop mode.
  struct Case {
    int32_t actorCount;
    int32_t actorsInList;
    int32_t backdropMode;
  } cases[] = {{0, 1, 2}, {5, 0, 2}, {0, 1, 0}};
  for (const Case& c : cases) {
    ProjectRecipe project;
    project.actorCount = c.actorCount;
    project.actors = c.actorsInList;
    project.backdropMode = c.backdropMode;
    dir.Write("sea.apj", ProjectBytes(project));
    SaverRun run({dir.File("sea.scr"), "/s"});
    int32_t passes = 0, actors = -1;
    bool running = false;
    uint32_t corner = 0;
    run.window.onIdlePass = [&](HeadlessWindow& w) {
      // Lets four frames go by first, so the show is proved to keep running and not merely to
      // start.
      if (++passes < 5) return;
      actors = run.viewer()->cast.nActors;
      running = run.viewer()->frames.bShowRunning != 0;
      corner = run.presenter.Pixel(0, 0);
      w.Post({SaverMessage::Close, 0, 0});
    };
    EXPECT_EQ(run.Go(), 0);
    EXPECT_EQ(actors, 0);
    EXPECT_TRUE(running);
    EXPECT_TRUE(run.host.boxes.empty());
    // The plain colour is expected only in mode 2; for mode 0 the corner pixel is read but not
    // checked.
    if (c.backdropMode == 2) {
      EXPECT_EQ(corner, kBackdropColour);
    }
  }
}

}  // namespace

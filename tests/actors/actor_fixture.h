#pragma once
// A Viewer on the headless host with a small catalogue of plain actors, the
// world mapped onto an 800 x 600 screen, and parameters under which nothing
// happens unless a test asks for it: no start delay, no pauses, no death, no
// cast restart.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

#include "engine/actors/actor_instance.h"
#include "engine/actors/motions.h"
#include "engine/core/process_state.h"
#include "engine/core/random.h"
#include "engine/core/services.h"
#include "engine/imaging/image.h"
#include "engine/shell/viewer.h"
#include "platform/headless/headless_host.h"
#include "platform/headless/headless_presenter.h"

// Failures name the state rather than dumping its bytes.
inline void PrintTo(ActorState state, std::ostream* os) {
  switch (state) {
    case ActorState::Paused:
      *os << "Paused";
      return;
    case ActorState::Active:
      *os << "Active";
      return;
    case ActorState::Waiting:
      *os << "Waiting";
      return;
  }
  *os << "ActorState(" << static_cast<int32_t>(state) << ")";
}

class ActorFixture : public ::testing::Test {
 protected:
  void SetUp() override { NewShow(); }

  // Drops the cast, the catalogue and the pictures and starts afresh, as a
  // new show in the same Viewer would: the shared motion values, the pending
  // sounds, the generator and the parameters back to their start values.
  void NewShow() {
    viewer.Deinitialise();
    viewer.motion.Reset();
    viewer.pendingSounds.Reset();
    viewer.process.random.Seed(1);
    viewer.mapping.Set(rcWorld, Rect{0, 0, 800, 600});
    viewer.screen.rcScreen = Rect{0, 0, 800, 600};
    ShowParameters& show = viewer.show;
    show.Reset();
    show.nSizePercent = 100;
    show.nSpeed = 5;
    show.nLifetime = 100;
    show.nResetInterval = 100;
  }

  // Appends an actor of `frames` frames (0 or 1: a single image), each
  // width x height, black, to the Viewer's catalogue; returns its first image.
  Image* AddActor(int32_t frames, int32_t width = 40, int32_t height = 40) {
    Image* firstFrame = nullptr;
    const int32_t count = frames < 1 ? 1 : frames;
    for (int32_t i = 0; i < count; ++i) {
      auto frame = std::make_unique<Image>();
      EXPECT_TRUE(frame->Create(24, width, height));
      frame->frameIndex = i;
      frame->frameCount = frames;
      Image* image = viewer.project.catalogue.Append(std::move(frame));
      if (!firstFrame) firstFrame = image;
      image->first = firstFrame;
    }
    if (!viewer.cast.pNextCatalogueEntry)
      viewer.cast.pNextCatalogueEntry = viewer.project.ActorCatalogue();
    return firstFrame;
  }

  // Makes `count` started instances of `showType`, owned by the Viewer's
  // cast, as the Viewer's cast is made.
  void MakeCast(int32_t showType, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
      std::unique_ptr<ActorInstance> instance = CreateActorInstance(showType);
      ASSERT_NE(instance, nullptr);
      ASSERT_TRUE(viewer.cast.Add(std::move(instance)));
      viewer.cast.Last()->Start(viewer.context);
    }
  }

  ActorInstance& Actor(int32_t i) { return *viewer.cast[i]; }
  Motion& MotionOf(int32_t i) { return *viewer.cast[i]->pMotion; }

  // One frame's worth of motion as the frame cycle drives it: every Step in
  // cast order, then EndFrame on the last instance.
  void StepFrame() {
    for (int32_t i = 0; i < viewer.cast.nActors; ++i) viewer.cast[i]->Step();
    if (ActorInstance* last = viewer.cast.Last()) last->EndFrame();
  }

  // The first seed whose first draw modulo `modulus` is `wanted`.
  static uint32_t SeedGiving(int32_t modulus, int32_t wanted) {
    for (uint32_t seed = 0; seed < 1000000; ++seed) {
      RandomGenerator g;
      g.Seed(seed);
      if (g.Next() % modulus == wanted) return seed;
    }
    ADD_FAILURE() << "no seed gives " << wanted << " mod " << modulus;
    return 0;
  }

  // Starts the Viewer's display on the memory back-end at 32 bits, with a
  // backdrop of one colour, and lets the frame cycle run `showType`.
  void StartDisplay(int32_t showType, uint32_t backdropColour) {
    viewer.process.nSurfaceBits = 24;
    ASSERT_EQ(viewer.display.DXInit(nullptr, 800, 600, 32), 1);
    ASSERT_TRUE(viewer.display.SetBackdrop(nullptr, backdropColour));
    viewer.show.nShowType = showType;
    viewer.frames.bShowRunning = 1;
    viewer.frames.bFirstFrame = 1;
    viewer.frames.bFirstUpdate = 1;
  }

  HeadlessHost host;
  HeadlessPresenter presenter{800, 600};
  Platform platform{host, nullptr, &presenter};
  Services services{host};
  Viewer viewer{platform, services};
};

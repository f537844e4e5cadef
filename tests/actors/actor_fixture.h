#pragma once
// A Viewer on the headless host with a small catalogue of plain actors, the
// world mapped onto an 800 x 600 screen, and parameters under which nothing
// happens unless a test asks for it: no start delay, no pauses, no death, no
// cast restart.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/actors/actor_instance.h"
#include "engine/actors/motions.h"
#include "engine/imaging/image.h"
#include "engine/shell/random.h"
#include "engine/shell/services.h"
#include "engine/shell/viewer.h"
#include "engine/shell/process_state.h"
#include "platform/headless/headless_host.h"
#include "platform/headless/headless_presenter.h"

class ActorFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    BindServiceHost(&host);
    ClearExitRequest();
    NewShow();
  }
  void TearDown() override {
    BindServiceHost(nullptr);
    ClearExitRequest();
  }

  // Drops the cast, the catalogue and the pictures and starts afresh, as a
  // new show in the same process would: shared globals, generator and the
  // parameters back to their start values.
  void NewShow() {
    viewer.Deinitialise();
    ResetMotionGlobals();
    SRand(1);
    viewer.mapping.Set(rcWorld, Rect{0, 0, 800, 600});
    viewer.rcScreen = Rect{0, 0, 800, 600};
    viewer.nSizePercent = 100;
    viewer.nSpeed = 5;
    viewer.nLifetime = 100;
    viewer.nResetInterval = 100;
    viewer.nStartDelay = 0;
    viewer.nPauseChance = 0;
    viewer.nDirection = 0;
    viewer.nDirectionVariation = 0;
    viewer.nTurnRate = 0;
    viewer.nSpinRate = 0;
    viewer.nReverseChance = 0;
    viewer.nSpeedVariation = 0;
    viewer.nSizeVariation = 0;
    viewer.bRandomActorChoice = 0;
    viewer.bFaceTravel = 0;
    viewer.bDoubleSpeed = 0;
  }

  // Appends an actor of `frames` frames (0 or 1: a single image), each
  // width x height, black, to the Viewer's catalogue; returns its first image.
  Image* AddActor(int32_t frames, int32_t width = 40, int32_t height = 40) {
    Image* firstFrame = nullptr;
    const int32_t count = frames < 1 ? 1 : frames;
    for (int32_t i = 0; i < count; ++i) {
      Image* image = new Image;
      image->Create(24, width, height);
      image->frameIndex = i;
      image->frameCount = frames;
      if (!firstFrame) firstFrame = image;
      image->first = firstFrame;
      Image** link = &viewer.pActorCatalogue;
      while (*link) link = &(*link)->next;
      *link = image;
    }
    if (!viewer.pNextCatalogueEntry) viewer.pNextCatalogueEntry = viewer.pActorCatalogue;
    return firstFrame;
  }

  // Makes `count` started instances of `showType`, owned by the Viewer in
  // apActors, as the Viewer's cast is made.
  void MakeCast(int32_t showType, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
      std::unique_ptr<ActorInstance> instance = CreateActorInstance(showType);
      ASSERT_NE(instance, nullptr);
      viewer.apActors[viewer.nActors++] = instance.release();
      viewer.apActors[viewer.nActors - 1]->Start(viewer);
    }
  }

  ActorInstance& Actor(int32_t i) { return *viewer.apActors[i]; }
  Motion& MotionOf(int32_t i) { return *viewer.apActors[i]->pMotion; }

  // One frame's worth of motion as the frame cycle drives it: every Step in
  // cast order, then EndFrame on the last instance.
  void StepFrame() {
    for (int32_t i = 0; i < viewer.nActors; ++i) viewer.apActors[i]->Step();
    if (viewer.nActors) viewer.apActors[viewer.nActors - 1]->EndFrame();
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
    nSurfaceBits = 24;
    ASSERT_EQ(viewer.display.DXInit(nullptr, 800, 600, 32), 1);
    viewer.display.SetBackdrop(nullptr, backdropColour);
    viewer.nShowType = showType;
    viewer.bShowRunning = 1;
    viewer.bFirstFrame = 1;
    viewer.bFirstUpdate = 1;
  }

  HeadlessHost host;
  HeadlessPresenter presenter{800, 600};
  Platform platform{host, nullptr, &presenter};
  Viewer viewer{platform};
};

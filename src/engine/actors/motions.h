#pragma once
// The seven motion behaviours, one class per show type, and the factory the
// Viewer builds its cast with.
#include <cstdint>
#include <memory>

#include "engine/actors/actor_instance.h"

// The values the behaviours share across instances live in MotionState
// (motion_state.h).

// Show type 0: flies in along the show's direction, then rebounds inside the
// playfield.
class BounceMotion : public ActorInstance {
 public:
  void Start(ShowContext& context) override;
  void Step() override;
  void Reposition() override;

  bool bEntered = false;  // once wholly inside the bounce limits
};

// Show type 1: drops in from above and bounces off floor and walls under
// gravity.
class FallMotion : public ActorInstance {
 public:
  void Start(ShowContext& context) override;
  void Step() override;
  void Reposition() override;

  double dGravity = 1.0;
  double dVelX = 0.0;
  double dVelY = 0.0;  // positive downwards
  double dSpinVel = 0.0;
  bool bEntered = false;
};

// Show type 2: comes in from beyond a side and spirals into the centre.
class WhirlpoolMotion : public ActorInstance {
 public:
  void Start(ShowContext& context) override;
  void Step() override;
  void Reposition() override;

  int32_t nAimHeading = 0;
  bool bOrbitReversed = false;
};

// Show type 3: the whole flock flies one way, wraps round, wheels and veers.
class FlockMotion : public ActorInstance {
 public:
  void Start(ShowContext& context) override;
  void Step() override;
  // Backs the sprite 6000 world units off along a fresh heading.
  void Launch();

  bool bEntered = false;  // overlaps the playfield since its launch
};

// Show type 4: arcs towards random points, turns back when off the field,
// forms follow-the-leader chains.
class WanderMotion : public ActorInstance {
 public:
  void Start(ShowContext& context) override;
  void Step() override;
  // The sounds, then the follow chain grows, shrinks and steers.
  void EndFrame() override;
  void Launch();

  int32_t nWobble = 0;        // degrees added to the heading every step
  int32_t nWobbleFrames = 0;  // steps until the next wobble is drawn
};

// Show type 5: springs out of the centre as a dot, growing and speeding up.
class BurstMotion : public ActorInstance {
 public:
  void Start(ShowContext& context) override;
  void Step() override;
  void Reposition() override;
};

// Show type 6: jumps to a bright place every frame and leaves a stamp there.
class StampMotion : public ActorInstance {
 public:
  void Start(ShowContext& context) override;
  void Step() override;
};

// A new, not yet started instance of the behaviour of `showType` (0..6), or
// null for any other type.
std::unique_ptr<ActorInstance> CreateActorInstance(int32_t showType);

#pragma once
// ActorInstance: one moving sprite of the show, with its motion record, its
// state machine and the helpers from which the seven behaviours are built.
// Positions are world units (the mapping's rcFrom), sizes screen pixels,
// angles degrees. Every parameter is read from the show when it is used,
// every random number comes from the show's one generator, and every
// double-to-integer conversion truncates toward zero (TruncToInt).
#include <cstdint>
#include <memory>

#include "engine/actors/show_context.h"
#include "engine/core/rect.h"

class Image;
class RandomGenerator;

// The states of an instance.
enum class ActorState : int32_t {
  Paused = 1,
  Active = 2,
  Waiting = 4,
};

// Where the sprite is and where it goes.
struct Motion {
  double dX = 0.0;  // world units, centre of the sprite
  double dY = 0.0;
  double dHeading = 0.0;  // degrees, direction of travel
  double dSpeed = 0.0;
  int32_t nLife = 0;  // frames of life left
};

// Remainder of one fresh draw of `random` divided by |n|, never negative; a
// modulus of 0 still consumes the draw and answers 0.
int32_t RandMod(RandomGenerator& random, int64_t n);

// An integer angle brought into [min(a, b), max(a, b)] by at most one
// correction each way (so max itself stays).
int32_t WrapIntoRange(int32_t value, int32_t a, int32_t b);

// Distance between two integer points (0 when they are equal).
double PointDistance(Point p, Point q);

// Heading wrap used by most steps: above 360 loses 360, then below 0 gains
// 360. Returns the wrapped angle.
double WrapDegrees(double angle);

class ActorInstance {
 public:
  ActorInstance() = default;
  virtual ~ActorInstance() = default;
  ActorInstance(const ActorInstance&) = delete;
  ActorInstance& operator=(const ActorInstance&) = delete;

  // --- The behaviour's operations, in slot order ---
  // The base start, then the behaviour's own start steps.
  virtual void Start(ShowContext& context) = 0;
  // One frame of motion; called in every state, after the instance was drawn.
  virtual void Step() = 0;
  // Once per frame on the last instance only, after every Step: the sounds.
  virtual void EndFrame();
  // Sends the instance to its entry point (behaviours that have one).
  virtual void Reposition() {}

  // --- Shared helpers ---
  // The start every behaviour begins with; leaves the instance Waiting.
  void BaseStart(ShowContext& context);
  // One draw of the show's generator, and one modulo |n| (see RandMod).
  int Rand();
  int32_t RandMod(int64_t n);
  // pFrame = first frame of an actor of the catalogue (in turn or weighted);
  // null for an empty catalogue.
  void ChooseActor();
  // nMinSpeed 100, nMaxSpeed from the speed level and its variation, dSpeed
  // up to it; neither below 100 (a level below 1 is raised in the show).
  void ChooseSpeed();
  // nWidth x nHeight (and the base size) from the frame's width, the size
  // percentage and its variation, keeping the frame's aspect.
  void ChooseSize();
  // Anywhere in the playfield widened by the sprite size.
  void PlaceAtRandom();
  // Where PlaceBeyondEdge puts the sprite on the side it picks at random.
  enum class EdgeEntry {
    AlongSide,     // beyond the side, anywhere along it (whirlpool)
    TopOrCorners,  // beyond a top corner, or on the top or bottom edge (wander)
  };
  // dX, dY on a side picked at random (left, right, top, bottom), as `entry`
  // says; beyond a side means by the base size (as world units) and up to 99
  // more.
  void PlaceBeyondEdge(EdgeEntry entry);
  // dHeading = DirectionWithVariation().
  void ChooseHeading();
  // dRotation = a whole angle 0..359.
  void ChooseRotation();
  // Waiting, for a random delay of up to 3 x nStartDelay frames.
  void ArmStartDelay();
  // nLife = nLifetime x 10 + trunc(nLifetime x 0.2) frames.
  void ArmLife();
  // nResetHold = nResetInterval x 100.
  void ArmResetHold();
  // The per-step state machine: the state the step began in (Waiting also
  // when only just active).
  ActorState AdvanceState();
  // pFrame = the next frame of its sequence, wrapping round.
  void AdvanceFrame();
  // dRotation += nSpinRate x 0.2, wrapped.
  void ApplySpin();
  // Distance from the playfield centre over the half-diagonal (1/m at the
  // exact centre, 1 at the corners).
  double RelativeDistance() const;
  // dHeading += nTurnRate x RelativeDistance() x 0.1, wrapped.
  void CurveHeading();
  // Moves dSpeed / dDivisor pixels along the heading (signs dDirX, dDirY);
  // with bTurnToTravel the sprite is turned to face the move.
  void MoveAlongHeading(bool bTurnToTravel, double dDivisor);
  // A tiny move used by entry routines so that the sprite faces its way;
  // *pFlip (when given) receives 1 when the move went leftwards.
  void NudgeAlongHeading(bool bTurnToTravel, bool* pFlip);
  // One frame of life less, down to 0, while nLifetime is below 100.
  void CountDownLife();
  // One step of the cast's hold less, down to 0, while nResetInterval is
  // below 100.
  void CountDownResetHold();
  // True when the sprite lies wholly outside the playfield.
  [[nodiscard]] bool IsOffField() const;

  // The step prologue of show types 0 to 5: state machine, animation frame,
  // showing the item. False when the step ends here.
  [[nodiscard]] bool StepPrologue();
  // nDirection plus a random part of +-nDirectionVariation, wrapped to
  // 0..360: the choice of ChooseHeading (and of the stamps' rotation).
  int32_t DirectionWithVariation();
  // Entry routines' last step: no rotation without face-travel, else a nudge
  // that turns (and flips) the sprite unless pre-rotated copies are used.
  void FaceEntryDirection();
  // Hides the instance's draw item (0 = hide, 1 = show).
  void SetVisible(bool visible);
  // Wipes the stamps: the backdrop is rebuilt from its picture.
  void RebuildBackdrop();
  // The picture the draw item shows now, or null while there is no item.
  const Image* ShownImage() const;

  // The first image after the actor that `image` belongs to, or null.
  static Image* NextActorAfter(Image* image);

  // --- Fields, in the design's order ---
  ShowContext* pShow = nullptr;  // not owned
  ActorState nState = ActorState::Active;
  std::unique_ptr<Motion> pMotion;
  int32_t nDrawItem = 0;
  int32_t nWidth = 0;
  int32_t nHeight = 0;
  double dRotation = 0.0;
  int32_t nCountdown = 0;
  bool bMirror = false;
  bool bFlip = false;
  int32_t nMinSpeed = 100;
  int32_t nMaxSpeed = 0;
  double dDirX = 1.0;
  double dDirY = 1.0;
  double dBaseWidth = 0.0;
  double dBaseHeight = 0.0;
  Image* pFrame = nullptr;  // not owned: an image of the actor catalogue
};

// Show types 3 and 4: sprites flying freely along their heading, as one flock
// that wraps round the playfield (FlockMotion) or each on its own towards
// random points, in follow-the-leader chains (WanderMotion).
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/actors/cast.h"
#include "engine/actors/motion_state.h"
#include "engine/actors/motions.h"
#include "engine/actors/show_context.h"
#include "engine/core/exact_math.h"
#include "engine/core/numeric.h"
#include "engine/core/process_state.h"
#include "engine/project/project_content.h"
#include "engine/project/show_parameters.h"
#include "engine/sound/pending_sounds.h"

namespace {
// Link k sits in slot k and slot 0 never gets one, so the last index, 254, is also the largest
// number of links.
constexpr int32_t kMaxFollowLinks = kFollowSlots - 1;

// Steps 6000 world units back along the present heading.
void BackAlongHeading(Motion& mo) {
  const double t = mo.dHeading * kDegreesToRadians;
  mo.dX -= ExactCos(t) * 6000;
  mo.dY -= ExactSin(t) * 6000;
}
}  // namespace

// --- FlockMotion ---

void FlockMotion::Start(ShowContext& context) {
  BaseStart(context);
  Launch();  // from where the base start placed it
}

// Backs off from wherever the sprite stands, so a position must be set first. It clears bEntered
// without lowering nEnteredCount; a caller relaunching a counted sprite has to correct the count
// itself.
void FlockMotion::Launch() {
  ChooseHeading();
  BackAlongHeading(*pMotion);
  dRotation = pMotion->dHeading;
  bEntered = false;
  FaceEntryDirection();
}

void FlockMotion::Step() {
  if (!StepPrologue()) return;
  ShowContext& v = *pShow;
  Motion& mo = *pMotion;
  // Once every sprite is in, the flock wheels and veers as one.
  if (v.show.nTurnRate != 0 && pShow->motion.nEnteredCount >= v.cast.nActors) {
    // Each sprite that steps turns the whole flock, so the turn per frame grows with the cast: at
    // a turn rate of 50 one pass adds 0.5 degrees, and ten stepping sprites add 5.
    for (int32_t i = 0; i < v.cast.nActors; ++i)
      if (ActorInstance* actor = v.cast[i]; actor && actor->pMotion)
        actor->pMotion->dHeading = WrapDegrees(actor->pMotion->dHeading + v.show.nTurnRate * 0.01);
  }
  MoveAlongHeading(v.show.nSpinRate == 0 && v.show.bFaceTravel, 1000);
  ApplySpin();
  CountDownLife();
  CountDownResetHold();
  // The draw stands before the entry test, so it uses up a random number even while the flock is
  // incomplete; swapping the two would change every later draw.
  if (RandMod(10000) < v.show.nReverseChance && pShow->motion.nEnteredCount >= v.cast.nActors) {
    // One angle serves the whole cast, so the sprites keep their headings relative to one another.
    const int32_t d = RandMod(360);
    for (int32_t i = 0; i < v.cast.nActors; ++i) {
      ActorInstance* actor = v.cast[i];
      if (!actor || !actor->pMotion) continue;
      double& heading = actor->pMotion->dHeading;
      heading += d;
      if (heading > 360) heading -= 360;
    }
  }
  // Measured before the wrap below, so the end-of-life test sees how far out the sprite flew, not
  // the side it was put back on.
  const double rd = RelativeDistance();
  // In 64 bits, so that a sprite of absurd size cannot overflow the limits.
  const int64_t a = v.mapping.PixelsToWorldX(nWidth);
  const int64_t b = v.mapping.PixelsToWorldY(nHeight);
  const Rect& rc = v.mapping.rcFrom;
  const int64_t x = TruncToInt(mo.dX);
  const int64_t y = TruncToInt(mo.dY);
  if (!bEntered && -a < x && x < rc.right + a && -b < y && y < rc.bottom + b) {
    bEntered = true;
    ++pShow->motion.nEnteredCount;
  }
  // A launched sprite starts far outside these limits, so wrapping it before entry would throw it
  // across the field. With a right edge of 10000 and a width of 500, an x of -501 becomes 10500,
  // which is not beyond the limit and so does not wrap back.
  if (bEntered) {
    if (mo.dX < -a) mo.dX = double(rc.right + a);
    if (mo.dX > rc.right + a) mo.dX = double(-a);
    if (mo.dY < -b) mo.dY = double(rc.bottom + b);
    if (mo.dY > rc.bottom + b) mo.dY = double(-b);
  }

  if (mo.nLife == 0 && (v.show.nLifetime <= 25 || rd > 0.9)) {
    // Off to a new place, backed off along the heading it has now.
    PlaceAtRandom();
    ArmStartDelay();
    ArmLife();
    // Only a counted sprite is taken off, which keeps the count equal to the number of set flags.
    // Wheeling and veering then pause until it is in again.
    if (bEntered) --pShow->motion.nEnteredCount;
    bEntered = false;
    BackAlongHeading(mo);
    SetVisible(false);
    pShow->pendingSounds.bExitSoundPending = true;
    return;
  }
  // The hold is shared: whichever sprite finds it at 0 relaunches the flock for all, and arming it
  // again at the end keeps the next sprites from repeating that.
  if (pShow->motion.nResetHold == 0) {
    for (int32_t i = 0; i < v.cast.nActors; ++i) {
      auto* flock = dynamic_cast<FlockMotion*>(v.cast[i]);
      if (!flock || !flock->pMotion) continue;
      flock->SetVisible(false);
      flock->ArmStartDelay();
      flock->ArmLife();
      flock->Launch();
    }
    // The launches above cleared every bEntered but left the count alone.
    pShow->motion.nEnteredCount = 0;
    RebuildBackdrop();
    ArmResetHold();
  }
}

// --- WanderMotion ---

void WanderMotion::Start(ShowContext& context) {
  BaseStart(context);
  Launch();
}

void WanderMotion::Launch() {
  const ShowContext& v = *pShow;
  const Rect& rc = v.mapping.rcFrom;
  Motion& mo = *pMotion;
  const int32_t w = rc.Width();
  const int32_t h = rc.Height();
  PlaceBeyondEdge(EdgeEntry::TopOrCorners);
  const int32_t tx = RandMod(w) + rc.left;
  const int32_t ty = RandMod(h) + rc.top;
  // The angle runs from the target to the sprite, and the half turn reverses it: from (0, 0) to a
  // target at (100, 100) it is about -135, giving a heading of about 45.
  mo.dHeading =
      WrapDegrees(TruncToInt(ExactAtan2(mo.dY - ty, mo.dX - tx) * kRadiansToDegrees) + 180);
  if (v.show.nSpinRate != 0) {
    nWobbleFrames = 100 - RandMod(v.show.nSpinRate);
    nWobble = RandMod(15) - 7;
  } else {
    nWobbleFrames = 0;
    nWobble = 0;
  }
  // The chain belongs to the whole cast, so only the first launch clears it; a sprite relaunched
  // later at the end of its life leaves the links alone.
  if (!pShow->motion.bFollowReady) {
    pShow->motion.bFollowReady = true;
    // The array starts as zeros, which would make everyone follow instance 0.
    std::fill(std::begin(pShow->motion.anFollow), std::end(pShow->motion.anFollow), -1);
    pShow->motion.nFollowLinks = 0;
  }
  FaceEntryDirection();
}

void WanderMotion::Step() {
  if (!StepPrologue()) return;
  ShowContext& v = *pShow;
  Motion& mo = *pMotion;
  const Rect& rc = v.mapping.rcFrom;
  MoveAlongHeading(v.show.nSpinRate == 0 && v.show.bFaceTravel, 1000);
  CountDownLife();
  CountDownResetHold();
  if (RandMod(10) == 7) mo.dHeading += RandMod(20) - 10;  // a little jitter
  mo.dHeading = WrapDegrees(mo.dHeading);
  if (v.show.nTurnRate != 0) mo.dHeading = WrapDegrees(mo.dHeading + v.show.nTurnRate * 0.1);
  // The wobble is added on every step until its frames run out, so it bends the path into an arc:
  // 3 degrees over 80 steps turns the sprite by 240.
  if (nWobbleFrames != 0) {
    --nWobbleFrames;
  } else if (v.show.nSpinRate != 0) {
    nWobble = RandMod(15) - 7;
    nWobbleFrames = 100 - RandMod(v.show.nSpinRate);
  }
  mo.dHeading = WrapDegrees(mo.dHeading + nWobble);
  if (v.show.bFaceTravel) dRotation = mo.dHeading;

  if (IsOffField() && RandMod(30) == 24) {
    // Strayed off the field: head back for a random point.
    const int32_t tx = RandMod(rc.Width()) + rc.left;
    const int32_t ty = RandMod(rc.Height()) + rc.top;
    // Target minus sprite already points the right way, so no half turn is needed. The result can
    // be negative until the next step wraps it.
    mo.dHeading = TruncToInt(ExactAtan2(ty - mo.dY, tx - mo.dX) * kRadiansToDegrees);
    nWobble = 0;
    nWobbleFrames = 0;
    FaceEntryDirection();
  }

  if (mo.nLife == 0 && (v.show.nLifetime <= 25 || IsOffField())) {
    ArmStartDelay();
    ArmLife();
    Launch();
    SetVisible(false);
    pShow->pendingSounds.bExitSoundPending = true;
    return;
  }
  if (pShow->motion.nResetHold == 0) {
    for (int32_t i = 0; i < v.cast.nActors; ++i) {
      auto* wander = dynamic_cast<WanderMotion*>(v.cast[i]);
      if (!wander || !wander->pMotion) continue;
      wander->SetVisible(false);
      wander->ArmStartDelay();
      wander->ArmLife();
      wander->Launch();
    }
    RebuildBackdrop();
    ArmResetHold();
    pShow->motion.bFollowReady = false;  // the next launch clears the chain
  }
}

// Handles the whole cast in one call, so calling it on several instances in a frame would grow and
// steer the chain several times.
void WanderMotion::EndFrame() {
  ShowContext& v = *pShow;
  ActorInstance::EndFrame();  // the sounds
  MotionState& motion = v.motion;
  // Two draws share one setting: at 20, about 2 percent of frames change the chain, and of those a
  // fifth add a link and the rest try to remove one.
  if (RandMod(1000) < v.show.nReverseChance) {
    if (RandMod(100) < v.show.nReverseChance) {
      if (motion.nFollowLinks >= v.cast.nActors || motion.nFollowLinks >= kMaxFollowLinks) return;
      ++motion.nFollowLinks;
      motion.anFollow[motion.nFollowLinks] = motion.nFollowLinks - 1;
    } else if (motion.nFollowLinks >= 1) {
      motion.anFollow[motion.nFollowLinks] = -1;
      --motion.nFollowLinks;
    }
  }
  // Each follower turns up to 20 degrees towards the one ahead of it (not
  // the short way round).
  const int32_t followers = std::min<int32_t>(v.cast.nActors, kFollowSlots);
  // Steering reads positions and writes only headings, so the order of the followers does not
  // matter.
  for (int32_t i = 0; i < followers; ++i) {
    const int32_t leader = motion.anFollow[i];
    if (leader == -1 || leader < 0 || leader >= v.cast.nActors) continue;
    ActorInstance* follower = v.cast[i];
    const ActorInstance* ahead = v.cast[leader];
    if (!follower || !follower->pMotion || !ahead || !ahead->pMotion) continue;
    Motion& mo = *follower->pMotion;
    int32_t n = TruncToInt(ExactAtan2(ahead->pMotion->dY - mo.dY, ahead->pMotion->dX - mo.dX) *
                           kRadiansToDegrees);
    if (n < 0) n += 360;
    if (n > 360) n -= 360;
    // Within 20 degrees the heading stays as it is. At heading 350 with the leader at 10, 30 is
    // less than 350, so it turns down to 330, the long way.
    if (n - 20 > mo.dHeading)
      mo.dHeading += 20;
    else if (n + 20 < mo.dHeading)
      mo.dHeading -= 20;
    mo.dHeading = WrapDegrees(mo.dHeading);
  }
}

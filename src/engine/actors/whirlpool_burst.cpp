// Show types 2 and 5: motions about the playfield's centre whose size and
// speed follow the distance from it, spiralling in (WhirlpoolMotion) or
// bursting out (BurstMotion).
#include <algorithm>
#include <cmath>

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

// A difference or product of speeds wrapped into 32 bits as a 32-bit machine
// would, so that absurd speed levels cannot overflow.
int32_t Wrap32(int64_t v) { return WrapToInt32(v); }

Point FieldCentre(const Rect& rc) {
  return Point{rc.left + rc.Width() / 2, rc.top + rc.Height() / 2};
}

// Hidden, re-armed and sent to its entry point; it comes back after its
// delay.
void SendRound(ActorInstance& actor) {
  actor.ArmStartDelay();
  actor.ArmLife();
  actor.pShow->pendingSounds.bExitSoundPending = true;
  actor.SetVisible(false);
  actor.Reposition();
}

// Every instance in cast order starts again from its entry point.
void RestartCast(ShowContext& v) {
  for (int32_t i = 0; i < v.cast.nActors; ++i) {
    ActorInstance* actor = v.cast[i];
    if (!actor || !actor->pMotion) continue;
    actor->SetVisible(false);
    actor->ArmStartDelay();
    actor->ArmLife();
    actor->Reposition();
  }
}
}  // namespace

// --- WhirlpoolMotion ---

void WhirlpoolMotion::Start(ShowContext& context) {
  BaseStart(context);
  Reposition();
}

void WhirlpoolMotion::Reposition() {
  const ShowContext& v = *pShow;
  const Rect& rc = v.mapping.rcFrom;
  Motion& mo = *pMotion;
  PlaceBeyondEdge(EdgeEntry::AlongSide);
  Point aim = FieldCentre(rc);
  const int32_t turn = v.show.nTurnRate;
  if (turn / 2 != 0) {
    aim.x += RandMod(turn) - turn / 2;
    aim.y += RandMod(turn) - turn / 2;
  }
  nAimHeading = TruncToInt(ExactAtan2(aim.y - mo.dY, aim.x - mo.dX) * kRadiansToDegrees);
  if (nAimHeading > 360) nAimHeading -= 360;
  if (nAimHeading < 0) nAimHeading += 360;
  mo.dHeading = nAimHeading;
  bOrbitReversed = false;
  dRotation = mo.dHeading;
  ArmStartDelay();
  FaceEntryDirection();
}

void WhirlpoolMotion::Step() {
  if (!StepPrologue()) return;
  ShowContext& v = *pShow;
  Motion& mo = *pMotion;
  const double px = mo.dX;
  const double py = mo.dY;
  ApplySpin();
  CountDownLife();
  CountDownResetHold();
  const double rd = std::min(RelativeDistance(), 1.0);
  mo.dSpeed = nMinSpeed + TruncToInt((nMaxSpeed - nMinSpeed) * rd);
  nWidth = std::max(TruncToInt(dBaseWidth * rd * 1.4), 4);
  nHeight = std::max(TruncToInt(dBaseHeight * rd * 1.4), 4);
  if (RandMod(1000) < v.show.nReverseChance) bOrbitReversed = !bOrbitReversed;

  // Turn about the centre by a degrees while the distance shrinks by f; the
  // position becomes whole world units.
  double a = v.show.nTurnRate * 0.02;
  if (bOrbitReversed) a = -a;
  const double f = 1 - mo.dSpeed * 0.000025;
  const Point c = FieldCentre(v.mapping.rcFrom);
  const double ox = (mo.dX - c.x) * f;
  const double oy = (mo.dY - c.y) * f;
  const double t = a * kDegreesToRadians;
  mo.dX = std::trunc(ox * ExactCos(t) - oy * ExactSin(t)) + c.x;
  mo.dY = std::trunc(oy * ExactCos(t) + ox * ExactSin(t)) + c.y;

  double heading = ExactAtan2(mo.dY - py, mo.dX - px) * kRadiansToDegrees;
  if (heading < 0) heading += 360;
  if (heading > 360) heading -= 360;
  mo.dHeading = heading;
  if (v.show.nSpinRate == 0 && v.show.bFaceTravel) dRotation = mo.dHeading;

  if (rd < 0.05 || (mo.nLife == 0 && (v.show.nLifetime <= 25 || rd < 0.1))) {
    SendRound(*this);
    return;
  }
  if (pShow->motion.nResetHold == 0) {
    RestartCast(v);
    RebuildBackdrop();
    ArmResetHold();
  }
}

// --- BurstMotion ---

void BurstMotion::Start(ShowContext& context) {
  BaseStart(context);
  nMaxSpeed = Wrap32(int64_t(nMaxSpeed) * 2);
  Reposition();
}

void BurstMotion::Reposition() {
  const Point c = FieldCentre(pShow->mapping.rcFrom);
  pMotion->dX = c.x;
  pMotion->dY = c.y;
  pMotion->dSpeed = 800;
  nWidth = nHeight = 4;
  ChooseHeading();
  FaceEntryDirection();
}

void BurstMotion::Step() {
  if (!StepPrologue()) return;
  ShowContext& v = *pShow;
  Motion& mo = *pMotion;
  MoveAlongHeading(v.show.nSpinRate == 0 && v.show.bFaceTravel, 800);
  CurveHeading();
  CountDownLife();
  CountDownResetHold();
  ApplySpin();
  const double rd = RelativeDistance();
  mo.dSpeed = std::max(Wrap32(int64_t(nMaxSpeed) - nMinSpeed) * rd + nMinSpeed, 800.0);
  nWidth = std::max(TruncToInt(dBaseWidth * rd * 1.2), 4);
  nHeight = std::max(TruncToInt(dBaseHeight * rd * 1.2), 4);
  if (RandMod(100000) < v.show.nReverseChance) {
    // The whole cast turns about.
    for (int32_t i = 0; i < v.cast.nActors; ++i) {
      ActorInstance* actor = v.cast[i];
      if (!actor || !actor->pMotion) continue;
      double& heading = actor->pMotion->dHeading;
      heading += 180;
      if (heading > 360) heading -= 360;
    }
  }
  if (IsOffField() || (mo.nLife == 0 && (v.show.nLifetime <= 25 || rd > 0.9))) {
    SendRound(*this);
    return;
  }
  if (pShow->motion.nResetHold == 0) {
    RestartCast(v);  // the burst keeps its backdrop
    ArmResetHold();
  }
}

// Show types 0 and 1: sprites that rebound from the playfield's edges, flying
// freely (BounceMotion) or under gravity (FallMotion).
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/actors/cast.h"
#include "engine/actors/motion_state.h"
#include "engine/actors/motions.h"
#include "engine/actors/show_context.h"
#include "engine/core/exact_math.h"
#include "engine/core/numeric.h"
#include "engine/core/process_state.h"
#include "engine/imaging/image.h"
#include "engine/project/project_content.h"
#include "engine/project/show_parameters.h"
#include "engine/sound/pending_sounds.h"

namespace {

struct BounceBox {
  int32_t hx = 0;  // half-width, world units
  int32_t hy = 0;
};

// Half the opaque extent of the picture the draw item shows now; an item
// without a picture (not added yet) has no extent.
BounceBox MeasureBounceBox(const ActorInstance& actor) {
  const ShowContext& v = *actor.pShow;
  Rect e;
  if (const Image* shown = actor.ShownImage()) shown->OpaqueExtent(e);
  return BounceBox{v.mapping.PixelsToWorldX((e.right - e.left) / 2),
                   v.mapping.PixelsToWorldY((e.bottom - e.top) / 2)};
}
}  // namespace

// --- BounceMotion ---

void BounceMotion::Start(ShowContext& context) {
  BaseStart(context);
  Reposition();
}

void BounceMotion::Reposition() {
  const Rect& rc = pShow->mapping.rcFrom;
  Motion& mo = *pMotion;
  dDirX = Rand() % 2 == 1 ? -1.0 : 1.0;
  dDirY = Rand() % 2 == 1 ? -1.0 : 1.0;
  mo.dX = RandMod(rc.Width()) + rc.left;
  mo.dY = RandMod(rc.Height()) + rc.top;
  // Back along the line of travel, so that the sprite flies in through the
  // chosen point.
  const double t = mo.dHeading * kDegreesToRadians;
  mo.dX -= ExactCos(t) * dDirX * 8000;
  mo.dY -= ExactSin(t) * dDirY * 8000;
  dRotation = pShow->show.bFaceTravel ? mo.dHeading : 0.0;
  bEntered = false;
}

void BounceMotion::Step() {
  if (!StepPrologue()) return;
  ShowContext& v = *pShow;
  Motion& mo = *pMotion;
  if (v.show.nTurnRate != 0 && bEntered)
    mo.dHeading = WrapDegrees(mo.dHeading + v.show.nTurnRate * 0.1);
  MoveAlongHeading(v.show.nSpinRate == 0 && v.show.bFaceTravel, 800);
  ApplySpin();
  CountDownLife();
  CountDownResetHold();

  const BounceBox box = MeasureBounceBox(*this);
  const int32_t hx = box.hx;
  const int32_t hy = box.hy;
  const int32_t w = v.mapping.rcFrom.Width();
  const int32_t h = v.mapping.rcFrom.Height();
  if (!bEntered && hx < mo.dX && TruncToInt(mo.dX) < w - hx && hy < TruncToInt(mo.dY) &&
      TruncToInt(mo.dY) < h - hy)
    bEntered = true;

  if (bEntered) {
    // A wall reverses the component across it; with the reverse chance the
    // other one too, which sends the sprite back the way it came.
    auto sideHit = [&]() {
      dDirX = -dDirX;
      if (RandMod(100) < v.show.nReverseChance) dDirY = -dDirY;
      pShow->pendingSounds.bBounceSoundPending = true;
    };
    auto endHit = [&]() {
      dDirY = -dDirY;
      if (RandMod(100) < v.show.nReverseChance) dDirX = -dDirX;
      pShow->pendingSounds.bBounceSoundPending = true;
    };
    if (mo.dX < hx) {
      mo.dX = hx;
      sideHit();
    }
    if (mo.dX > w - hx) {
      mo.dX = w - hx;
      sideHit();
    }
    if (TruncToInt(mo.dY) < hy) {
      mo.dY = hy;
      endHit();
    }
    if (TruncToInt(mo.dY) > h - hy) {
      mo.dY = h - hy;
      endHit();
    }
  }

  const double rd = RelativeDistance();
  if (mo.nLife == 0 && (v.show.nLifetime <= 25 || rd > 0.9)) {
    ArmStartDelay();
    ArmLife();
    Reposition();
    SetVisible(false);
    pShow->pendingSounds.bExitSoundPending = true;
    return;
  }
  if (pShow->motion.nResetHold == 0) {
    // Only instances that have appeared take part, in the draw list's order,
    // which is the order their item handles were given out.
    std::vector<ActorInstance*> cast;
    for (int32_t i = 0; i < v.cast.nActors; ++i)
      if (v.cast[i] && v.cast[i]->pMotion && v.cast[i]->nDrawItem != 0) cast.push_back(v.cast[i]);
    std::stable_sort(cast.begin(), cast.end(), [](const ActorInstance* a, const ActorInstance* b) {
      return a->nDrawItem < b->nDrawItem;
    });
    for (ActorInstance* actor : cast) {
      actor->SetVisible(false);
      actor->ArmStartDelay();
      actor->ArmLife();
      actor->Reposition();
    }
    RebuildBackdrop();
    ArmResetHold();
  }
}

// --- FallMotion ---

void FallMotion::Start(ShowContext& context) {
  BaseStart(context);
  Reposition();
}

void FallMotion::Reposition() {
  const ShowContext& v = *pShow;
  const Rect& rc = v.mapping.rcFrom;
  Motion& mo = *pMotion;
  const int32_t w = rc.Width();
  const int32_t h = rc.Height();
  mo.dX = RandMod(w) + rc.left;
  mo.dY = RandMod(h / 3) + rc.top;
  mo.dY -= h / 2;  // above the playfield
  int64_t g = 2 * int64_t(nMaxSpeed);
  if (g < 1) g = 1;
  mo.dSpeed = RandMod(g);
  const int32_t m = RandMod(100);
  const double t = mo.dHeading * kDegreesToRadians;
  dVelX = v.show.nTurnRate * (1 + 2 * m * ExactCos(t));
  dVelY = ExactSin(t) * mo.dSpeed * 0.1;
  dGravity = 1.0;
  bEntered = false;
  dSpinVel = v.show.nSpinRate;
  dRotation = 0;
}

void FallMotion::Step() {
  if (!StepPrologue()) return;
  ShowContext& v = *pShow;
  Motion& mo = *pMotion;
  CountDownLife();
  CountDownResetHold();
  dRotation = WrapDegrees(dRotation + dSpinVel * 0.3333333333333333);
  double vx = dVelX;
  double vy = dVelY;
  if (v.show.bDoubleSpeed) {
    vx *= 2;
    vy *= 2;
  }
  mo.dX += vx * 0.01;
  mo.dY += vy * 0.01;
  dSpinVel *= 0.995;
  dVelX *= 0.995;

  const BounceBox box = MeasureBounceBox(*this);
  const int32_t hx = box.hx;
  const int32_t hy = box.hy;
  const int32_t w = v.mapping.rcFrom.Width();
  const int32_t h = v.mapping.rcFrom.Height();
  if (!bEntered && TruncToInt(mo.dX) > hx && TruncToInt(mo.dX) < w - hx && TruncToInt(mo.dY) > hy &&
      TruncToInt(mo.dY) < h - hy)
    bEntered = true;

  // The side walls act before the sprite has entered too; only an entered
  // sprite makes them sound.
  if (TruncToInt(mo.dX) < hx || TruncToInt(mo.dX) > w - hx) {
    if (bEntered) pShow->pendingSounds.bBounceSoundPending = true;
    dVelX *= -0.7;
    dSpinVel *= -0.7;
    if (TruncToInt(mo.dX) < hx) mo.dX = hx;
    if (TruncToInt(mo.dX) > w - hx) mo.dX = w - hx;
  }
  if ((bEntered && mo.dY < hy) || TruncToInt(mo.dY) > h - hy) {
    if (dVelY - 0.7 * dVelY > 1000)
      pShow->pendingSounds.bBounceSoundPending = true;  // a hard landing
    dVelY *= -0.7;
    if (TruncToInt(mo.dY) < hy) mo.dY = hy;
    if (TruncToInt(mo.dY) > h - hy) mo.dY = h - hy;
  }

  // Any bounce of this frame may give a random kick and a fresh spin.
  if (pShow->pendingSounds.bBounceSoundPending && RandMod(100) < v.show.nReverseChance) {
    dVelY *= RandMod(100) * 0.01 + 0.5;
    dSpinVel = v.show.nSpinRate;
    return;
  }
  if (mo.nLife == 0) {
    ArmStartDelay();
    ArmLife();
    dGravity = 1.0;
    bEntered = false;
    Reposition();
    SetVisible(false);
    pShow->pendingSounds.bExitSoundPending = true;
    return;
  }
  if (pShow->motion.nResetHold != 0) {
    dVelY += nMaxSpeed * dGravity * 0.1;
    return;
  }
  for (int32_t i = 0; i < v.cast.nActors; ++i) {
    ActorInstance* actor = v.cast[i];
    if (!actor || !actor->pMotion) continue;
    actor->ArmStartDelay();
    actor->ArmLife();
    if (auto* fall = dynamic_cast<FallMotion*>(actor)) {
      fall->bEntered = false;
      fall->dGravity = 1.0;
    }
    actor->Reposition();
    actor->SetVisible(false);
  }
  RebuildBackdrop();
  pShow->pendingSounds.bExitSoundPending = true;
  ArmResetHold();
}

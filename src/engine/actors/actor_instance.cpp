#include "engine/actors/actor_instance.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "engine/actors/motions.h"
#include "engine/imaging/image.h"
#include "engine/shell/process_state.h"
#include "engine/shell/random.h"
#include "engine/shell/services.h"
#include "engine/shell/viewer.h"
#include "engine/sound/sound_effects.h"

namespace {
constexpr double kDegToRad = 0.0174532925;
constexpr double kRadToDeg = 57.29577957855229;

// Products of show parameters are formed in 64 bits and brought back into
// the int32 fields the way a 32-bit machine would wrap them.
int32_t To32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }
}  // namespace

int32_t nResetHold = 0;
int32_t bBounceSoundPending = 0;
int32_t bAppearSoundPending = 0;
int32_t bExitSoundPending = 0;

void ResetMotionGlobals() {
  nResetHold = 0;
  bBounceSoundPending = 0;
  bAppearSoundPending = 0;
  bExitSoundPending = 0;
  nEnteredCount = 0;
  std::fill(std::begin(anFollow), std::end(anFollow), 0);
  bFollowReady = 0;
  nFollowLinks = 0;
  nClearTimer = 0;
  dSharedRotation = -1.0;
}

int32_t RandMod(int64_t n) {
  const int64_t r = Rand();
  if (n < 0) n = -n;
  return n == 0 ? 0 : static_cast<int32_t>(r % n);
}

int32_t WrapIntoRange(int32_t value, int32_t a, int32_t b) {
  const int32_t lo = std::min(a, b);
  const int32_t hi = std::max(a, b);
  int64_t v = value;
  if (v < lo) v += hi;
  if (v > hi) v -= hi;
  return To32(v);
}

double PointDistance(Point p, Point q) {
  if (p == q) return 0.0;
  const int64_t dx = int64_t(p.x) - q.x;
  const int64_t dy = int64_t(p.y) - q.y;
  return std::sqrt(double(dx * dx + dy * dy));
}

double WrapDegrees(double angle) {
  if (angle > 360) angle -= 360;
  if (angle < 0) angle += 360;
  return angle;
}

// --- Base start and the helpers it calls ---

void ActorInstance::BaseStart(Viewer& viewer) {
  pViewer = &viewer;
  nState = kActive;
  pMotion = std::make_unique<Motion>();
  ChooseActor();
  ChooseSpeed();
  ChooseSize();
  PlaceAtRandom();
  ChooseHeading();
  ChooseRotation();
  ArmStartDelay();
  ArmLife();
  ArmResetHold(viewer);
  dDirX = dDirY = 1.0;
  bMirror = bFlip = 0;
  nDrawItem = 0;
}

Image* ActorInstance::NextActorAfter(Image* image) {
  if (!image) return nullptr;
  if (image->frameCount <= 1) return image->next;
  Image* p = image->first;
  while (p && p->first == image->first) p = p->next;
  return p;
}

void ActorInstance::ChooseActor() {
  Viewer& v = *pViewer;
  if (!v.bRandomActorChoice) {
    pFrame = v.pNextCatalogueEntry;
    Image* next = NextActorAfter(pFrame);
    v.pNextCatalogueEntry = next ? next : v.pActorCatalogue;
    return;
  }
  int32_t n = 0;
  for (Image* a = v.pActorCatalogue; a; a = NextActorAfter(a)) ++n;
  DebugLog("Found this many anim/non-anim actors:");
  DebugLog(std::to_string(n).c_str());
  if (n == 0) {
    pFrame = nullptr;
    return;
  }
  // A positive bias takes weight from the earlier actors and gives it to the
  // later ones, a negative bias the other way round.
  const int64_t weight = 100 / n;
  const int64_t a = v.nActorBias;
  int64_t b = a / 2;
  if (b < 0) b = -b;
  const int64_t step = (a < 0 ? -a : a) / n;
  std::unique_ptr<int64_t[]> weights(new int64_t[size_t(n)]);
  int64_t sum = 0;
  for (int32_t j = 0; j < n; ++j) {
    int64_t w = a > 0 ? weight - b : weight + b;
    if (w <= 1) w = 1;
    weights[size_t(j)] = w;
    sum += w;
    b -= step;
  }
  const int64_t r = RandMod(sum);
  int64_t t = 0;
  Image* actor = v.pActorCatalogue;
  for (int32_t j = 0; j < n && actor; ++j) {
    if (t <= r && r <= t + weights[size_t(j)]) break;
    t += weights[size_t(j)];
    actor = NextActorAfter(actor);
  }
  pFrame = actor;
  v.pNextCatalogueEntry = actor;
}

void ActorInstance::ChooseSpeed() {
  Viewer& v = *pViewer;
  if (v.nSpeed < 1) v.nSpeed = 1;
  nMinSpeed = 100;
  int64_t maxSpeed = (int64_t(v.nSpeed) + 1) * 100;
  if (v.bDoubleSpeed) maxSpeed *= 2;
  nMaxSpeed = To32(maxSpeed);
  pMotion->dSpeed = nMaxSpeed;
  const int32_t variation = v.nSpeedVariation;
  if (variation != 0) {
    const int32_t r = RandMod(variation);
    const int32_t c = TruncToInt(nMaxSpeed * (r * 0.01));
    if (variation > 0) {
      nMaxSpeed = To32(int64_t(nMaxSpeed) + c);
      if (c > 0) pMotion->dSpeed += RandMod(c);
    } else {
      nMaxSpeed = To32(int64_t(nMaxSpeed) - c);
      if (c > 0) pMotion->dSpeed -= RandMod(c);
    }
  }
  nMaxSpeed = std::max(nMaxSpeed, 100);
  pMotion->dSpeed = std::max(pMotion->dSpeed, 100.0);
}

void ActorInstance::ChooseSize() {
  const Viewer& v = *pViewer;
  const int32_t w0 = Image::Width(pFrame);
  const int32_t h0 = Image::Height(pFrame);
  // Without a frame (an empty catalogue) the sprite is square.
  const double aspect = (w0 > 0 && h0 > 0) ? double(w0) / double(h0) : 1.0;
  double s = w0 * double(v.nSizePercent) * 0.01;
  if (s < 4.0) s = 4.0;
  if (v.nSizeVariation > 0) {
    const double f = RandMod(v.nSizeVariation) * 0.005;
    if (Rand() % 2 == 1)
      s += s * f;
    else
      s -= s * f;
  }
  nWidth = TruncToInt(s);
  nHeight = TruncToInt(nWidth / aspect);
  dBaseWidth = nWidth;
  dBaseHeight = nHeight;
}

void ActorInstance::PlaceAtRandom() {
  const CoordMapping& m = pViewer->mapping;
  const Rect& rc = m.rcFrom;
  const int64_t a = m.PixelsToWorldX(nWidth);
  const int64_t b = m.PixelsToWorldY(nHeight);
  pMotion->dX = double(RandMod(rc.Width() + 2 * a) - a + rc.left);
  pMotion->dY = double(RandMod(rc.Height() + 2 * b) - b + rc.top);
}

int32_t ActorInstance::DirectionWithVariation() {
  const Viewer& v = *pViewer;
  const int64_t variation = v.nDirectionVariation;
  int64_t h = 0;
  if (2 * variation != 0) h = RandMod(2 * variation) - variation;
  h += v.nDirection;
  return WrapIntoRange(To32(h), 0, 360);
}

void ActorInstance::ChooseHeading() { pMotion->dHeading = DirectionWithVariation(); }

void ActorInstance::ChooseRotation() { dRotation = RandMod(360); }

void ActorInstance::ArmStartDelay() {
  nState = kWaiting;
  const int32_t delay = pViewer->nStartDelay;
  nCountdown = delay > 0 ? RandMod(3 * int64_t(delay)) : 0;
}

void ActorInstance::ArmLife() {
  const int32_t lifetime = pViewer->nLifetime;
  pMotion->nLife = To32(int64_t(lifetime) * 10 + TruncToInt(lifetime * 0.2));
}

void ActorInstance::ArmResetHold(const Viewer& viewer) {
  nResetHold = To32(int64_t(viewer.nResetInterval) * 100);
}

// --- The state machine and the per-step helpers ---

int32_t ActorInstance::AdvanceState() {
  switch (nState) {
    case kPaused:
      if (nCountdown > 0)
        --nCountdown;
      else
        nState = kActive;
      return kPaused;
    case kWaiting:
      if (nCountdown > 0) {
        --nCountdown;
      } else {
        bAppearSoundPending = 1;
        nState = kActive;
      }
      return kWaiting;
    default: {
      const int32_t chance = pViewer->nPauseChance;
      if (RandMod(100) < chance) {
        nState = kPaused;
        nCountdown = chance > 0 ? RandMod(chance) / 5 : 0;
      }
      return 0;
    }
  }
}

bool ActorInstance::StepPrologue() {
  const int32_t r = AdvanceState();
  if (r == kWaiting) return false;
  if (r != kPaused) AdvanceFrame();
  SetVisible(1);
  return true;
}

void ActorInstance::AdvanceFrame() {
  if (!pFrame || pFrame->frameCount <= 1 || !pFrame->first) return;
  int32_t k = pFrame->frameIndex + 1;
  if (k >= pFrame->frameCount) k = 0;
  Image* p = pFrame->first;
  for (int32_t i = 0; i < k && p->next; ++i) p = p->next;
  pFrame = p;
}

void ActorInstance::ApplySpin() {
  dRotation = WrapDegrees(dRotation + pViewer->nSpinRate * 0.2);
}

double ActorInstance::RelativeDistance() const {
  const Rect& rc = pViewer->mapping.rcFrom;
  const int32_t cx = rc.left + (rc.right - rc.left) / 2;
  const int32_t cy = rc.top + (rc.bottom - rc.top) / 2;
  const double ex = pMotion->dX - cx;
  const double ey = pMotion->dY - cy;
  const double d2 = ex * ex + ey * ey;
  const double d = d2 == 0 ? 1.0 : std::sqrt(std::trunc(d2));
  const double m = PointDistance(Point{cx, cy}, Point{rc.left, rc.top});
  return d / m;
}

void ActorInstance::CurveHeading() {
  pMotion->dHeading =
      WrapDegrees(pMotion->dHeading + pViewer->nTurnRate * RelativeDistance() * 0.1);
}

void ActorInstance::MoveAlongHeading(bool bTurnToTravel, double dDivisor) {
  const Viewer& v = *pViewer;
  Motion& mo = *pMotion;
  const double t = mo.dHeading * kDegToRad;
  double dx = std::cos(t) * dDirX * mo.dSpeed / dDivisor;
  double dy = std::sin(t) * dDirY * mo.dSpeed / dDivisor;
  if (v.bDoubleSpeed) {
    dx *= 2;
    dy *= 2;
  }
  const double wx = v.mapping.PixelsToWorldXd(dx);
  const double wy = v.mapping.PixelsToWorldYd(dy);
  mo.dX += wx;
  mo.dY += wy;
  if (bTurnToTravel) {
    int32_t r = TruncToInt(std::atan2(wy, wx) * kRadToDeg);
    if (r < 0) r += 360;
    if (r > 360) r -= 360;
    dRotation = r;
  }
}

void ActorInstance::NudgeAlongHeading(bool bTurnToTravel, int32_t* pFlip) {
  const Viewer& v = *pViewer;
  Motion& mo = *pMotion;
  const double t = mo.dHeading * kDegToRad;
  const double dx = std::cos(t) * dDirX * mo.dSpeed * 0.00125;
  const double dy = std::sin(t) * dDirY * mo.dSpeed * 0.00125;
  double wx = v.mapping.PixelsToWorldXd(dx);
  double wy = v.mapping.PixelsToWorldYd(dy);
  if (v.bDoubleSpeed) {
    wx *= 2;
    wy *= 2;
  }
  mo.dX += wx;
  mo.dY += wy;
  if (bTurnToTravel) dRotation = TruncToInt(std::atan2(wy, wx) * kRadToDeg);
  if (pFlip) *pFlip = wx < 0 ? 1 : 0;
  if (dRotation < 0) dRotation += 360;
  if (dRotation > 360) dRotation -= 360;
}

void ActorInstance::FaceEntryDirection() {
  if (!pViewer->bFaceTravel)
    dRotation = 0;
  else if (!bRotateActors)
    NudgeAlongHeading(pViewer->nSpinRate == 0, &bFlip);
}

void ActorInstance::CountDownLife() {
  if (pViewer->nLifetime < 100) pMotion->nLife = std::max(0, pMotion->nLife - 1);
}

void ActorInstance::CountDownResetHold(const Viewer& viewer) {
  if (viewer.nResetInterval < 100) nResetHold = std::max(0, nResetHold - 1);
}

bool ActorInstance::IsOffField() const {
  const CoordMapping& m = pViewer->mapping;
  const Rect& rc = m.rcFrom;
  const int32_t a = m.PixelsToWorldX(nWidth / 3);
  const int32_t b = m.PixelsToWorldY(nHeight / 3);
  const Motion& mo = *pMotion;
  return mo.dX - a >= rc.right || mo.dX + a <= rc.left || mo.dY - b >= rc.bottom ||
         mo.dY + b <= rc.top;
}

void ActorInstance::SetVisible(int32_t visible) {
  pViewer->display.SetObjectVisible(nDrawItem, visible);
}

void ActorInstance::RebuildBackdrop() { pViewer->display.SetBackdrop(nullptr, 0); }

const Image* ActorInstance::ShownImage() const {
  return pViewer->display.GetObjectImage(nDrawItem);
}

void ActorInstance::EndFrame() { PlaySounds(*pViewer); }

std::unique_ptr<ActorInstance> CreateActorInstance(int32_t showType) {
  switch (showType) {
    case 0: return std::make_unique<BounceMotion>();
    case 1: return std::make_unique<FallMotion>();
    case 2: return std::make_unique<WhirlpoolMotion>();
    case 3: return std::make_unique<FlockMotion>();
    case 4: return std::make_unique<WanderMotion>();
    case 5: return std::make_unique<BurstMotion>();
    case 6: return std::make_unique<StampMotion>();
    default: return nullptr;
  }
}

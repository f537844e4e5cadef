/*
 * Sets up a sprite from the show's parameters, runs its waiting, pausing and moving states, and
 * supplies the movement arithmetic the behaviours call from their own steps. BaseStart comes
 * first, because it stores the context and creates the motion record that the other helpers
 * dereference. The sprites are coupled through that context: they draw from one random generator,
 * share the catalogue cursor and the reset hold, and raise flags in one set of pending sounds.
 * Adding, removing or reordering a draw therefore changes the later random choices of the whole
 * cast.
 */
#include "engine/actors/actor_instance.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/actors/cast.h"
#include "engine/actors/motion_state.h"
#include "engine/actors/motions.h"
#include "engine/actors/show_context.h"
#include "engine/core/exact_math.h"
#include "engine/core/numeric.h"
#include "engine/core/process_state.h"
#include "engine/core/services.h"
#include "engine/display/display.h"
#include "engine/imaging/image.h"
#include "engine/project/project_content.h"
#include "engine/project/show_parameters.h"
#include "engine/sound/pending_sounds.h"
#include "engine/sound/show_sounds.h"

namespace {
// Products of show parameters are formed in 64 bits and brought back into
// the int32 fields the way a 32-bit machine would wrap them.
int32_t To32(int64_t v) { return WrapToInt32(v); }

// The count less one, never below 0; in 64 bits, since a damaged lifetime
// or reset interval can leave the count at the smallest int32.
int32_t CountDown(int32_t count) { return int32_t(std::max<int64_t>(0, int64_t(count) - 1)); }
}  // namespace

int32_t RandMod(RandomGenerator& random, int64_t n) {
  // Drawn before n is examined, so the generator advances equally for any modulus.
  const int64_t r = random.Next();
  if (n < 0) n = -n;
  return n == 0 ? 0 : static_cast<int32_t>(r % n);
}

int ActorInstance::Rand() { return pShow->process.random.Next(); }

int32_t ActorInstance::RandMod(int64_t n) { return ::RandMod(pShow->process.random, n); }

// With bounds 0 and 360, -30 becomes 330 and 400 becomes 40, but 800 only comes down to 440. The
// correction is hi itself, not hi - lo, so it amounts to a full turn only when the lower bound is
// 0.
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

void ActorInstance::BaseStart(ShowContext& context) {
  // The order matters: the helpers below need pShow and pMotion, ChooseSize measures the frame
  // ChooseActor picked, and PlaceAtRandom widens the field by the size just chosen.
  pShow = &context;
  nState = ActorState::Active;
  pMotion = std::make_unique<Motion>();
  ChooseActor();
  ChooseSpeed();
  ChooseSize();
  PlaceAtRandom();
  ChooseHeading();
  ChooseRotation();
  ArmStartDelay();
  ArmLife();
  ArmResetHold();
  dDirX = dDirY = 1.0;
  bMirror = bFlip = false;
  nDrawItem = 0;
}

Image* ActorInstance::NextActorAfter(Image* image) {
  if (!image) return nullptr;
  if (image->frameCount <= 1) return image->next;
  // Relies on the frames of one sequence standing together in the list: the walk starts at the
  // first frame and passes all that share it.
  Image* p = image->first;
  while (p && p->first == image->first) p = p->next;
  return p;
}

void ActorInstance::ChooseActor() {
  ShowContext& v = *pShow;
  if (!v.show.bRandomActorChoice) {
    // The cursor is shared by the cast, so successive sprites take successive actors. After the
    // last actor, or from a null cursor, it returns to the head of the catalogue.
    pFrame = v.cast.pNextCatalogueEntry;
    Image* next = NextActorAfter(pFrame);
    v.cast.pNextCatalogueEntry = next ? next : v.project.ActorCatalogue();
    return;
  }
  int32_t n = 0;
  for (Image* a = v.project.ActorCatalogue(); a; a = NextActorAfter(a)) ++n;
  v.services.DebugLog("Found this many anim/non-anim actors:");
  v.services.DebugLog(std::to_string(n).c_str());
  if (n == 0) {
    pFrame = nullptr;
    return;
  }
  // A positive bias takes weight from the earlier actors and gives it to the
  // later ones, a negative bias the other way round.
  const int64_t weight = 100 / n;
  // With 4 actors and a bias of 40, weight is 25, b starts at 20 and step is 10, giving weights 5,
  // 15, 25 and 35. A bias of -40 gives 45, 35, 25 and 15.
  const int64_t a = v.show.nActorBias;
  int64_t b = a / 2;
  if (b < 0) b = -b;
  const int64_t step = (a < 0 ? -a : a) / n;
  std::vector<int64_t> weights(static_cast<size_t>(n));
  int64_t sum = 0;
  for (int32_t j = 0; j < n; ++j) {
    int64_t w = a > 0 ? weight - b : weight + b;
    // The floor of 1 keeps every actor eligible and the sum positive, even with more than 100
    // actors, where 100 / n is 0.
    if (w <= 1) w = 1;
    weights[size_t(j)] = w;
    sum += w;
    b -= step;
  }
  const int64_t r = RandMod(sum);
  int64_t t = 0;
  Image* actor = v.project.ActorCatalogue();
  for (int32_t j = 0; j < n && actor; ++j) {
    if (t <= r && r <= t + weights[size_t(j)]) break;
    t += weights[size_t(j)];
    actor = NextActorAfter(actor);
  }
  pFrame = actor;
  // If the show changes to choosing in turn, the turn resumes with this same actor.
  v.cast.pNextCatalogueEntry = actor;
}

void ActorInstance::ChooseSpeed() {
  ShowContext& v = *pShow;
  if (v.show.nSpeed < 1) v.show.nSpeed = 1;
  nMinSpeed = 100;
  int64_t maxSpeed = (int64_t(v.show.nSpeed) + 1) * 100;
  if (v.show.bDoubleSpeed) maxSpeed *= 2;
  nMaxSpeed = To32(maxSpeed);
  pMotion->dSpeed = nMaxSpeed;
  const int32_t variation = v.show.nSpeedVariation;
  if (variation != 0) {
    // For speed level 5 without doubling the maximum is 600. A variation of 50 that draws r = 25
    // gives c = 150: the maximum becomes 750 and the speed 600 to 749. A variation of -50 with the
    // same draw gives 450 and 451 to 600.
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
  // A variation below -100 can subtract more than the whole speed, hence the floors.
  nMaxSpeed = std::max(nMaxSpeed, 100);
  pMotion->dSpeed = std::max(pMotion->dSpeed, 100.0);
}

void ActorInstance::ChooseSize() {
  const ShowContext& v = *pShow;
  const int32_t w0 = Image::Width(pFrame);
  const int32_t h0 = Image::Height(pFrame);
  // Without a frame (an empty catalogue) the sprite is square.
  const double aspect = (w0 > 0 && h0 > 0) ? double(w0) / double(h0) : 1.0;
  double s = w0 * double(v.show.nSizePercent) * 0.01;
  if (s < 4.0) s = 4.0;
  if (v.show.nSizeVariation > 0) {
    // The factor is half a percent per unit: a variation of 40 draws 0 to 39, so the width changes
    // by at most 19.5 percent either way.
    const double f = RandMod(v.show.nSizeVariation) * 0.005;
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
  const CoordMapping& m = pShow->mapping;
  const Rect& rc = m.rcFrom;
  const int64_t a = m.PixelsToWorldX(nWidth);
  const int64_t b = m.PixelsToWorldY(nHeight);
  // For a field from 0 to 1000 and a = 50, the draw of 0 to 1099 becomes -50 to 1049, so the
  // sprite may start just outside either side.
  pMotion->dX = double(RandMod(rc.Width() + 2 * a) - a + rc.left);
  pMotion->dY = double(RandMod(rc.Height() + 2 * b) - b + rc.top);
}

void ActorInstance::PlaceBeyondEdge(EdgeEntry entry) {
  const Rect& rc = pShow->mapping.rcFrom;
  Motion& mo = *pMotion;
  const int32_t w = rc.Width();
  const int32_t h = rc.Height();
  // After the side is picked, AlongSide takes two draws and TopOrCorners only one.
  const bool alongSide = entry == EdgeEntry::AlongSide;
  // Summed in 64 bits, so that an absurd size cannot overflow.
  switch (RandMod(4)) {
    case 0:
      mo.dX = double(int64_t(rc.left) - TruncToInt(dBaseWidth) - RandMod(100));
      mo.dY = alongSide ? RandMod(h) + rc.top : rc.top;
      break;
    case 1:
      mo.dX = double(int64_t(RandMod(100)) + TruncToInt(dBaseWidth) + rc.right);
      mo.dY = alongSide ? RandMod(h) + rc.top : rc.top;
      break;
    case 2:
      mo.dX = RandMod(w) + rc.left;
      mo.dY = alongSide ? double(int64_t(rc.top) - TruncToInt(dBaseHeight) - RandMod(100)) : rc.top;
      break;
    default:
      mo.dX = RandMod(w) + rc.left;
      mo.dY = alongSide ? double(int64_t(RandMod(100)) + TruncToInt(dBaseHeight) + rc.bottom)
                        : rc.bottom;
      break;
  }
}

int32_t ActorInstance::DirectionWithVariation() {
  const ShowContext& v = *pShow;
  const int64_t variation = v.show.nDirectionVariation;
  int64_t h = 0;
  // A variation of 30 yields -30 to 29; around a direction of 10 that is -20 to 39, and -20 wraps
  // to 340. Without variation no draw is taken.
  if (2 * variation != 0) h = RandMod(2 * variation) - variation;
  h += v.show.nDirection;
  return WrapIntoRange(To32(h), 0, 360);
}

void ActorInstance::ChooseHeading() { pMotion->dHeading = DirectionWithVariation(); }

void ActorInstance::ChooseRotation() { dRotation = RandMod(360); }

void ActorInstance::ArmStartDelay() {
  nState = ActorState::Waiting;
  const int32_t delay = pShow->show.nStartDelay;
  nCountdown = delay > 0 ? RandMod(3 * int64_t(delay)) : 0;
}

void ActorInstance::ArmLife() {
  const int32_t lifetime = pShow->show.nLifetime;
  // A lifetime of 50 gives 500 + 10 = 510 frames.
  pMotion->nLife = To32(int64_t(lifetime) * 10 + TruncToInt(lifetime * 0.2));
}

void ActorInstance::ArmResetHold() {
  // The hold belongs to the whole cast, so each sprite that starts arms it afresh for all.
  pShow->motion.nResetHold = To32(int64_t(pShow->show.nResetInterval) * 100);
}

// --- The state machine and the per-step helpers ---

ActorState ActorInstance::AdvanceState() {
  switch (nState) {
    case ActorState::Paused:
      if (nCountdown > 0)
        --nCountdown;
      else
        nState = ActorState::Active;
      return ActorState::Paused;
    case ActorState::Waiting:
      // A countdown of 2 uses two steps, and a third makes the sprite active but still reports
      // Waiting, so it first moves and shows on the fourth.
      if (nCountdown > 0) {
        --nCountdown;
      } else {
        pShow->pendingSounds.bAppearSoundPending = true;
        nState = ActorState::Active;
      }
      return ActorState::Waiting;
    default: {
      const int32_t chance = pShow->show.nPauseChance;
      // A chance of 20 pauses in 20 of 100 cases with a countdown of 0 to 3. The step that ends
      // the pause still reports Paused, so the pause covers 1 to 4 steps.
      if (RandMod(100) < chance) {
        nState = ActorState::Paused;
        nCountdown = chance > 0 ? RandMod(chance) / 5 : 0;
      }
      return ActorState::Active;
    }
  }
}

bool ActorInstance::StepPrologue() {
  const ActorState r = AdvanceState();
  if (r == ActorState::Waiting) return false;
  // A pause freezes only the animation frame: the prologue still returns true, so the caller goes
  // on moving the sprite.
  if (r != ActorState::Paused) AdvanceFrame();
  SetVisible(true);
  return true;
}

void ActorInstance::AdvanceFrame() {
  if (!pFrame || pFrame->frameCount <= 1 || !pFrame->first) return;
  int32_t k = pFrame->frameIndex + 1;
  if (k >= pFrame->frameCount) k = 0;
  Image* p = pFrame->first;
  // Frames are reached by counting links from the first one; the test of p->next stops the walk if
  // the list is shorter than frameCount says.
  for (int32_t i = 0; i < k && p->next; ++i) p = p->next;
  pFrame = p;
}

void ActorInstance::ApplySpin() {
  dRotation = WrapDegrees(dRotation + pShow->show.nSpinRate * 0.2);
}

double ActorInstance::RelativeDistance() const {
  const Rect& rc = pShow->mapping.rcFrom;
  const int32_t cx = rc.left + (rc.right - rc.left) / 2;
  const int32_t cy = rc.top + (rc.bottom - rc.top) / 2;
  const double ex = pMotion->dX - cx;
  const double ey = pMotion->dY - cy;
  const double d2 = ex * ex + ey * ey;
  const double d = d2 == 0 ? 1.0 : std::sqrt(std::trunc(d2));
  // In a field of 800 by 600 the half-diagonal is 500, so a sprite 250 units from the centre
  // yields 0.5.
  const double m = PointDistance(Point{cx, cy}, Point{rc.left, rc.top});
  return d / m;
}

void ActorInstance::CurveHeading() {
  pMotion->dHeading =
      WrapDegrees(pMotion->dHeading + pShow->show.nTurnRate * RelativeDistance() * 0.1);
}

void ActorInstance::MoveAlongHeading(bool bTurnToTravel, double dDivisor) {
  const ShowContext& v = *pShow;
  Motion& mo = *pMotion;
  const double t = mo.dHeading * kDegreesToRadians;
  double dx = ExactCos(t) * dDirX * mo.dSpeed / dDivisor;
  double dy = ExactSin(t) * dDirY * mo.dSpeed / dDivisor;
  if (v.show.bDoubleSpeed) {
    dx *= 2;
    dy *= 2;
  }
  const double wx = v.mapping.PixelsToWorldXd(dx);
  const double wy = v.mapping.PixelsToWorldYd(dy);
  mo.dX += wx;
  mo.dY += wy;
  if (bTurnToTravel) {
    // Taken from the actual move rather than dHeading, because dDirX and dDirY can mirror the
    // travel: heading 30 with dDirX at -1 travels towards about 150 degrees when both axes scale
    // alike.
    int32_t r = TruncToInt(ExactAtan2(wy, wx) * kRadiansToDegrees);
    if (r < 0) r += 360;
    if (r > 360) r -= 360;
    dRotation = r;
  }
}

void ActorInstance::NudgeAlongHeading(bool bTurnToTravel, bool* pFlip) {
  const ShowContext& v = *pShow;
  Motion& mo = *pMotion;
  const double t = mo.dHeading * kDegreesToRadians;
  // The factor is 1/800, the same scale as MoveAlongHeading with a divisor of 800.
  const double dx = ExactCos(t) * dDirX * mo.dSpeed * 0.00125;
  const double dy = ExactSin(t) * dDirY * mo.dSpeed * 0.00125;
  double wx = v.mapping.PixelsToWorldXd(dx);
  double wy = v.mapping.PixelsToWorldYd(dy);
  if (v.show.bDoubleSpeed) {
    wx *= 2;
    wy *= 2;
  }
  mo.dX += wx;
  mo.dY += wy;
  if (bTurnToTravel) dRotation = TruncToInt(ExactAtan2(wy, wx) * kRadiansToDegrees);
  if (pFlip) *pFlip = wx < 0;
  if (dRotation < 0) dRotation += 360;
  if (dRotation > 360) dRotation -= 360;
}

// With a nonzero spin rate the nudge still moves the sprite and sets bFlip, but leaves the
// rotation to the spin.
void ActorInstance::FaceEntryDirection() {
  if (!pShow->show.bFaceTravel)
    dRotation = 0;
  else if (!pShow->process.bRotateActors)
    NudgeAlongHeading(pShow->show.nSpinRate == 0, &bFlip);
}

void ActorInstance::CountDownLife() {
  // A lifetime of 100 or more never counts down, so a life armed above 0 does not run out.
  if (pShow->show.nLifetime < 100) pMotion->nLife = CountDown(pMotion->nLife);
}

void ActorInstance::CountDownResetHold() {
  MotionState& motion = pShow->motion;
  // Each sprite that calls this takes one off the shared hold: an interval of 5 arms 500, which
  // ten moving sprites use up in about 50 frames.
  if (pShow->show.nResetInterval < 100) motion.nResetHold = CountDown(motion.nResetHold);
}

bool ActorInstance::IsOffField() const {
  const CoordMapping& m = pShow->mapping;
  const Rect& rc = m.rcFrom;
  // The margin is a third of the size, measured from the centre: a sprite 90 pixels wide is off
  // the right side once its centre lies the equivalent of 30 pixels beyond it.
  const int32_t a = m.PixelsToWorldX(nWidth / 3);
  const int32_t b = m.PixelsToWorldY(nHeight / 3);
  const Motion& mo = *pMotion;
  return mo.dX - a >= rc.right || mo.dX + a <= rc.left || mo.dY - b >= rc.bottom ||
         mo.dY + b <= rc.top;
}

void ActorInstance::SetVisible(bool visible) {
  pShow->display.SetObjectVisible(nDrawItem, visible);
}

void ActorInstance::RebuildBackdrop() {
  // A backdrop that failed to redraw keeps its stamps until the next rebuild.
  (void)pShow->display.SetBackdrop(nullptr, 0);
}

const Image* ActorInstance::ShownImage() const { return pShow->display.GetObjectImage(nDrawItem); }

// Steps only raise shared flags, so several bounces in one frame amount to a single request.
void ActorInstance::EndFrame() { pShow->sounds.PlaySounds(pShow->pendingSounds, pShow->project); }

// An unknown type yields null, which the caller must handle. The new instance has no context or
// motion record until Start runs, so Start must precede Step.
std::unique_ptr<ActorInstance> CreateActorInstance(int32_t showType) {
  switch (ShowType(showType)) {
    case ShowType::Bounce:
      return std::make_unique<BounceMotion>();
    case ShowType::Fall:
      return std::make_unique<FallMotion>();
    case ShowType::Whirlpool:
      return std::make_unique<WhirlpoolMotion>();
    case ShowType::Flock:
      return std::make_unique<FlockMotion>();
    case ShowType::Wander:
      return std::make_unique<WanderMotion>();
    case ShowType::Burst:
      return std::make_unique<BurstMotion>();
    case ShowType::Stamp:
      return std::make_unique<StampMotion>();
    default:
      return nullptr;
  }
}

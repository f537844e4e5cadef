// Show type 6: every frame each active sprite jumps to a new place, by
// preference a bright one of the backdrop picture, and the frame cycle stamps
// it onto the backdrop there until the clear timer wipes them all.
#include <algorithm>
#include <cstdint>

#include "engine/actors/cast.h"
#include "engine/actors/motion_state.h"
#include "engine/actors/motions.h"
#include "engine/actors/show_context.h"
#include "engine/core/numeric.h"
#include "engine/core/process_state.h"
#include "engine/imaging/image.h"
#include "engine/project/project_content.h"
#include "engine/project/show_parameters.h"
#include "engine/sound/pending_sounds.h"

namespace {
constexpr int kPlaceTries = 5000;

// The brightness q = red^2 + green^2 + blue^2 of top-down pixel (x, y) of an
// 8- or 24-bit picture, which the caller has checked lies on it. Pixels that
// the picture's storage does not hold read as black.
int64_t Brightness(const Image& picture, int32_t x, int32_t y) {
  const int32_t bits = picture.BitCount();
  if (!picture.pixels.HasStorage() || (bits != 8 && bits != 24)) return 0;
  const size_t offset =
      size_t(picture.Height() - 1 - y) * size_t(picture.RowBytes()) + size_t(x) * size_t(bits / 8);
  if (offset + size_t(bits / 8) > picture.pixels.Bytes()) return 0;
  const uint8_t* p = picture.pixels.Data() + offset;
  int64_t red = 0, green = 0, blue = 0;
  if (bits == 24) {
    blue = p[0];
    green = p[1];
    red = p[2];
  } else {
    const int32_t index = p[0];
    if (!picture.pixels.Colours() || index >= picture.pixels.ColourCount()) return 0;
    const uint8_t* entry = picture.pixels.Colours() + size_t(index) * 4;  // blue, green, red, 0
    blue = entry[0];
    green = entry[1];
    red = entry[2];
  }
  return red * red + green * green + blue * blue;
}

int32_t ClearTimerStart(const ShowContext& v) {
  return std::max(TruncToInt(double(v.show.nResetInterval) * 100), 100);
}
}  // namespace

void StampMotion::Start(ShowContext& context) {
  BaseStart(context);
  pShow->motion.nClearTimer = context.show.nResetInterval == 100 ? -1 : ClearTimerStart(context);
}

void StampMotion::Step() {
  // Waiting or paused: a paused stamp stays where it is.
  if (AdvanceState() != ActorState::Active) return;
  ShowContext& v = *pShow;
  Motion& mo = *pMotion;
  const CoordMapping& m = v.mapping;
  const Rect& rc = m.rcFrom;
  const Image* picture = v.project.pBackdropPicture.get();
  // nReverseChance is the brightness threshold in percent of 3 x 255^2.
  const int64_t threshold = int64_t(v.show.nReverseChance) * 195075 / 100;
  for (int tries = kPlaceTries - 1; tries >= 0; --tries) {
    const int64_t a = m.PixelsToWorldX(nWidth);
    const int64_t b = m.PixelsToWorldY(nHeight);
    mo.dX = double(RandMod(rc.Width() + 2 * a) - a + rc.left);
    mo.dY = double(RandMod(rc.Height() + 2 * b) - b + rc.top);
    const Point s = m.MapPoint(TruncToInt(mo.dX), TruncToInt(mo.dY));
    if (!picture || s.x < 0 || s.y < 0 || s.x >= picture->Width() || s.y > picture->Height() - 1)
      break;  // off the picture: taken at once
    if (Brightness(*picture, s.x, s.y) > threshold) break;
  }

  if (v.show.nSpinRate == 0) {
    dRotation = DirectionWithVariation();
  } else if (pShow->motion.dSharedRotation == -1.0) {
    dRotation = DirectionWithVariation();
    pShow->motion.dSharedRotation = dRotation;
  } else {
    pShow->motion.dSharedRotation =
        WrapDegrees(pShow->motion.dSharedRotation + v.show.nSpinRate * 0.05);
    dRotation = pShow->motion.dSharedRotation;
  }

  if (pShow->motion.nClearTimer > 0) --pShow->motion.nClearTimer;
  if (pShow->motion.nClearTimer == 0) {
    RebuildBackdrop();
    pShow->motion.nClearTimer = ClearTimerStart(v);
  }
}

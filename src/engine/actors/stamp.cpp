// Show type 6: every frame each active sprite jumps to a new place, by
// preference a bright one of the backdrop picture, and the frame cycle stamps
// it onto the backdrop there until the clear timer wipes them all.
#include <algorithm>
#include <cstdint>

#include "engine/actors/motions.h"
#include "engine/imaging/image.h"
#include "engine/shell/viewer.h"

namespace {
constexpr int kPlaceTries = 5000;

// The brightness q = red^2 + green^2 + blue^2 of top-down pixel (x, y) of an
// 8- or 24-bit picture, which the caller has checked lies on it. Pixels that
// the picture's storage does not hold read as black.
int64_t Brightness(const Image& picture, int32_t x, int32_t y) {
  const int32_t bits = picture.BitCount();
  if (!picture.pixels || (bits != 8 && bits != 24)) return 0;
  const size_t offset = size_t(picture.Height() - 1 - y) * size_t(picture.RowBytes()) +
                        size_t(x) * size_t(bits / 8);
  if (offset + size_t(bits / 8) > picture.nPixelBytes) return 0;
  const uint8_t* p = picture.pixels.get() + offset;
  int64_t red = 0, green = 0, blue = 0;
  if (bits == 24) {
    blue = p[0];
    green = p[1];
    red = p[2];
  } else {
    const int32_t index = p[0];
    if (!picture.colours || index >= picture.ColourCount()) return 0;
    const uint8_t* entry = picture.colours + size_t(index) * 4;  // blue, green, red, 0
    blue = entry[0];
    green = entry[1];
    red = entry[2];
  }
  return red * red + green * green + blue * blue;
}

int32_t ClearTimerStart(const Viewer& v) {
  return std::max(TruncToInt(double(v.nResetInterval) * 100), 100);
}
}  // namespace

int32_t nClearTimer = 0;
double dSharedRotation = -1.0;

void StampMotion::Start(Viewer& viewer) {
  BaseStart(viewer);
  nClearTimer = viewer.nResetInterval == 100 ? -1 : ClearTimerStart(viewer);
}

void StampMotion::Step() {
  // Waiting or paused: a paused stamp stays where it is.
  if (AdvanceState() != 0) return;
  Viewer& v = *pViewer;
  Motion& mo = *pMotion;
  const CoordMapping& m = v.mapping;
  const Rect& rc = m.rcFrom;
  const Image* picture = v.pBackdropPicture;
  // nReverseChance is the brightness threshold in percent of 3 x 255^2.
  const int64_t threshold = int64_t(v.nReverseChance) * 195075 / 100;
  for (int tries = kPlaceTries - 1; tries >= 0; --tries) {
    const int64_t a = m.PixelsToWorldX(nWidth);
    const int64_t b = m.PixelsToWorldY(nHeight);
    mo.dX = double(RandMod(rc.Width() + 2 * a) - a + rc.left);
    mo.dY = double(RandMod(rc.Height() + 2 * b) - b + rc.top);
    const Point s = m.MapPoint(TruncToInt(mo.dX), TruncToInt(mo.dY));
    if (!picture || s.x < 0 || s.y < 0 || s.x >= picture->Width() ||
        s.y > picture->Height() - 1)
      break;  // off the picture: taken at once
    if (Brightness(*picture, s.x, s.y) > threshold) break;
  }

  if (v.nSpinRate == 0) {
    dRotation = DirectionWithVariation();
  } else if (dSharedRotation == -1.0) {
    dRotation = DirectionWithVariation();
    dSharedRotation = dRotation;
  } else {
    dSharedRotation = WrapDegrees(dSharedRotation + v.nSpinRate * 0.05);
    dRotation = dSharedRotation;
  }

  if (nClearTimer > 0) --nClearTimer;
  if (nClearTimer == 0) {
    RebuildBackdrop();
    nClearTimer = ClearTimerStart(v);
  }
}

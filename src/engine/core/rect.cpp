/*
 * Converts positions and distances between world units and screen pixels, working in double and
 * truncating once at the end.
 */
#include "engine/core/rect.h"

#include "engine/core/numeric.h"

// Every conversion to an integer truncates toward zero.
Point CoordMapping::MapPoint(double x, double y) const {
  // The 0.5 rounds non-negative results to the nearest pixel: with 8000 units on 640 pixels, x =
  // 4008 gives 320.64, then 321.14, then 321.
  return Point{TruncToInt((x - rcFrom.left) * ScaleX() + rcTo.left + 0.5),
               TruncToInt((y - rcFrom.top) * ScaleY() + rcTo.top + 0.5)};
}

Rect CoordMapping::MapRect(const Rect& r) const {
  const double sx = ScaleX();
  const double sy = ScaleY();
  const double l = rcFrom.left + (r.left - rcTo.left) * sx;
  const double t = rcFrom.top + (r.top - rcTo.top) * sy;
  const double rr = l + r.Width() * sx;
  const double b = t + r.Height() * sy;
  return Rect{TruncToInt(l), TruncToInt(t), TruncToInt(rr), TruncToInt(b)};
}

int32_t CoordMapping::PixelsToWorldX(int32_t d) const { return TruncToInt(PixelsToWorldXd(d)); }
int32_t CoordMapping::PixelsToWorldY(int32_t d) const { return TruncToInt(PixelsToWorldYd(d)); }
// The world width is fixed at 8000 here, whatever rcFrom holds: 10 pixels of 640 are 125 units.
double CoordMapping::PixelsToWorldXd(double d) const { return d * 8000 / rcTo.Width(); }
double CoordMapping::PixelsToWorldYd(double d) const { return d * 6000 / rcTo.Height(); }

/*
 * Converts between a mapping's two rectangles, rcFrom and rcTo, working in double and casting to
 * integers last.
 */
#include "engine/shell/rect.h"

// Every conversion to an integer truncates toward zero (a C cast does).
Point CoordMapping::MapPoint(double x, double y) const {
  // Adding 0.5 before the cast rounds a non-negative result to the nearest integer: 10.6 becomes
  // 11.1, then 11.
  return Point{int32_t((x - rcFrom.left) * ScaleX() + rcTo.left + 0.5),
               int32_t((y - rcFrom.top) * ScaleY() + rcTo.top + 0.5)};
}

Rect CoordMapping::MapRect(const Rect& r) const {
  const double sx = ScaleX();
  const double sy = ScaleY();
  const double l = rcFrom.left + (r.left - rcTo.left) * sx;
  const double t = rcFrom.top + (r.top - rcTo.top) * sy;
  const double rr = l + r.Width() * sx;
  const double b = t + r.Height() * sy;
  return Rect{int32_t(l), int32_t(t), int32_t(rr), int32_t(b)};
}

int32_t CoordMapping::PixelsToWorldX(int32_t d) const {
  return int32_t(PixelsToWorldXd(d));
}
int32_t CoordMapping::PixelsToWorldY(int32_t d) const {
  return int32_t(PixelsToWorldYd(d));
}
// As d is a double, the product cannot overflow int32; with an rcTo 800 wide, 3 pixels give 30.
double CoordMapping::PixelsToWorldXd(double d) const {
  return d * 8000 / rcTo.Width();
}
double CoordMapping::PixelsToWorldYd(double d) const {
  return d * 6000 / rcTo.Height();
}

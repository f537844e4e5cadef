#pragma once
// Rectangles and the world-to-screen mapping shared by every folder.
#include <cstdint>

struct Rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;

  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  bool operator==(const Rect&) const = default;
};

// The world the actors move in; the screen always shows the whole of it.
inline constexpr Rect rcWorld{0, 0, 8000, 6000};

struct Point {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const Point&) const = default;
};

// Maps world units (rcFrom) to screen pixels (rcTo) in double precision,
// truncating toward zero.
class CoordMapping {
 public:
  Rect rcFrom;
  Rect rcTo;

  void Set(const Rect& from, const Rect& to) {
    rcFrom = from;
    rcTo = to;
  }
  // Back to no mapping at all (both rectangles empty).
  void Reset() { *this = CoordMapping{}; }
  Point MapPoint(double x, double y) const;
  Rect MapRect(const Rect& r) const;
  int32_t PixelsToWorldX(int32_t d) const;
  int32_t PixelsToWorldY(int32_t d) const;
  double PixelsToWorldXd(double d) const;
  double PixelsToWorldYd(double d) const;

 private:
  double ScaleX() const { return double(rcTo.Width()) / double(rcFrom.Width()); }
  double ScaleY() const { return double(rcTo.Height()) / double(rcFrom.Height()); }
};

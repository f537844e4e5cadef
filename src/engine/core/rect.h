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
  // No pixel inside: a side of zero or less (as an intersection of
  // rectangles that do not meet leaves it).
  [[nodiscard]] constexpr bool IsEmpty() const { return right <= left || bottom <= top; }
  // The part inside both; IsEmpty when they do not meet, with its sides as
  // the two rectangles give them (callers that need Rect{} ask for it).
  constexpr Rect Intersected(const Rect& other) const {
    return Rect{left > other.left ? left : other.left, top > other.top ? top : other.top,
                right < other.right ? right : other.right,
                bottom < other.bottom ? bottom : other.bottom};
  }
  constexpr Rect Translated(int32_t dx, int32_t dy) const {
    return Rect{left + dx, top + dy, right + dx, bottom + dy};
  }
  bool operator==(const Rect&) const = default;
};

constexpr Rect Intersect(const Rect& a, const Rect& b) { return a.Intersected(b); }
// The rectangle of a width x height picture at the origin.
constexpr Rect SizeRect(int32_t width, int32_t height) { return Rect{0, 0, width, height}; }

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

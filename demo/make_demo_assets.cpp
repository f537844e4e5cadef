// Makes the demo movie's art and sound: three animated actors (a fish, a bird
// and a star), a backdrop and a preview picture as BMP files, three effect
// sounds as WAV files and a background tune as a Standard MIDI File. Every
// pixel and sample is computed here, so the demo carries no outside assets.
//
// Usage: make_demo_assets OUTPUT_DIRECTORY
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Colour {
  double r = 0, g = 0, b = 0;
};

Colour Mix(const Colour& a, const Colour& b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
Colour Scale(const Colour& c, double k) { return {c.r * k, c.g * k, c.b * k}; }
Colour Add(const Colour& a, const Colour& b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
double Clamp01(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }
double Smooth(double e0, double e1, double x) {
  const double t = Clamp01((x - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}

// ---------------------------------------------------------------- files

void PutU16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  out.close();
  if (!out) std::fprintf(stderr, "make_demo_assets: cannot write %s\n", path.c_str());
  return bool(out);
}

// A 24-bit picture, top-down rows of blue-green-red bytes.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> bgr;
  Picture(int w, int h) : width(w), height(h), bgr(size_t(w) * size_t(h) * 3) {}
  void Set(int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    uint8_t* p = &bgr[(size_t(y) * size_t(width) + size_t(x)) * 3];
    p[0] = b;
    p[1] = g;
    p[2] = r;
  }
};

uint8_t Byte(double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 255.0))); }

bool WriteBmp(const std::string& path, const Picture& picture) {
  const uint32_t row = uint32_t((picture.width * 3 + 3) / 4 * 4);
  const uint32_t image = row * uint32_t(picture.height);
  std::vector<uint8_t> out;
  out.push_back('B');
  out.push_back('M');
  PutU32(out, 54 + image);
  PutU32(out, 0);
  PutU32(out, 54);
  PutU32(out, 40);
  PutU32(out, uint32_t(picture.width));
  PutU32(out, uint32_t(picture.height));
  PutU16(out, 1);
  PutU16(out, 24);
  PutU32(out, 0);
  PutU32(out, image);
  PutU32(out, 2835);
  PutU32(out, 2835);
  PutU32(out, 0);
  PutU32(out, 0);
  for (int y = picture.height - 1; y >= 0; --y) {
    const uint8_t* src = &picture.bgr[size_t(y) * size_t(picture.width) * 3];
    out.insert(out.end(), src, src + size_t(picture.width) * 3);
    out.insert(out.end(), row - size_t(picture.width) * 3, 0);
  }
  return WriteFile(path, out);
}

// ---------------------------------------------------------------- sprites

// A sprite canvas: colour plus coverage, painted shape by shape, each shape
// anti-aliased by 4 x 4 sampling inside the sprite. The outline against the
// key colour is hard (coverage of at least one half), so that no pixel of the
// silhouette is a blend with the key.
struct Sprite {
  int width, height;
  std::vector<Colour> colour;
  std::vector<double> alpha;
  // Drawing units per pixel: shapes are drawn in their own units and the
  // sprite may be larger or smaller than them.
  double unit = 1.0;
  Sprite(int w, int h) : width(w), height(h), colour(size_t(w) * h), alpha(size_t(w) * h, 0) {}

  // Paints where `inside(x, y)` holds, with the colour `shade(x, y)`.
  template <class Inside, class Shade>
  void Paint(Inside inside, Shade shade, double opacity = 1.0) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        int hits = 0;
        for (int sy = 0; sy < 4; ++sy)
          for (int sx = 0; sx < 4; ++sx)
            if (inside((x + (sx + 0.5) / 4) * unit, (y + (sy + 0.5) / 4) * unit)) ++hits;
        if (!hits) continue;
        const double a = opacity * hits / 16.0;
        const size_t i = size_t(y) * width + x;
        colour[i] =
            Mix(colour[i], shade((x + 0.5) * unit, (y + 0.5) * unit), alpha[i] > 0 ? a : 1.0);
        alpha[i] = alpha[i] + a * (1 - alpha[i]);
      }
  }

  // Transparent pixels become `key`; no visible pixel is pure white, which the
  // player keeps for transparency.
  Picture Finish(uint8_t keyRed, uint8_t keyGreen, uint8_t keyBlue) const {
    Picture out(width, height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const size_t i = size_t(y) * width + x;
        if (alpha[i] < 0.5) {
          out.Set(x, y, keyRed, keyGreen, keyBlue);
          continue;
        }
        const Colour& c = colour[i];
        out.Set(x, y, std::min<uint8_t>(Byte(c.r), 250), std::min<uint8_t>(Byte(c.g), 250),
                std::min<uint8_t>(Byte(c.b), 246));
      }
    return out;
  }
};

// Point (x, y) inside the ellipse at (cx, cy) with radii rx, ry turned by angle.
bool InEllipse(double x, double y, double cx, double cy, double rx, double ry, double angle = 0) {
  const double c = std::cos(angle), s = std::sin(angle);
  const double dx = x - cx, dy = y - cy;
  const double u = (dx * c + dy * s) / rx, v = (-dx * s + dy * c) / ry;
  return u * u + v * v <= 1;
}

struct Pt {
  double x, y;
};

bool InPolygon(double x, double y, const std::vector<Pt>& poly) {
  bool inside = false;
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const Pt& a = poly[i];
    const Pt& b = poly[j];
    if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) inside = !inside;
  }
  return inside;
}

// A clownfish swimming right; its tail and fins beat over the frames.
Picture FishFrame(int frame, int frames) {
  Sprite s(96, 64);
  const double phase = 2 * kPi * frame / frames;
  const double wag = std::sin(phase);
  const Colour outline{90, 30, 10};
  const Colour orangeTop{235, 95, 15}, orangeBelly{255, 175, 70};
  const Colour pale{250, 248, 240}, ink{25, 20, 30};
  auto bodyShade = [&](double, double y) { return Mix(orangeTop, orangeBelly, Smooth(14, 48, y)); };
  // Tail: a forked fan that swings.
  const double tipY = 32 + wag * 7;
  std::vector<Pt> tail = {{26, 30}, {5, tipY - 15}, {11, tipY}, {5, tipY + 15}, {26, 34}};
  std::vector<Pt> tailIn = {{24, 31}, {8, tipY - 12}, {13, tipY}, {8, tipY + 12}, {24, 33}};
  s.Paint([&](double x, double y) { return InPolygon(x, y, tail); },
          [&](double, double) { return outline; });
  s.Paint([&](double x, double y) { return InPolygon(x, y, tailIn); },
          [&](double x, double) {
            return Mix(orangeTop, Colour{250, 140, 40}, Smooth(8, 24, x));
          });
  s.Paint([&](double x, double y) { return InPolygon(x, y, tailIn) && x < 11; },
          [&](double, double) { return ink; });
  // Dorsal and belly fins.
  std::vector<Pt> dorsal = {{34, 18}, {42, 5 + wag}, {56, 6 - wag}, {66, 17}};
  std::vector<Pt> belly = {{42, 46}, {50, 56 - wag * 2}, {58, 47}};
  for (const std::vector<Pt>* fin : {&dorsal, &belly}) {
    s.Paint([&](double x, double y) { return InPolygon(x, y, *fin); },
            [&](double, double) { return outline; });
    // The fin's face: the polygon narrowed by its rim, top and bottom.
    s.Paint([&](double x,
                double y) { return InPolygon(x, y - 1.6, *fin) && InPolygon(x, y + 1.6, *fin); },
            [&](double, double y) {
              return Mix(Colour{245, 120, 25}, Colour{255, 190, 90}, Smooth(8, 56, y));
            });
  }
  // Body with a dark rim.
  s.Paint([&](double x, double y) { return InEllipse(x, y, 51, 32, 31, 18); },
          [&](double, double) { return outline; });
  s.Paint([&](double x, double y) { return InEllipse(x, y, 51, 32, 29.5, 16.5); }, bodyShade);
  // Two pale bands edged in ink.
  for (double band : {40.0, 64.0}) {
    const double half = band < 50 ? 4.5 : 4.0;
    s.Paint(
        [&](double x, double y) {
          const double bend = band + 3 * std::sin((y - 32) / 16);
          return std::fabs(x - bend) < half + 1.3 && InEllipse(x, y, 51, 32, 29.5, 16.5);
        },
        [&](double, double) { return ink; });
    s.Paint(
        [&](double x, double y) {
          const double bend = band + 3 * std::sin((y - 32) / 16);
          return std::fabs(x - bend) < half && InEllipse(x, y, 51, 32, 29.5, 16.5);
        },
        [&](double, double y) {
          return Mix(pale, Colour{215, 225, 235}, Smooth(18, 48, y));
        });
  }
  // Sheen along the back.
  s.Paint([&](double x, double y) { return InEllipse(x, y, 50, 22, 16, 3.5, -0.05); },
          [&](double, double) {
            return Colour{255, 215, 150};
          },
          0.45);
  // Pectoral fin, beating.
  const double finAngle = 0.5 + 0.35 * std::sin(phase + 1.2);
  s.Paint([&](double x, double y) { return InEllipse(x, y, 56, 37, 7.5, 3.5, finAngle); },
          [&](double, double) { return outline; });
  s.Paint([&](double x, double y) { return InEllipse(x, y, 56, 37, 6.2, 2.4, finAngle); },
          [&](double, double) {
            return Colour{255, 165, 60};
          });
  // Eye and mouth.
  s.Paint([&](double x, double y) { return InEllipse(x, y, 72, 27, 4.6, 4.6); },
          [&](double, double) { return ink; });
  s.Paint([&](double x, double y) { return InEllipse(x, y, 72, 27, 3.6, 3.6); },
          [&](double, double) { return pale; });
  s.Paint([&](double x, double y) { return InEllipse(x, y, 73, 27.5, 2.2, 2.4); },
          [&](double, double) { return ink; });
  s.Paint([&](double x, double y) { return InEllipse(x, y, 72.2, 26.2, 0.9, 0.9); },
          [&](double, double) { return pale; });
  s.Paint([&](double x,
              double y) { return std::fabs(y - 35 - 0.08 * (x - 78)) < 0.7 && x > 74 && x < 80; },
          [&](double, double) { return outline; });
  return s.Finish(255, 0, 255);
}

// A bluebird flying right, beating its wings.
Picture BirdFrame(int frame, int frames) {
  Sprite s(96, 72);
  const double phase = 2 * kPi * frame / frames;
  const Colour outline{20, 30, 70}, blue{45, 95, 205}, deep{25, 55, 150};
  const Colour belly{245, 225, 200}, beak{250, 160, 30}, ink{15, 15, 25};
  // Wing angle: up at the start of the beat, down at the middle.
  const double lift = std::cos(phase);
  // The wing: a feathered blade from the shoulder, raised or lowered by the
  // beat and foreshortened as it passes the body.
  auto wing = [&](double grow) {
    const Pt root{50, 37};
    double dx = -0.5, dy = -lift;
    const double norm = std::hypot(dx, dy);
    dx /= norm;
    dy /= norm;
    const double length = 15 + 23 * std::fabs(lift) + grow;
    const double px = -dy, py = dx;  // across the blade, towards its leading edge
    const double side = lift >= 0 ? 1 : -1;
    std::vector<Pt> blade;
    for (int k = 0; k <= 12; ++k) {
      const double t = k / 12.0;
      const double w = 8 * std::pow(std::sin(kPi * std::min(1.0, t * 1.15)), 0.6) + grow;
      blade.push_back(
          {root.x + dx * length * t + px * w * side, root.y + dy * length * t + py * w * side});
    }
    for (int k = 24; k >= 0; --k) {
      const double t = k / 24.0;
      // The trailing edge ends in four rounded feathers.
      const double feather = 3.2 * std::fabs(std::sin(4 * kPi * t)) * t;
      const double w = 3 + 4 * (1 - t) + feather + grow;
      blade.push_back({root.x + dx * length * t - px * w * side - 4 * t,
                       root.y + dy * length * t - py * w * side});
    }
    return blade;
  };
  const bool wingBehind = lift > 0.2;
  auto paintWing = [&]() {
    const std::vector<Pt> outer = wing(1.3), inner = wing(0);
    s.Paint([&](double x, double y) { return InPolygon(x, y, outer); },
            [&](double, double) { return outline; });
    s.Paint([&](double x, double y) { return InPolygon(x, y, inner); },
            [&](double x, double y) {
              // Feather bands across the wing.
              const double band = 0.5 + 0.5 * std::sin((x + y) * 0.55);
              return Mix(deep, blue, 0.55 + 0.45 * band);
            });
  };
  if (wingBehind) paintWing();
  // Tail feathers.
  std::vector<Pt> tail = {{28, 39}, {6, 33 + 2 * lift}, {9, 41}, {5, 48 - 2 * lift}, {28, 44}};
  s.Paint([&](double x, double y) { return InPolygon(x, y, tail); },
          [&](double, double) { return outline; });
  std::vector<Pt> tailIn = {{27, 40}, {9, 35 + 2 * lift}, {11, 41}, {8, 46 - 2 * lift}, {27, 43}};
  s.Paint([&](double x, double y) { return InPolygon(x, y, tailIn); },
          [&](double, double) { return deep; });
  // Body and head.
  s.Paint(
      [&](double x, double y) {
        return InEllipse(x, y, 48, 42, 24, 12.5, -0.12) || InEllipse(x, y, 71, 33, 11.5, 11);
      },
      [&](double, double) { return outline; });
  s.Paint(
      [&](double x, double y) {
        return InEllipse(x, y, 48, 42, 22.6, 11.2, -0.12) || InEllipse(x, y, 71, 33, 10.2, 9.8);
      },
      [&](double, double y) { return Mix(blue, deep, Smooth(28, 44, y) * 0.2); });
  s.Paint(
      [&](double x, double y) {
        return InEllipse(x, y, 54, 47, 17, 6.5, -0.2) || InEllipse(x, y, 73, 39, 6, 4);
      },
      [&](double, double y) {
        return Mix(belly, Colour{240, 170, 120}, Smooth(38, 52, y) * 0.6);
      });
  // Beak and eye.
  std::vector<Pt> bill = {{79, 29.5}, {92, 33}, {79, 36.5}};
  s.Paint([&](double x, double y) { return InPolygon(x, y, bill); },
          [&](double, double) { return beak; });
  s.Paint([&](double x, double y) { return InPolygon(x, y, bill) && y > 33; },
          [&](double, double) {
            return Colour{215, 120, 20};
          });
  s.Paint([&](double x, double y) { return InEllipse(x, y, 74, 30, 3.2, 3.2); },
          [&](double, double) {
            return Colour{248, 246, 240};
          });
  s.Paint([&](double x, double y) { return InEllipse(x, y, 74.8, 30.2, 2.0, 2.2); },
          [&](double, double) { return ink; });
  s.Paint([&](double x, double y) { return InEllipse(x, y, 74.2, 29.4, 0.7, 0.7); },
          [&](double, double) {
            return Colour{250, 250, 245};
          });
  if (!wingBehind) paintWing();
  return s.Finish(0, 255, 0);
}

// A golden star, turning a fifth of a turn over the frames and twinkling.
Picture StarFrame(int frame, int frames) {
  // Drawn on a 64-unit square, shown 80 pixels wide.
  Sprite s(80, 80);
  s.unit = 64.0 / 80.0;
  const double turn = (2 * kPi / 5) * frame / frames;
  const double twinkle = 0.5 + 0.5 * std::cos(2 * kPi * frame / frames);
  auto star = [&](double outerR, double innerR) {
    std::vector<Pt> p;
    for (int i = 0; i < 10; ++i) {
      const double a = -kPi / 2 + turn + i * kPi / 5;
      const double r = i % 2 ? innerR : outerR;
      p.push_back({32 + r * std::cos(a), 32 + r * std::sin(a)});
    }
    return p;
  };
  // Sparkle rays behind the star, growing and shrinking.
  const double ray = 18 + 12 * twinkle;
  s.Paint(
      [&](double x, double y) {
        const double dx = std::fabs(x - 32), dy = std::fabs(y - 32);
        return (dx < 1.1 * (1 - dy / ray) && dy < ray) || (dy < 1.1 * (1 - dx / ray) && dx < ray);
      },
      [&](double, double) {
        return Colour{255, 245, 190};
      });
  const std::vector<Pt> rim = star(25, 11), body = star(22.5, 9.6);
  s.Paint([&](double x, double y) { return InPolygon(x, y, rim); },
          [&](double, double) {
            return Colour{165, 90, 10};
          });
  s.Paint([&](double x, double y) { return InPolygon(x, y, body); },
          [&](double x, double y) {
            const double d = std::hypot(x - 29, y - 28) / 24;
            return Mix(Colour{255, 244, 170}, Colour{240, 150, 20}, Clamp01(d));
          });
  // Facets: each arm lit on one side.
  s.Paint(
      [&](double x, double y) {
        if (!InPolygon(x, y, body)) return false;
        const double a = std::atan2(y - 32, x - 32) - turn + kPi / 2;
        const double sector = std::fmod(a + 10 * kPi, 2 * kPi / 5) / (2 * kPi / 5);
        return sector < 0.5;
      },
      [&](double, double) {
        return Colour{255, 235, 120};
      },
      0.35);
  s.Paint([&](double x, double y) { return InEllipse(x, y, 27, 25, 4.5, 2.6, -0.6); },
          [&](double, double) {
            return Colour{255, 252, 230};
          },
          0.8 * (0.6 + 0.4 * twinkle));
  return s.Finish(255, 255, 255);
}

// ---------------------------------------------------------------- backdrop

uint32_t Hash(int x, int y, int seed) {
  uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}

// Smooth value noise in 0..1.
double Noise(double x, double y, int seed) {
  const int xi = int(std::floor(x)), yi = int(std::floor(y));
  const double fx = x - xi, fy = y - yi;
  auto v = [&](int dx, int dy) { return (Hash(xi + dx, yi + dy, seed) & 0xFFFF) / 65535.0; };
  const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  const double top = v(0, 0) + (v(1, 0) - v(0, 0)) * sx;
  const double bottom = v(0, 1) + (v(1, 1) - v(0, 1)) * sx;
  return top + (bottom - top) * sy;
}

double Fractal(double x, double y, int seed) {
  double sum = 0, amp = 0.5;
  for (int i = 0; i < 5; ++i) {
    sum += amp * Noise(x, y, seed + i);
    x *= 2.03;
    y *= 2.03;
    amp *= 0.5;
  }
  return sum;
}

// A seaside at dusk, in 1024 x 768 coordinates: sky, sun, clouds, an island
// and the sea with the sun's path on it.
Colour Scene(double x, double y) {
  const double horizon = 440;
  const double sunX = 745, sunY = 330, sunR = 46;
  if (y < horizon) {
    const double t = y / horizon;
    Colour sky = Mix(Colour{22, 40, 110}, Colour{90, 95, 170}, Smooth(0, 0.55, t));
    sky = Mix(sky, Colour{250, 170, 140}, Smooth(0.45, 1.0, t));
    const double d = std::hypot(x - sunX, y - sunY);
    sky = Add(sky, Scale(Colour{255, 170, 90}, 0.55 * std::exp(-d / 150)));
    // Soft clouds, lit from below by the sun.
    const double cloud = Smooth(0.52, 0.72, Fractal(x / 190, y / 55, 7)) * Smooth(60, 160, y) *
                         (1 - Smooth(330, 420, y));
    const Colour cloudColour =
        Mix(Colour{120, 90, 150}, Colour{255, 190, 170}, Smooth(120, 380, y));
    sky = Mix(sky, cloudColour, cloud * 0.85);
    if (d < sunR) sky = Mix(sky, Colour{255, 244, 210}, Smooth(sunR, sunR - 2, d));
    // The island: two hills with a haze.
    const double hill = horizon - 70 * std::exp(-std::pow((x - 250) / 120, 2)) -
                        42 * std::exp(-std::pow((x - 390) / 80, 2)) - 6 * Fractal(x / 30, 3, 11);
    if (y > hill)
      sky = Mix(Colour{45, 40, 80}, Colour{90, 70, 110}, Smooth(hill, horizon, y) * 0.5);
    return sky;
  }
  const double depth = (y - horizon) / (768 - horizon);
  Colour sea = Mix(Colour{95, 110, 160}, Colour{10, 35, 75}, Smooth(0, 1, depth));
  // Waves: stretched noise, finer near the horizon.
  const double waves = Fractal(x / (30 + 160 * depth), (y - horizon) / (2 + 14 * depth), 3);
  sea = Add(sea, Scale(Colour{30, 40, 60}, (waves - 0.5) * 1.2));
  // The sun's path: bright streaks that widen towards the viewer.
  const double width = 30 + 140 * depth;
  const double path = std::exp(-std::pow((x - sunX) / width, 2));
  const double glint = Smooth(0.55, 0.8, Fractal(x / 14, (y - horizon) / (1.5 + 6 * depth), 5));
  sea = Add(sea, Scale(Colour{255, 200, 140}, path * glint * (1 - 0.7 * depth)));
  // The warm sky mirrored near the horizon.
  sea = Mix(sea, Colour{205, 140, 150}, 0.35 * (1 - Smooth(0, 0.35, depth)));
  // The island's reflection, broken up by the waves.
  const double mirror = horizon - (y - horizon) + (waves - 0.5) * 18;
  const double hill = horizon - 70 * std::exp(-std::pow((x - 250) / 120, 2)) -
                      42 * std::exp(-std::pow((x - 390) / 80, 2));
  sea = Mix(sea, Colour{45, 40, 85},
            0.5 * Smooth(hill - 4, hill + 6, mirror) * (1 - Smooth(0, 0.4, depth)));
  return sea;
}

Picture RenderScene(int width, int height) {
  Picture out(width, height);
  const double kx = 1024.0 / width, ky = 768.0 / height;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      Colour sum;
      for (int s = 0; s < 4; ++s)
        sum = Add(sum, Scene((x + 0.25 + 0.5 * (s & 1)) * kx, (y + 0.25 + 0.5 * (s >> 1)) * ky));
      sum = Scale(sum, 0.25);
      // A whisper of grain keeps the gradients from banding.
      const double grain = ((Hash(x, y, 99) & 255) / 255.0 - 0.5) * 3;
      out.Set(x, y, Byte(sum.r + grain), Byte(sum.g + grain), Byte(sum.b + grain));
    }
  return out;
}

// Draws `sprite` (keyed by its key colour) onto `onto`, scaled by `scale`,
// with its top-left corner at (left, top).
void Stamp(Picture& onto, const Picture& sprite, uint8_t keyR, uint8_t keyG, uint8_t keyB, int left,
           int top, double scale) {
  const int w = int(sprite.width * scale), h = int(sprite.height * scale);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int sx = int(x / scale), sy = int(y / scale);
      const uint8_t* p = &sprite.bgr[(size_t(sy) * sprite.width + sx) * 3];
      if (p[2] == keyR && p[1] == keyG && p[0] == keyB) continue;
      const int dx = left + x, dy = top + y;
      if (dx >= 0 && dy >= 0 && dx < onto.width && dy < onto.height)
        onto.Set(dx, dy, p[2], p[1], p[0]);
    }
}

// ---------------------------------------------------------------- sounds

bool WriteWav(const std::string& path, const std::vector<double>& samples, int rate) {
  std::vector<uint8_t> out;
  const uint32_t dataBytes = uint32_t(samples.size() * 2);
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  PutU32(out, 36 + dataBytes);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  PutU32(out, 16);
  PutU16(out, 1);  // PCM
  PutU16(out, 1);  // mono
  PutU32(out, uint32_t(rate));
  PutU32(out, uint32_t(rate * 2));
  PutU16(out, 2);
  PutU16(out, 16);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  PutU32(out, dataBytes);
  for (double s : samples)
    PutU16(out, uint16_t(int16_t(std::lround(std::clamp(s, -1.0, 1.0) * 30000))));
  return WriteFile(path, out);
}

// A springy "boing": a falling tone with a wobble.
std::vector<double> Boing(int rate) {
  std::vector<double> out(size_t(rate * 0.45));
  double phase = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = double(i) / rate;
    const double f =
        180 + 420 * std::exp(-t * 9) + 25 * std::sin(2 * kPi * 14 * t) * std::exp(-t * 4);
    phase += 2 * kPi * f / rate;
    const double env = std::min(1.0, t * 400) * std::exp(-t * 6.5);
    out[i] = 0.8 * env * (std::sin(phase) + 0.3 * std::sin(2 * phase));
  }
  return out;
}

// A bubble "pop": a quick rising chirp.
std::vector<double> Pop(int rate) {
  std::vector<double> out(size_t(rate * 0.16));
  double phase = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = double(i) / rate;
    const double f = 350 + 2600 * t / 0.16;
    phase += 2 * kPi * f / rate;
    const double env = std::min(1.0, t * 600) * std::exp(-t * 28);
    out[i] = 0.9 * env * std::sin(phase);
  }
  return out;
}

// A small bell: inharmonic partials dying away at their own rates.
std::vector<double> Chime(int rate) {
  std::vector<double> out(size_t(rate * 1.1));
  const double base = 880;
  const double ratios[] = {1.0, 2.76, 5.40, 8.93};
  const double decays[] = {3.0, 5.0, 8.0, 12.0};
  const double levels[] = {0.5, 0.3, 0.15, 0.08};
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = double(i) / rate;
    double v = 0;
    for (int k = 0; k < 4; ++k)
      v += levels[k] * std::exp(-t * decays[k]) * std::sin(2 * kPi * base * ratios[k] * t);
    out[i] = std::min(1.0, t * 800) * v;
  }
  return out;
}

// ---------------------------------------------------------------- MIDI

// A Standard MIDI File (format 0, one track) built event by event.
class MidiTrack {
 public:
  // A delta time as a variable-length quantity.
  void Delta(uint32_t ticks) {
    uint8_t buffer[5];
    int n = 0;
    buffer[n++] = uint8_t(ticks & 0x7F);
    while (ticks >>= 7) buffer[n++] = uint8_t(0x80 | (ticks & 0x7F));
    while (n) bytes_.push_back(buffer[--n]);
  }
  void Event(uint32_t delta, std::initializer_list<uint8_t> data) {
    Delta(delta);
    bytes_.insert(bytes_.end(), data);
  }
  void Tempo(uint32_t microsecondsPerQuarter) {
    Event(0, {0xFF, 0x51, 0x03, uint8_t(microsecondsPerQuarter >> 16),
              uint8_t(microsecondsPerQuarter >> 8), uint8_t(microsecondsPerQuarter)});
  }
  // The file, its track ended `endDelta` ticks after the last event.
  std::vector<uint8_t> File(uint16_t division, uint32_t endDelta) {
    Event(endDelta, {0xFF, 0x2F, 0x00});
    std::vector<uint8_t> out = {
        'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, uint8_t(division >> 8), uint8_t(division)};
    out.insert(out.end(), {'M', 'T', 'r', 'k'});
    const uint32_t n = uint32_t(bytes_.size());
    out.insert(out.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
    out.insert(out.end(), bytes_.begin(), bytes_.end());
    return out;
  }

 private:
  std::vector<uint8_t> bytes_;
};

struct Note {
  uint32_t start, length;  // in ticks
  uint8_t channel, key, velocity;
};

// A gentle tune in F major: vibraphone melody, soft strings and a plucked bass,
// eight bars that loop.
std::vector<uint8_t> Tune() {
  const uint32_t q = 480;  // ticks per quarter note
  std::vector<Note> notes;
  // Melody: (key, length in eighths); key 0 is a rest.
  const int melody[][2] = {{72, 2}, {74, 1}, {77, 1}, {76, 2}, {72, 2}, {69, 3}, {72, 1}, {74, 4},
                           {77, 2}, {79, 1}, {81, 1}, {79, 2}, {77, 2}, {76, 3}, {74, 1}, {72, 4},
                           {69, 2}, {72, 1}, {74, 1}, {77, 2}, {76, 2}, {74, 2}, {72, 2}, {70, 2},
                           {69, 2}, {67, 2}, {69, 1}, {70, 1}, {72, 2}, {74, 2}, {72, 6}, {0, 2}};
  uint32_t t = 0;
  for (const auto& m : melody) {
    const uint32_t len = uint32_t(m[1]) * q / 2;
    if (m[0]) notes.push_back({t, len - 30, 0, uint8_t(m[0]), 84});
    t += len;
  }
  // Chords, one per bar: F, Dm, Bb, C, F, Am, Bb-C, F.
  const int chords[8][3] = {{53, 57, 60}, {50, 53, 57}, {46, 50, 53}, {48, 52, 55},
                            {53, 57, 60}, {45, 48, 52}, {46, 50, 55}, {53, 57, 60}};
  for (int bar = 0; bar < 8; ++bar) {
    for (int k : chords[bar])
      notes.push_back({uint32_t(bar) * 4 * q, 4 * q - 20, 1, uint8_t(k + 12), 48});
    const int root = chords[bar][0] - 12;
    notes.push_back({uint32_t(bar) * 4 * q, q * 3 / 2, 2, uint8_t(root), 90});
    notes.push_back({uint32_t(bar) * 4 * q + q * 2, q, 2, uint8_t(root + 7), 78});
    notes.push_back({uint32_t(bar) * 4 * q + q * 3, q / 2, 2, uint8_t(root + 12), 70});
  }
  struct Ev {
    uint32_t time;
    bool on;
    const Note* note;
  };
  std::vector<Ev> events;
  for (const Note& n : notes) {
    events.push_back({n.start, true, &n});
    events.push_back({n.start + n.length, false, &n});
  }
  std::stable_sort(events.begin(), events.end(), [](const Ev& a, const Ev& b) {
    return a.time != b.time ? a.time < b.time : (!a.on && b.on);
  });
  MidiTrack track;
  track.Tempo(600000);             // 100 beats a minute
  track.Event(0, {0xC0, 11});      // vibraphone
  track.Event(0, {0xC1, 49});      // slow strings
  track.Event(0, {0xC2, 32});      // acoustic bass
  track.Event(0, {0xB0, 91, 70});  // some reverb on the melody
  track.Event(0, {0xB1, 7, 70});   // strings quieter
  uint32_t now = 0;
  for (const Ev& e : events) {
    const uint8_t status = uint8_t((e.on ? 0x90 : 0x80) | e.note->channel);
    track.Event(e.time - now, {status, e.note->key, uint8_t(e.on ? e.note->velocity : 64)});
    now = e.time;
  }
  // The track ends on the bar line, so that repeats keep the beat.
  return track.File(uint16_t(q), 8 * 4 * q - now);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_demo_assets OUTPUT_DIRECTORY\n");
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/";
  bool ok = true;
  const int fishFrames = 6, birdFrames = 6, starFrames = 8;
  for (int i = 0; i < fishFrames; ++i)
    ok = WriteBmp(dir + "fish" + std::to_string(i + 1) + ".bmp", FishFrame(i, fishFrames)) && ok;
  for (int i = 0; i < birdFrames; ++i)
    ok = WriteBmp(dir + "bird" + std::to_string(i + 1) + ".bmp", BirdFrame(i, birdFrames)) && ok;
  for (int i = 0; i < starFrames; ++i)
    ok = WriteBmp(dir + "star" + std::to_string(i + 1) + ".bmp", StarFrame(i, starFrames)) && ok;
  ok = WriteBmp(dir + "backdrop.bmp", RenderScene(1024, 768)) && ok;
  Picture preview = RenderScene(152, 112);
  Stamp(preview, BirdFrame(1, birdFrames), 0, 255, 0, 18, 14, 0.42);
  Stamp(preview, FishFrame(0, fishFrames), 255, 0, 255, 84, 74, 0.45);
  Stamp(preview, StarFrame(0, starFrames), 255, 255, 255, 104, 10, 0.38);
  ok = WriteBmp(dir + "preview.bmp", preview) && ok;
  const int rate = 22050;
  ok = WriteWav(dir + "boing.wav", Boing(rate), rate) && ok;
  ok = WriteWav(dir + "pop.wav", Pop(rate), rate) && ok;
  ok = WriteWav(dir + "chime.wav", Chime(rate), rate) && ok;
  ok = WriteFile(dir + "lagoon.mid", Tune()) && ok;
  return ok ? 0 : 1;
}

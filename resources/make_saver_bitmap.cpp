// Makes bitmap 102, the saver's own picture: a 152 x 112, 16-colour BMP of a
// dusk sea with a leaping fish and two birds. The sky and the sea are computed
// in full colour and dithered onto the picture's own 16-colour table; the
// sprites are painted in table colours so that they stay crisp.
//
// Usage: make_saver_bitmap OUTPUT_DIRECTORY
// Writes saver_bitmap.bmp and saver_bitmap_bytes.cpp (the same bytes as the
// array behind SaverBitmapBytes()).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 152;
constexpr int kHeight = 112;
constexpr int kHorizon = 68;
constexpr double kPi = 3.14159265358979323846;

struct Rgb {
  double r, g, b;
};

// The picture's colour table, chosen for the scene.
enum Ink : uint8_t {
  kBlack,
  kNight,
  kIndigo,
  kViolet,
  kRose,
  kOrange,
  kYellow,
  kWhite,
  kSeaDeep,
  kSeaMid,
  kSeaLight,
  kFoam,
  kFishOrange,
  kFishDark,
  kBird,
  kPeach,
};
constexpr Rgb kTable[16] = {
    {0, 0, 0},      {22, 18, 62},   {52, 40, 112},  {112, 62, 142},
    {204, 92, 122}, {242, 142, 62}, {255, 222, 96}, {255, 255, 255},
    {10, 38, 86},   {22, 82, 140},  {44, 140, 180}, {172, 222, 232},
    {250, 112, 30}, {160, 46, 20},  {30, 22, 42},   {255, 192, 150},
};

Rgb Mix(const Rgb& a, const Rgb& b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Nearest table entry to `c` among the sky's or the sea's inks.
uint8_t Nearest(const Rgb& c, const std::vector<uint8_t>& inks) {
  uint8_t best = inks.front();
  double bestDistance = 1e30;
  for (uint8_t i : inks) {
    const double dr = c.r - kTable[i].r, dg = c.g - kTable[i].g, db = c.b - kTable[i].b;
    const double d = dr * dr * 0.3 + dg * dg * 0.59 + db * db * 0.11;
    if (d < bestDistance) bestDistance = d, best = i;
  }
  return best;
}

// Ordered dithering threshold in -0.5 .. 0.5 for pixel (x, y).
double Bayer(int x, int y) {
  static constexpr int kMatrix[4][4] = {
      {0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  return (kMatrix[y & 3][x & 3] + 0.5) / 16.0 - 0.5;
}

using Canvas = std::vector<uint8_t>;  // top-down table indices

void Put(Canvas& canvas, int x, int y, uint8_t ink) {
  if (x >= 0 && y >= 0 && x < kWidth && y < kHeight) canvas[size_t(y) * kWidth + x] = ink;
}

void PaintSkyAndSea(Canvas& canvas) {
  const std::vector<uint8_t> skyInks = {kNight, kIndigo, kViolet, kRose, kOrange, kYellow, kPeach};
  const std::vector<uint8_t> seaInks = {kSeaDeep, kSeaMid, kSeaLight, kFoam, kOrange, kRose};
  const double sunX = 112, sunY = kHorizon, sunRadius = 15;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      Rgb c;
      const double d = Bayer(x, y) * 48.0;
      if (y < kHorizon) {
        const double t = double(y) / kHorizon;  // 0 at the top, 1 at the horizon
        c = t < 0.45   ? Mix(kTable[kNight], kTable[kIndigo], t / 0.45)
            : t < 0.75 ? Mix(kTable[kIndigo], kTable[kRose], (t - 0.45) / 0.3)
                       : Mix(kTable[kRose], kTable[kOrange], (t - 0.75) / 0.25);
        const double glow = std::hypot(x - sunX, (y - sunY) * 1.6);
        if (glow < sunRadius) {
          c = kTable[kYellow];
        } else if (glow < sunRadius + 14) {
          c = Mix(kTable[kPeach], c, (glow - sunRadius) / 14.0);
        }
        c = {c.r + d, c.g + d, c.b + d};
        canvas[size_t(y) * kWidth + x] = Nearest(c, skyInks);
      } else {
        const double t = double(y - kHorizon) / (kHeight - kHorizon);  // 0 at the horizon
        c = Mix(kTable[kSeaLight], kTable[kSeaDeep], std::sqrt(t));
        // The sun's path on the water: broken streaks that widen towards us.
        const double wave = std::sin(x * 0.35 + y * 1.7) + std::sin(x * 0.11 - y * 0.9);
        const double halfWidth = 5 + t * 11;
        if (std::fabs(x - sunX) < halfWidth && wave > 0.9 - 0.6 * t) {
          c = Mix(kTable[kOrange], kTable[kYellow], 1.0 - t);
        } else if (wave > 1.55) {
          c = kTable[kFoam];
        }
        c = {c.r + d, c.g + d, c.b + d};
        canvas[size_t(y) * kWidth + x] = Nearest(c, seaInks);
      }
    }
  }
  // A few stars high in the sky.
  const int stars[][2] = {{8, 6},   {27, 14}, {44, 4},   {63, 11},  {90, 7}, {121, 15},
                          {140, 5}, {18, 27}, {101, 24}, {132, 30}, {55, 22}};
  for (const auto& s : stars) Put(canvas, s[0], s[1], kWhite);
  Put(canvas, 90, 6, kPeach), Put(canvas, 90, 8, kPeach);
  Put(canvas, 89, 7, kPeach), Put(canvas, 91, 7, kPeach);
}

// A fish leaping out of the water along an arc: body ellipse, tail, fin, eye.
void PaintFish(Canvas& canvas, double cx, double cy, double angle) {
  const double ca = std::cos(angle), sa = std::sin(angle);
  for (int y = int(cy) - 20; y <= int(cy) + 20; ++y) {
    for (int x = int(cx) - 24; x <= int(cx) + 24; ++x) {
      // Fish-local coordinates: u along the body (head at +u), v across it.
      const double dx = x - cx, dy = y - cy;
      const double u = dx * ca + dy * sa, v = -dx * sa + dy * ca;
      const double body = (u * u) / (13.0 * 13.0) + (v * v) / (6.0 * 6.0);
      const bool tail = u < -10 && u > -19 && std::fabs(v) < (-10 - u) * 0.8 + 1;
      const bool fin = v < -4 && v > -9 && u > -5 && u < 3 && (u + 5) > -(v + 4) * 1.2;
      if (body <= 1.0) {
        uint8_t ink = v > 2.5 ? kPeach : kFishOrange;  // the pale belly below
        if (body > 0.78) ink = kFishDark;
        if (u > 3 && u < 4.5 && std::fabs(v) < 4.5 && body < 0.7) ink = kFishDark;  // gill
        Put(canvas, x, y, ink);
      } else if (tail) {
        Put(canvas, x, y, std::fabs(v) > (-10 - u) * 0.8 - 0.5 ? kFishDark : kFishOrange);
      } else if (fin) {
        Put(canvas, x, y, kFishDark);
      }
    }
  }
  // The eye, near the head.
  const double ex = cx + 8 * ca + 2 * sa, ey = cy + 8 * sa - 2 * ca;
  Put(canvas, int(std::lround(ex)), int(std::lround(ey)), kBlack);
  Put(canvas, int(std::lround(ex)) + 1, int(std::lround(ey)), kBlack);
  Put(canvas, int(std::lround(ex)), int(std::lround(ey)) - 1, kWhite);
}

// A splash of foam and drops where the fish left the water.
void PaintSplash(Canvas& canvas, int cx) {
  for (int x = cx - 9; x <= cx + 9; ++x) {
    const int rise = int(3 - std::fabs(x - cx) / 3.0);
    for (int y = kHorizon + 6 - rise; y <= kHorizon + 7; ++y) Put(canvas, x, y, kFoam);
  }
  const int drops[][2] = {{-7, -3}, {-4, -6}, {5, -5}, {8, -2}, {1, -8}};
  for (const auto& d : drops) Put(canvas, cx + d[0], kHorizon + d[1], kWhite);
}

// A gull seen from afar: two curved wings meeting at the body.
void PaintBird(Canvas& canvas, int cx, int cy, int span) {
  for (int x = -span; x <= span; ++x) {
    const double t = std::fabs(double(x)) / span;  // 0 at the body, 1 at a wing tip
    const int y = cy - int(std::lround(std::sin(t * kPi) * span * 0.35 - t * 1.5));
    Put(canvas, cx + x, y, kBird);
    if (t < 0.6) Put(canvas, cx + x, y + 1, kBird);
  }
  Put(canvas, cx, cy + 1, kBird);
}

void PutU16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// The canvas as a 4-bit BMP file: rows bottom first, two pixels a byte (the
// left one in the high nibble), rows padded to 32 bits.
std::vector<uint8_t> EncodeBmp(const Canvas& canvas) {
  const uint32_t rowBytes = ((kWidth * 4 + 31) / 32) * 4;
  const uint32_t tableBytes = 16 * 4;
  const uint32_t offBits = 14 + 40 + tableBytes;
  const uint32_t imageBytes = rowBytes * kHeight;
  std::vector<uint8_t> out;
  PutU16(out, 0x4D42);
  PutU32(out, offBits + imageBytes);
  PutU32(out, 0);
  PutU32(out, offBits);
  PutU32(out, 40);
  PutU32(out, kWidth);
  PutU32(out, kHeight);
  PutU16(out, 1);
  PutU16(out, 4);
  PutU32(out, 0);  // uncompressed
  PutU32(out, imageBytes);
  PutU32(out, 2835);  // 72 dots per inch
  PutU32(out, 2835);
  PutU32(out, 16);
  PutU32(out, 16);
  for (const Rgb& c : kTable) {
    out.push_back(uint8_t(c.b));
    out.push_back(uint8_t(c.g));
    out.push_back(uint8_t(c.r));
    out.push_back(0);
  }
  for (int y = kHeight - 1; y >= 0; --y) {
    const uint8_t* row = &canvas[size_t(y) * kWidth];
    uint32_t written = 0;
    for (int x = 0; x < kWidth; x += 2, ++written) {
      const uint8_t right = x + 1 < kWidth ? row[x + 1] : 0;
      out.push_back(uint8_t((row[x] << 4) | right));
    }
    for (; written < rowBytes; ++written) out.push_back(0);
  }
  return out;
}

std::string SourceFor(const std::vector<uint8_t>& bytes) {
  std::string s =
      "// Made by make_saver_bitmap: bitmap 102 as a complete BMP file.\n"
      "#include \"resources/saver_bitmap.h\"\n\n"
      "namespace {\nconst uint8_t kSaverBitmap[] = {";
  char item[8];
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i % 16 == 0) s += "\n   ";
    std::snprintf(item, sizeof item, " %u,", unsigned(bytes[i]));
    s += item;
  }
  s += "\n};\n}  // namespace\n\n"
       "const std::vector<uint8_t>& SaverBitmapBytes() {\n"
       "  static const std::vector<uint8_t> bytes(std::begin(kSaverBitmap), "
       "std::end(kSaverBitmap));\n"
       "  return bytes;\n"
       "}\n";
  return s;
}

bool WriteFile(const std::string& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), std::streamsize(size));
  out.close();
  if (!out) std::fprintf(stderr, "make_saver_bitmap: cannot write %s\n", path.c_str());
  return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_saver_bitmap OUTPUT_DIRECTORY\n");
    return 2;
  }
  const std::string dir = argv[1];
  Canvas canvas(size_t(kWidth) * kHeight, kNight);
  PaintSkyAndSea(canvas);
  PaintSplash(canvas, 34);
  PaintFish(canvas, 52, 52, -0.55);
  PaintBird(canvas, 72, 22, 7);
  PaintBird(canvas, 92, 34, 4);
  const std::vector<uint8_t> bmp = EncodeBmp(canvas);
  const std::string source = SourceFor(bmp);
  const bool ok = WriteFile(dir + "/saver_bitmap.bmp", bmp.data(), bmp.size()) &&
                  WriteFile(dir + "/saver_bitmap_bytes.cpp", source.data(), source.size());
  return ok ? 0 : 1;
}

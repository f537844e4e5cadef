// Makes the saver's icon: the dusk sea of bitmap 102 in a rounded square, a
// setting sun and a leaping orange fish, at 32 x 32 and 16 x 16 pixels, as a
// Windows icon file (32-bit pixels with alpha, and the AND mask older systems
// read). Each pixel is the mean of 4 x 4 samples, so the edges are smooth.
//
// Usage: make_saver_icon OUTPUT_FILE
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Rgba {
  double r = 0, g = 0, b = 0, a = 0;
};

Rgba Mix(const Rgba& a, const Rgba& b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
          a.a + (b.a - a.a) * t};
}

constexpr Rgba kNight{22, 18, 62, 1}, kRose{204, 92, 122, 1}, kOrange{242, 142, 62, 1},
    kYellow{255, 222, 96, 1}, kSeaLight{44, 140, 180, 1}, kSeaDeep{10, 38, 86, 1},
    kFish{250, 112, 30, 1}, kFishDark{160, 46, 20, 1}, kClear{0, 0, 0, 0};

// The picture at (x, y), both 0..1 from the top-left corner.
Rgba Sample(double x, double y) {
  // The rounded square: corners of radius 0.2, a dark rim.
  const double cx = std::fabs(x - 0.5), cy = std::fabs(y - 0.5);
  const double qx = std::fmax(cx - 0.3, 0), qy = std::fmax(cy - 0.3, 0);
  const double outside = std::hypot(qx, qy) - 0.2 + std::fmin(std::fmax(cx - 0.3, cy - 0.3), 0);
  if (outside > 0) return kClear;
  if (outside > -0.045) return kNight;
  // The fish, leaping from left to right over the sun: an ellipse turned up.
  const double fx = x - 0.42, fy = y - 0.5, angle = -0.6;
  const double u = fx * std::cos(angle) + fy * std::sin(angle);
  const double v = -fx * std::sin(angle) + fy * std::cos(angle);
  const double body = u * u / (0.21 * 0.21) + v * v / (0.1 * 0.1);
  if (body <= 1) return body > 0.7 ? kFishDark : kFish;
  if (u < -0.16 && u > -0.31 && std::fabs(v) < (-0.16 - u) * 0.9) return kFishDark;  // tail
  const double horizon = 0.64;
  if (y < horizon) {
    if (std::hypot(x - 0.7, y - horizon) < 0.17) return kYellow;
    const double t = y / horizon;
    return t < 0.55 ? Mix(kNight, kRose, t / 0.55) : Mix(kRose, kOrange, (t - 0.55) / 0.45);
  }
  const double t = (y - horizon) / (1 - horizon);
  const bool glint = std::fabs(x - 0.7) < 0.12 - t * 0.06 && std::fmod(y * 40, 2.0) < 1;
  return glint ? kOrange : Mix(kSeaLight, kSeaDeep, t);
}

void PutU16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// One image of the icon file: the information header (height doubled for
// the two masks), the pixels bottom row first, then the AND mask.
std::vector<uint8_t> IconImage(int size) {
  std::vector<uint8_t> out;
  const int maskRowBytes = ((size + 31) / 32) * 4;
  PutU32(out, 40);
  PutU32(out, uint32_t(size));
  PutU32(out, uint32_t(size * 2));
  PutU16(out, 1);
  PutU16(out, 32);
  PutU32(out, 0);
  PutU32(out, uint32_t(size * size * 4 + maskRowBytes * size));
  for (int i = 0; i < 4; ++i) PutU32(out, 0);
  std::vector<uint8_t> mask(size_t(maskRowBytes) * size, 0);
  constexpr int kSamples = 4;
  for (int row = size - 1; row >= 0; --row) {
    for (int column = 0; column < size; ++column) {
      Rgba sum;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const Rgba c =
              Sample((column + (sx + 0.5) / kSamples) / size, (row + (sy + 0.5) / kSamples) / size);
          sum.r += c.r * c.a, sum.g += c.g * c.a, sum.b += c.b * c.a, sum.a += c.a;
        }
      }
      const double alpha = sum.a / (kSamples * kSamples);
      const double scale = sum.a > 0 ? 1.0 / sum.a : 0;
      out.push_back(uint8_t(std::lround(sum.b * scale)));
      out.push_back(uint8_t(std::lround(sum.g * scale)));
      out.push_back(uint8_t(std::lround(sum.r * scale)));
      out.push_back(uint8_t(std::lround(alpha * 255)));
      // The AND mask marks the see-through pixels, rows bottom first too.
      if (alpha < 0.5)
        mask[size_t(size - 1 - row) * maskRowBytes + column / 8] |= uint8_t(0x80 >> (column % 8));
    }
  }
  out.insert(out.end(), mask.begin(), mask.end());
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_saver_icon OUTPUT_FILE\n");
    return 2;
  }
  const int sizes[] = {32, 16};
  std::vector<std::vector<uint8_t>> images;
  for (int size : sizes) images.push_back(IconImage(size));
  std::vector<uint8_t> file;
  PutU16(file, 0);
  PutU16(file, 1);  // an icon
  PutU16(file, uint16_t(images.size()));
  uint32_t offset = uint32_t(6 + 16 * images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    file.push_back(uint8_t(sizes[i]));
    file.push_back(uint8_t(sizes[i]));
    file.push_back(0);  // no colour table
    file.push_back(0);
    PutU16(file, 1);
    PutU16(file, 32);
    PutU32(file, uint32_t(images[i].size()));
    PutU32(file, offset);
    offset += uint32_t(images[i].size());
  }
  for (const auto& image : images) file.insert(file.end(), image.begin(), image.end());
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "make_saver_icon: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}

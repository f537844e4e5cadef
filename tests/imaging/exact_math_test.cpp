// The portable sine, cosine and arc tangent: pinned on inputs the shows
// give them (among them those where the platform's maths library rounds the
// other way), against a reference of 64-bit precision on many more, and on
// the edges of atan2.
#include "engine/core/exact_math.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace {

enum class Fn { kSin, kCos, kAtan2 };

double Call(Fn fn, double a, double b) {
  switch (fn) {
    case Fn::kSin:
      return ExactSin(a);
    case Fn::kCos:
      return ExactCos(a);
    case Fn::kAtan2:
      return ExactAtan2(a, b);
  }
  return 0;
}

bool SameBits(double a, double b) {
  return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

struct Pinned {
  Fn fn;
  double a, b;
  double result;  // the exact value rounded to nearest
};

// Headings and rotations in radians (whole degrees times the shows' factor)
// and positions from traced renders of the golden movies; the first sixteen
// are inputs where glibc's result is one unit in the last place off.
constexpr Pinned kPinned[] = {
    {Fn::kAtan2, -0x1.04ac5abca4385p+2, -0x1.cdb06a11d34a5p-2, -0x1.ae58e2d73e345p+0},
    {Fn::kAtan2, -0x1.4p+8, 0x1.fe8p+11, -0x1.40492e856f617p-4},
    {Fn::kAtan2, 0x1.8p+2, 0x1.cp+5, 0x1.b53076f5837a9p-4},
    {Fn::kAtan2, 0x1.931a361ed5b97p+0, 0x1.8b5bc14fa1dd1p+2, 0x1.ff24e418a16c5p-3},
    {Fn::kCos, 0x1.11bced60d047ep+2, 0, -0x1.afbd8b0b53761p-2},
    {Fn::kCos, 0x1.2ff292a496d67p+0, 0, 0x1.7f26536263085p-2},
    {Fn::kCos, 0x1.4273203233268p-1, 0, 0x1.9dc669c50f31bp-1},
    {Fn::kCos, 0x1.44d3a3bffcf4p+0, 0, 0x1.30830a130bf5dp-2},
    {Fn::kCos, 0x1.ae61379ad22f9p-1, 0, 0x1.558487db094ebp-1},
    {Fn::kSin, 0x1.1ad3bdc355bbbp+1, 0, 0x1.9b0ae46e2320bp-1},
    {Fn::kSin, 0x1.1c477b807eed9p+2, 0, -0x1.ed60f878452adp-1},
    {Fn::kSin, 0x1.4f1a6c5d206b8p+0, 0, 0x1.ee8dd47138a33p-1},
    {Fn::kSin, 0x1.7cad607a2d06cp+1, 0, 0x1.558adabc415abp-3},
    {Fn::kSin, 0x1.84d4d8b4144cdp+2, 0, -0x1.a64e622e05ce5p-3},
    {Fn::kSin, 0x1.c66663d657fdep+0, 0, 0x1.f55cb139c4b75p-1},
    {Fn::kSin, 0x1.fb91d5f83c08dp-3, 0, 0x1.f663b7f519b99p-3},
    // 1, 45, 90, 135, 180, 270, 359, -90 and -720 degrees.
    {Fn::kSin, 0x1.1df46a1fae711p-6, 0, 0x1.1df0b2b322a62p-6},
    {Fn::kCos, 0x1.1df46a1fae711p-6, 0, 0x1.ffec097f5bbc9p-1},
    {Fn::kSin, 0x1.921fb53c8d4fp-1, 0, 0x1.6a09e66280416p-1},
    {Fn::kCos, 0x1.921fb53c8d4fp-1, 0, 0x1.6a09e66d67384p-1},
    {Fn::kSin, 0x1.921fb53c8d4fp+0, 0, 0x1p+0},
    {Fn::kCos, 0x1.921fb53c8d4fp+0, 0, 0x1.ed60a11a62633p-30},
    {Fn::kSin, 0x1.2d97c7ed69fb4p+1, 0, 0x1.6a09e6784e2f2p-1},
    {Fn::kCos, 0x1.2d97c7ed69fb4p+1, 0, -0x1.6a09e657994a7p-1},
    {Fn::kSin, 0x1.921fb53c8d4fp+1, 0, 0x1.ed60a11a62633p-29},
    {Fn::kCos, 0x1.921fb53c8d4fp+1, 0, -0x1p+0},
    {Fn::kSin, 0x1.2d97c7ed69fb4p+2, 0, -0x1p+0},
    {Fn::kCos, 0x1.2d97c7ed69fb4p+2, 0, -0x1.720878d3c9ca6p-28},
    {Fn::kSin, 0x1.9101c0d26da09p+2, 0, -0x1.1df0ba685836fp-6},
    {Fn::kCos, 0x1.9101c0d26da09p+2, 0, 0x1.ffec097e48325p-1},
    {Fn::kSin, -0x1.921fb53c8d4fp+0, 0, -0x1p+0},
    {Fn::kCos, -0x1.921fb53c8d4fp+0, 0, 0x1.ed60a11a62633p-30},
    {Fn::kSin, -0x1.921fb53c8d4fp+3, 0, 0x1.ed60a11a62633p-27},
    {Fn::kCos, -0x1.921fb53c8d4fp+3, 0, 0x1.fffffffffffffp-1},
    {Fn::kAtan2, 0x1.8p+2, -0x1.cp+5, 0x1.8476318c96b5bp+1},
    {Fn::kAtan2, -0x1.ep+6, -0x1.4p+5, -0x1.e47df3d0dd4d1p+0},
    {Fn::kAtan2, 1, 1, 0x1.921fb54442d18p-1},
};

TEST(ExactMathTest, ShowsInputsGiveTheNearestDouble) {
  for (const Pinned& p : kPinned) {
    const double got = Call(p.fn, p.a, p.b);
    EXPECT_TRUE(SameBits(got, p.result)) << "fn " << int(p.fn) << " (" << std::hexfloat << p.a
                                         << ", " << p.b << "): " << got << ", not " << p.result;
  }
}

// The function's value in long double (64 bits) by the platform's library;
// skips inputs whose value lies so near a halfway point between doubles that
// 64 bits cannot tell the side (one in a few hundred).
bool Reference(Fn fn, double a, double b, double& rounded) {
  const long double v = fn == Fn::kSin   ? std::sin((long double)a)
                        : fn == Fn::kCos ? std::cos((long double)a)
                                         : std::atan2((long double)a, (long double)b);
  rounded = double(v);
  const long double below = std::nextafter(rounded, -std::numeric_limits<double>::infinity());
  const long double above = std::nextafter(rounded, std::numeric_limits<double>::infinity());
  const long double off = v - (long double)rounded;
  const long double half =
      (off < 0 ? (long double)rounded - below : above - (long double)rounded) / 2;
  return std::fabs(std::fabs(off) - half) > half / 256;
}

// Headings and rotations of any number of turns either way, the reduction's
// hard cases (multiples of pi/2 and huge arguments), positions on screens up
// to 8K and apart by fractions of a pixel.
TEST(ExactMathTest, RandomInputsRoundAsTheExactValue) {
  if (std::numeric_limits<long double>::digits < 64) GTEST_SKIP() << "no 64-bit long double";
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> angle(-50, 50), position(-8000, 8000), huge(-1e300, 1e300);
  std::uniform_int_distribution<int> degrees(-3600, 3600), pixel(-8000, 8000);
  int checked = 0;
  for (int i = 0; i < 60000; ++i) {
    const Fn fn = Fn(i % 3);
    double a = 0, b = 0;
    switch (i / 3 % 4) {
      case 0:
        a = angle(rng), b = position(rng);
        break;
      case 1:
        a = degrees(rng) * 0.0174532925, b = pixel(rng);
        break;
      case 2:
        a = position(rng), b = pixel(rng) + 0.5;
        break;
      default:
        a = fn == Fn::kAtan2 ? position(rng) * 1e-9 : huge(rng), b = position(rng);
        break;
    }
    double want = 0;
    if (!Reference(fn, a, b, want)) continue;
    ++checked;
    const double got = Call(fn, a, b);
    ASSERT_TRUE(SameBits(got, want)) << "fn " << int(fn) << " (" << std::hexfloat << a << ", " << b
                                     << "): " << got << ", not " << want;
  }
  EXPECT_GT(checked, 59000);
}

// C's atan2 at the zeros and infinities, signs of zero included; NaN in, NaN
// out; sin keeps the sign of a zero.
TEST(ExactMathTest, EdgesAreCs) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  const double points[][2] = {{0.0, 1},       {-0.0, 1},       {0.0, -1},       {-0.0, -1},
                              {0.0, 0.0},     {-0.0, 0.0},     {0.0, -0.0},     {-0.0, -0.0},
                              {2, 0.0},       {-2, -0.0},      {kInf, 3},       {-kInf, -3},
                              {3, kInf},      {-3, kInf},      {3, -kInf},      {kInf, kInf},
                              {-kInf, -kInf}, {1e-320, 1e300}, {1e300, 1e-320}, {5e-324, -1}};
  for (const auto& p : points) {
    EXPECT_TRUE(SameBits(ExactAtan2(p[0], p[1]), std::atan2(p[0], p[1])))
        << std::hexfloat << p[0] << ", " << p[1];
  }
  for (double x : {kNaN, kInf, -kInf}) {
    EXPECT_TRUE(std::isnan(ExactSin(x)));
    EXPECT_TRUE(std::isnan(ExactCos(x)));
  }
  EXPECT_TRUE(std::isnan(ExactAtan2(kNaN, 1)));
  EXPECT_TRUE(std::isnan(ExactAtan2(1, kNaN)));
  EXPECT_TRUE(SameBits(ExactSin(-0.0), -0.0));
  EXPECT_EQ(ExactCos(-0.0), 1.0);
}

}  // namespace

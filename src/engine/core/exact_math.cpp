// The functions work in double-double arithmetic: a value is an unevaluated
// sum hi + lo of two doubles (about 106 bits), formed with error-free sums and
// products (Knuth's two-sum, Dekker's split product: no fused multiply-add,
// which some builds lack and others would apply at will; this file is
// compiled with contraction off). Only the last step rounds to one double.
#include "engine/core/exact_math.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

// A double's bits and back (memcpy: the browser build's library has no
// std::bit_cast).
uint64_t BitsOf(double d) {
  uint64_t u = 0;
  std::memcpy(&u, &d, sizeof u);
  return u;
}
double DoubleOf(uint64_t u) {
  double d = 0;
  std::memcpy(&d, &u, sizeof d);
  return d;
}

struct DD {
  double hi = 0;
  double lo = 0;
};

// a + b exactly, when |a| >= |b| or a is zero.
DD QuickTwoSum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}

// a + b exactly.
DD TwoSum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

// a split into two halves of 26 bits each, whose products are exact.
DD Split(double a) {
  const double t = 134217729.0 * a;  // 2^27 + 1
  const double hi = t - (t - a);
  return {hi, a - hi};
}

// a * b exactly (for |a|, |b| well inside the double range).
DD TwoProduct(double a, double b) {
  const double p = a * b;
  const DD x = Split(a);
  const DD y = Split(b);
  return {p, ((x.hi * y.hi - p) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo};
}

DD Add(DD a, DD b) {
  DD s = TwoSum(a.hi, b.hi);
  const DD t = TwoSum(a.lo, b.lo);
  s = QuickTwoSum(s.hi, s.lo + t.hi);
  return QuickTwoSum(s.hi, s.lo + t.lo);
}

DD Add(DD a, double b) {
  const DD s = TwoSum(a.hi, b);
  return QuickTwoSum(s.hi, s.lo + a.lo);
}

DD Negated(DD a) { return {-a.hi, -a.lo}; }

DD Mul(DD a, DD b) {
  const DD p = TwoProduct(a.hi, b.hi);
  return QuickTwoSum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

DD Mul(DD a, double b) {
  const DD p = TwoProduct(a.hi, b);
  return QuickTwoSum(p.hi, p.lo + a.lo * b);
}

// a / b: three quotient digits, each remainder formed exactly.
DD Div(DD a, DD b) {
  const double q1 = a.hi / b.hi;
  DD r = Add(a, Negated(Mul(b, q1)));
  const double q2 = r.hi / b.hi;
  r = Add(r, Negated(Mul(b, q2)));
  const double q3 = r.hi / b.hi;
  return Add(QuickTwoSum(q1, q2), q3);
}

// 2^e for -1022 <= e <= 1023, built from its bits.
double PowerOfTwo(int e) { return DoubleOf(uint64_t(1023 + e) << 52); }

double QuietNaN() { return std::numeric_limits<double>::quiet_NaN(); }

constexpr DD kHalfPi = {0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54};
constexpr DD kPi = {0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53};
// The largest double below pi/4.
constexpr double kQuarterPiBelow = 0x1.921fb54442d18p-1;

// The fraction bits of 2/pi, 32 at a time: enough for the reduction of the
// largest double.
constexpr uint32_t kTwoOverPi[] = {
    0xA2F9836E, 0x4E441529, 0xFC2757D1, 0xF534DDC0, 0xDB629599, 0x3C439041, 0xFE5163AB, 0xDEBBC561,
    0xB7246E3A, 0x424DD2E0, 0x06492EEA, 0x09D1921C, 0xFE1DEB1C, 0xB129A73E, 0xE88235F5, 0x2EBB4484,
    0xE99C7026, 0xB45F7E41, 0x3991D639, 0x835339F4, 0x9C845F8B, 0xBDF9283B, 0x1FF897FF, 0xDE05980F,
    0xEF2F118B, 0x5A0A6D1F, 0x6D367ECF, 0x27CB09B7, 0x4F463F66, 0x9E5FEA2D, 0x7527BAC7, 0xEBE5F17B,
    0x3D0739F7, 0x8A5292EA, 0x6BFB5FB1, 0x1F8D5D08, 0x56033046, 0xFC7B6BAB, 0xF0CFBC20, 0x9AF4361D};

struct Reduced {
  DD r;               // x - n * pi/2, in [-pi/4, pi/4]
  uint32_t quadrant;  // n mod 4
};

// x (finite, at least pi/4) less the nearest multiple of pi/2. x * 2/pi is
// formed exactly in integers from x's 53-bit significand m and the bits of
// 2/pi (Payne and Hanek's way): with x = m * 2^e, the words of 2/pi whose
// products with m are multiples of 4 are skipped (they do not change the
// quadrant or the fraction), and the next six are enough for a fraction
// good to about 2^-158, which even the arguments nearest a multiple of pi/2
// leave above 2^-100 of the result.
Reduced ReduceByHalfPi(double x) {
  const uint64_t bits = BitsOf(x);
  const int e = int(bits >> 52) - 1075;
  const uint64_t m = (bits & ((uint64_t(1) << 52) - 1)) | (uint64_t(1) << 52);
  const int first = e > 2 ? (e - 2) / 32 : 0;
  constexpr int kWords = 6;
  // m times the six words, 256 bits little-endian in 32-bit limbs.
  uint32_t limb[8] = {};
  const auto addAt = [&limb](int k, uint64_t v) {
    for (; v != 0 && k < 8; ++k) {
      const uint64_t sum = uint64_t(limb[k]) + (v & 0xFFFFFFFF);
      limb[k] = uint32_t(sum);
      v = (v >> 32) + (sum >> 32);
    }
  };
  const uint64_t mLow = m & 0xFFFFFFFF;
  const uint64_t mHigh = m >> 32;
  for (int j = 0; j < kWords; ++j) {
    const uint64_t w = kTwoOverPi[first + j];
    addAt(kWords - 1 - j, mLow * w);
    addAt(kWords - j, mHigh * w);
  }
  // The product's binary point: `point` bits of fraction.
  const int point = 32 * (first + kWords) - e;
  const auto bitAt = [&limb](int i) { return (limb[i / 32] >> (i % 32)) & 1; };
  uint32_t quadrant = bitAt(point) | (bitAt(point + 1) << 1);
  // The fraction, summed from its lowest limb up (each limb exact).
  DD f;
  for (int k = 0; 32 * k < point; ++k) {
    uint32_t v = limb[k];
    if (32 * (k + 1) > point) v &= (uint32_t(1) << (point - 32 * k)) - 1;
    f = Add(f, double(v) * PowerOfTwo(32 * k - point));
  }
  if (f.hi >= 0.5) {
    f = QuickTwoSum(f.hi - 1, f.lo);
    ++quadrant;
  }
  return {Mul(f, kHalfPi), quadrant & 3};
}

// The series' coefficients: 1/3!, 1/5!, ... and 1/2!, 1/4!, ... as
// double-doubles while the term matters to 2^-106 at that precision, then as
// doubles.
constexpr DD kSinHead[] = {{-0x1.5555555555555p-3, -0x1.5555555555555p-57},
                           {0x1.1111111111111p-7, 0x1.1111111111111p-63},
                           {-0x1.a01a01a01a01ap-13, -0x1.a01a01a01a01ap-73},
                           {0x1.71de3a556c734p-19, -0x1.c154f8ddc6c00p-73},
                           {-0x1.ae64567f544e4p-26, 0x1.c062e06d1f209p-80},
                           {0x1.6124613a86d09p-33, 0x1.f28e0cc748ebep-87},
                           {-0x1.ae7f3e733b81fp-41, -0x1.1d8656b0ee8cbp-97}};
constexpr double kSinTail[] = {0x1.952c77030ad4ap-49, -0x1.2f49b46814157p-57,
                               0x1.71b8ef6dcf572p-66, -0x1.761b41316381ap-75,
                               0x1.3f3ccdd165fa9p-84, -0x1.d1ab1c2dccea3p-94};
constexpr DD kCosHead[] = {{-0x1.0000000000000p-1, 0},
                           {0x1.5555555555555p-5, 0x1.5555555555555p-59},
                           {-0x1.6c16c16c16c17p-10, 0x1.f49f49f49f49fp-65},
                           {0x1.a01a01a01a01ap-16, 0x1.a01a01a01a01ap-76},
                           {-0x1.27e4fb7789f5cp-22, -0x1.cbbc05b4fa99ap-76},
                           {0x1.1eed8eff8d898p-29, -0x1.2aec959e14c06p-83},
                           {-0x1.93974a8c07c9dp-37, -0x1.05d6f8a2efd1fp-92},
                           {0x1.ae7f3e733b81fp-45, 0x1.1d8656b0ee8cbp-101}};
constexpr double kCosTail[] = {
    -0x1.6827863b97d97p-53, 0x1.e542ba4020225p-62, -0x1.0ce396db7f853p-70, 0x1.f2cf01972f578p-80,
    -0x1.88e85fc6a4e5ap-89, 0x1.0a18a2635085dp-98, -0x1.3932c5047d60ep-108};

// The polynomial in z of `head` (double-double) then `tail` (double), by
// Horner's rule from the highest term.
template <size_t H, size_t T>
DD Series(const DD (&head)[H], const double (&tail)[T], DD z) {
  double t = tail[T - 1];
  for (size_t i = T - 1; i-- > 0;) t = t * z.hi + tail[i];
  DD acc{t, 0};
  for (size_t i = H; i-- > 0;) acc = Add(Mul(acc, z), head[i]);
  return acc;
}

// sin r and cos r for |r| <= pi/4.
DD SinOfReduced(DD r) {
  const DD z = Mul(r, r);
  return Add(r, Mul(r, Mul(z, Series(kSinHead, kSinTail, z))));
}
DD CosOfReduced(DD r) {
  const DD z = Mul(r, r);
  return Add(DD{1, 0}, Mul(z, Series(kCosHead, kCosTail, z)));
}

// sin or cos of a finite x, at least 2^-27 in size.
double SinOrCos(double x, bool cosine) {
  const bool negative = x < 0;
  const double ax = negative ? -x : x;
  Reduced red = ax <= kQuarterPiBelow ? Reduced{{ax, 0}, 0} : ReduceByHalfPi(ax);
  if (cosine) red.quadrant = (red.quadrant + 1) & 3;  // cos x = sin(x + pi/2)
  const DD v = (red.quadrant & 1) ? CosOfReduced(red.r) : SinOfReduced(red.r);
  // One rounding: hi is hi + lo rounded to nearest.
  double result = red.quadrant >= 2 ? -v.hi : v.hi;
  if (negative && !cosine) result = -result;
  return result;
}

// atan(k/16) for k = 0..16.
constexpr DD kAtanOfSixteenths[] = {{0, 0},
                                    {0x1.ff55bb72cfdeap-5, -0x1.c934d86d23f1dp-60},
                                    {0x1.fd5ba9aac2f6ep-4, -0x1.cd37686760c17p-59},
                                    {0x1.7b97b4bce5b02p-3, 0x1.347b0b4f881cap-58},
                                    {0x1.f5b75f92c80ddp-3, 0x1.8ab6e3cf7afbdp-57},
                                    {0x1.362773707ebccp-2, -0x1.963a544b672d8p-57},
                                    {0x1.6f61941e4def1p-2, -0x1.c63aae6f6e918p-56},
                                    {0x1.a64eec3cc23fdp-2, -0x1.24dec1b50b7ffp-56},
                                    {0x1.dac670561bb4fp-2, 0x1.a2b7f222f65e2p-56},
                                    {0x1.0657e94db30d0p-1, -0x1.d5b495f6349e6p-56},
                                    {0x1.1e00babdefeb4p-1, -0x1.928df287a668fp-58},
                                    {0x1.345f01cce37bbp-1, 0x1.1021137c71102p-55},
                                    {0x1.4978fa3269ee1p-1, 0x1.2419a87f2a458p-56},
                                    {0x1.5d58987169b18p-1, 0x1.0028e4bc5e7cap-57},
                                    {0x1.700a7c5784634p-1, -0x1.8c34d25aadef6p-56},
                                    {0x1.819d0b7158a4dp-1, -0x1.bf76229d3b917p-56},
                                    {0x1.921fb54442d18p-1, 0x1.1a62633145c07p-55}};
// -1/3, 1/5, -1/7, ...: the series of atan u = u + u w R(w), w = u^2.
constexpr DD kAtanHead[] = {{-0x1.5555555555555p-2, -0x1.5555555555555p-56},
                            {0x1.999999999999ap-3, -0x1.999999999999ap-57},
                            {-0x1.2492492492492p-3, -0x1.2492492492492p-57},
                            {0x1.c71c71c71c71cp-4, 0x1.c71c71c71c71cp-58}};
constexpr double kAtanTail[] = {-0x1.745d1745d1746p-4, 0x1.3b13b13b13b14p-4,  -0x1.1111111111111p-4,
                                0x1.e1e1e1e1e1e1ep-5,  -0x1.af286bca1af28p-5, 0x1.8618618618618p-5,
                                -0x1.642c8590b2164p-5};

// atan t for 0 <= t <= 1: atan(c) + atan((t - c) / (1 + t c)) with c the
// nearest sixteenth, which leaves |u| <= 1/32 for the series.
DD AtanOfRatio(DD t) {
  const int k = (int(t.hi * 32) + 1) / 2;  // t to the nearest sixteenth
  const double c = k / 16.0;
  const DD u = Div(Add(t, -c), Add(Mul(t, c), 1.0));
  const DD w = Mul(u, u);
  const DD atanU = Add(u, Mul(u, Mul(w, Series(kAtanHead, kAtanTail, w))));
  return Add(kAtanOfSixteenths[k], atanU);
}

// v (positive, finite) as m * 2^e with m in [1, 2).
double Significand(double v, int& e) {
  e = 0;
  if (v < 0x1p-1000) {
    v *= 0x1p100;
    e = -100;
  }
  const uint64_t bits = BitsOf(v);
  e += int(bits >> 52) - 1023;
  return DoubleOf((bits & ((uint64_t(1) << 52) - 1)) | (uint64_t(1023) << 52));
}

double WithSignOf(double magnitude, bool negative) { return negative ? -magnitude : magnitude; }

}  // namespace

double ExactSin(double x) {
  if (!(x - x == 0)) return QuietNaN();  // NaN or infinite
  // sin x rounds to x below 2^-26 (and keeps the sign of a zero).
  if (x < 0x1p-27 && x > -0x1p-27) return x;
  return SinOrCos(x, false);
}

double ExactCos(double x) {
  if (!(x - x == 0)) return QuietNaN();
  if (x < 0x1p-27 && x > -0x1p-27) return 1.0;
  return SinOrCos(x, true);
}

double ExactAtan2(double y, double x) {
  if (x != x || y != y) return QuietNaN();
  const bool yNegative = std::signbit(y);
  const bool xNegative = std::signbit(x);
  const double ax = xNegative ? -x : x;
  const double ay = yNegative ? -y : y;
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // The edges, as C gives them.
  if (ay == 0) return WithSignOf(xNegative ? kPi.hi : 0.0, yNegative);
  if (ax == 0) return WithSignOf(kHalfPi.hi, yNegative);
  if (ax == kInf || ay == kInf) {
    double a = 0;
    if (ax == kInf && ay == kInf) {
      a = xNegative ? 0x1.2d97c7f3321d2p+1 : 0x1.921fb54442d18p-1;  // 3pi/4, pi/4
    } else if (ay == kInf) {
      a = kHalfPi.hi;
    } else {
      a = xNegative ? kPi.hi : 0.0;
    }
    return WithSignOf(a, yNegative);
  }
  // The angle depends only on the ratio t of the smaller side to the larger:
  // each side's significand in [1, 2) and its exponent, divided apart, so
  // that no product within underflows or overflows.
  const bool steep = ay > ax;
  const double num = steep ? ax : ay;
  const double den = steep ? ay : ax;
  int numExponent = 0, denExponent = 0;
  const double numSignificand = Significand(num, numExponent);
  const double denSignificand = Significand(den, denExponent);
  const int shift = numExponent - denExponent;
  DD a;
  if (shift < -60) {
    // atan t = t - t^3/3 rounds as t does, but for t within 2^-120 of a
    // halfway point; the quotient rounds once, below 2^-1022 too.
    a = {num / den, 0};
  } else {
    const DD q = Div(DD{numSignificand, 0}, DD{denSignificand, 0});
    const double scale = PowerOfTwo(shift);
    a = AtanOfRatio(DD{q.hi * scale, q.lo * scale});
  }
  if (steep) a = Add(kHalfPi, Negated(a));
  if (xNegative) a = Add(kPi, Negated(a));
  return WithSignOf(a.hi, yNegative);
}

#pragma once
// The arithmetic every layer shares: truncation toward zero held inside the
// int32 range, the wrap of a 32-bit machine, and the two angle factors.
#include <cmath>
#include <cstdint>
#include <limits>

// Degrees to radians and back, exactly these factors.
inline constexpr double kDegreesToRadians = 0.0174532925;
inline constexpr double kRadiansToDegrees = 57.29577957855229;

// A double to int32, truncating toward zero as a C cast does, but held inside
// the int32 range (NaN gives 0): positions and sizes from a damaged project
// can be far outside it, where a plain cast is undefined.
inline int32_t TruncToInt(double d) {
  if (std::isnan(d)) return 0;
  if (d >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (d <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(d);
}

// A 64-bit result brought back into an int32 field the way a 32-bit machine
// wraps it: products of show parameters are formed in 64 bits, then wrapped.
inline int32_t WrapToInt32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

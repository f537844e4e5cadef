#pragma once
// Sine, cosine and arc tangent rounded correctly (the exact value rounded to
// the nearest double, but for inputs closer to a halfway point than about
// 2^-100 of the result), from basic double arithmetic alone: no platform
// maths library, no fused multiply-add. Every build (x86_64, i686 with SSE2,
// WebAssembly) computes the same doubles for them, so the shows' frames agree
// to the last bit wherever they run. A NaN or infinite argument of
// ExactSin/ExactCos, or a NaN of ExactAtan2, gives a quiet NaN.

// sin(x), x in radians.
double ExactSin(double x);
// cos(x), x in radians.
double ExactCos(double x);
// The angle of the point (x, y) from the positive x axis, in [-pi, pi], with
// the signs of zeros and the infinite cases of C's atan2.
double ExactAtan2(double y, double x);

// The cost of a call of the portable sine, cosine and arc tangent beside the
// platform's, on headings and positions like the shows'.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/core/exact_math.h"
#include "engine/core/numeric.h"

namespace {

// Whole degrees of two turns either way, in radians; points on a 1080p screen.
std::vector<double> Angles() {
  std::vector<double> angles;
  for (int d = -720; d <= 720; d += 7) angles.push_back(d * kDegreesToRadians);
  return angles;
}
std::vector<double> Coordinates() {
  std::vector<double> values;
  for (int v = -1080; v <= 1920; v += 37) values.push_back(v + 0.25);
  return values;
}

template <double (*F)(double)>
void Angle(benchmark::State& state) {
  const std::vector<double> angles = Angles();
  for (auto _ : state) {
    for (double a : angles) benchmark::DoNotOptimize(F(a));
  }
  state.SetItemsProcessed(int64_t(state.iterations() * angles.size()));
}

template <double (*F)(double, double)>
void Point(benchmark::State& state) {
  const std::vector<double> values = Coordinates();
  for (auto _ : state) {
    for (size_t i = 0; i < values.size(); ++i) {
      benchmark::DoNotOptimize(F(values[i], values[values.size() - 1 - i]));
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations() * values.size()));
}

double LibrarySin(double x) { return std::sin(x); }
double LibraryCos(double x) { return std::cos(x); }
double LibraryAtan2(double y, double x) { return std::atan2(y, x); }

BENCHMARK(Angle<ExactSin>)->Name("ExactSin");
BENCHMARK(Angle<LibrarySin>)->Name("LibrarySin");
BENCHMARK(Angle<ExactCos>)->Name("ExactCos");
BENCHMARK(Angle<LibraryCos>)->Name("LibraryCos");
BENCHMARK(Point<ExactAtan2>)->Name("ExactAtan2");
BENCHMARK(Point<LibraryAtan2>)->Name("LibraryAtan2");

}  // namespace

BENCHMARK_MAIN();

// The 8-bit path's bottleneck: dithering a full-screen picture onto the
// Omnipalette with the key pass, as done for the desktop copy and every
// backdrop on a 256-colour display.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "engine/imaging/image.h"
#include "engine/imaging/omnipalette.h"

namespace {

// A photograph-like 24-bit picture: smooth gradients with a little grain, so
// that the colour cache sees many cells, plus a band of the key colour.
void MakePicture(Image& image, int32_t width, int32_t height) {
  if (!image.Create(24, width, height)) return;
  uint32_t grain = 12345;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      grain = grain * 1103515245u + 12345u;
      const int noise = int((grain >> 16) & 15) - 8;
      auto level = [noise](int v) {
        return uint8_t(v + noise < 0 ? 0 : v + noise > 255 ? 255 : v + noise);
      };
      uint8_t* p = image.PixelAt(x, y);
      p[0] = level(x * 255 / width);
      p[1] = level(y * 255 / height);
      p[2] = level((x + y) * 255 / (width + height));
      if (y % 100 < 10) {
        p[0] = 0;
        p[1] = 255;
        p[2] = 0;
      }
    }
  }
  image.keyGreen = 255;
  image.keyTolerance = 10;
}

void BM_RemapToOmnipaletteKeyed(benchmark::State& state) {
  const int32_t width = int32_t(state.range(0));
  const int32_t height = int32_t(state.range(1));
  Image original;
  MakePicture(original, width, height);
  for (auto _ : state) {
    state.PauseTiming();
    Image picture;
    if (!original.CopyTo(&picture, true)) {
      state.SkipWithError("no memory for the copy");
      break;
    }
    state.ResumeTiming();
    picture.RemapToOmnipaletteKeyed();
    benchmark::DoNotOptimize(picture.pixels.Data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(width) * height);
}
BENCHMARK(BM_RemapToOmnipaletteKeyed)->Args({1920, 1080})->Unit(benchmark::kMillisecond);

// The error diffusion alone, without the picture's rebuild and key pass.
void BM_Dither(benchmark::State& state) {
  const int32_t width = int32_t(state.range(0));
  const int32_t height = int32_t(state.range(1));
  Image source, dest;
  MakePicture(source, width, height);
  if (!dest.Create(8, width, height)) {
    state.SkipWithError("no memory for the picture");
    return;
  }
  std::memcpy(dest.pixels.Colours(), OmnipaletteTable(), kOmnipaletteBytes);
  for (auto _ : state) {
    ColourMatcher matcher;
    matcher.Dither(source, dest);
    benchmark::DoNotOptimize(dest.pixels.Data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(width) * height);
}
BENCHMARK(BM_Dither)->Args({1920, 1080})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// The export of the demo to a video: 600 frames (ten seconds) at 1920 x 1080
// to a WebM with its sound, as `gbx render --video` writes it, and where its
// time goes: the show (with its sound mixed) against the encoders and the
// file, which run on a thread beside it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "apps/gbx/render_command.h"
#include "apps/gbx/video_render.h"

namespace {

void BM_ExportDemoWebm(benchmark::State& state) {
  const std::string out = "/tmp/gbx-video-bench-" + std::to_string(getpid()) + ".webm";
  RenderOptions o;
  o.project = std::string(GBX_BINARY_DIR) + "/demo/demo.apj";
  o.width = 1920;
  o.height = 1080;
  o.frames = int32_t(state.range(0));
  o.video = out;
  o.progress = false;
  VideoRenderTimes times;
  for (auto _ : state) {
    times = VideoRenderTimes{};
    if (RunVideoRender(o, &times) != 0) {
      state.SkipWithError("the export failed");
      break;
    }
  }
  // The encoders run beside the show: the shares are of the work done, and
  // the wait is the show's time held up by the encoders.
  const double work = times.showSeconds + times.encoderSeconds;
  state.counters["wall_s"] = times.wallSeconds;
  state.counters["show_s"] = times.showSeconds;
  state.counters["encoder_s"] = times.encoderSeconds;
  state.counters["wait_s"] = times.sinkSeconds;
  state.counters["show_share"] = work > 0 ? times.showSeconds / work : 0;
  state.counters["fps"] = times.wallSeconds > 0 ? double(o.frames) / times.wallSeconds : 0;
  std::remove(out.c_str());
}
BENCHMARK(BM_ExportDemoWebm)->Arg(600)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

// The frame cycle end to end: the demo movie set up through the saver's
// window procedure on the headless front-end, then one Tick per iteration
// (restore, refresh, steps, sounds, merge, blits, flush, stars).
#include <benchmark/benchmark.h>

#include <string>

#include "engine/shell/saver_proc.h"
#include "engine/shell/viewer.h"
#include "platform/headless/headless_audio.h"
#include "platform/headless/headless_device.h"
#include "platform/headless/headless_host.h"
#include "platform/headless/headless_presenter.h"
#include "platform/headless/headless_window.h"
#include "platform/posix/posix_files.h"

namespace {

void BM_DemoFrame(benchmark::State& state) {
  const int32_t bits = int32_t(state.range(0));
  const int32_t width = int32_t(state.range(1)), height = int32_t(state.range(2));

  HeadlessHost host;
  host.screen = ScreenInfo{width, height, bits, bits == 8};
  HeadlessWindow window({std::string(GBX_BINARY_DIR) + "/demo/demo.apj", "/s"}, width, height);
  HeadlessPresenter presenter(width, height);
  HeadlessDevice device(width, height, bits == 8 ? 32 : bits);
  HeadlessAudio audio;
  // The demo's sounds are written out and played as in the saver.
  PosixFiles files;
  Platform platform{host};
  platform.window = &window;
  platform.presenter = &presenter;
  platform.device = &device;
  platform.audio = &audio;
  platform.files = &files;
  // A session of its own per run: every run starts from the same state.
  SaverSession session(platform);

  ScreenSaverProc(session, WindowMessage{SaverMessage::Create, 0, 0});
  if (!session.pTheViewer || session.services.ExitPending()) {
    state.SkipWithError("the demo movie did not start (build the demo target first)");
  } else {
    for (auto _ : state) session.pTheViewer->Tick();
  }
  ScreenSaverProc(session, WindowMessage{SaverMessage::Destroy, 0, 0});
}

BENCHMARK(BM_DemoFrame)
    ->ArgNames({"bits", "w", "h"})
    ->Args({32, 1920, 1080})
    ->Args({16, 1920, 1080})
    ->Args({8, 1920, 1080})
    ->Args({32, 1024, 768})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

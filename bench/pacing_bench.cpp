// The saver's pacing as the command line asks for it: --delay USECS and
// --max-fps N parsed as the saver parses them, then the SDL saver window's
// own idle passes (SDL's dummy video driver: no display needed) counted
// against the real clock. The counter "fps" is the rate reached, "asked" the
// rate the option stands for (--delay 0: the display's refresh rate, 60 when
// the driver does not know it).
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "apps/gambolix/command_line.h"
#include "platform/sdl/sdl_window.h"

namespace {

void Pacing(benchmark::State& state, std::vector<std::string> args) {
  SaverOptions options;
  if (const Status parsed = ParseSaverCommandLine(args, nullptr, options); !parsed.Ok()) {
    state.SkipWithError(parsed.Message().c_str());
    return;
  }
  std::string error;
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  {
    SdlWindowResult made = SdlSaverWindow::CreateOrdinary({"gambolix", "/s"}, 64, 48);
    std::unique_ptr<SdlSaverWindow>& window = made.window;
    if (!window) {
      state.SkipWithError(made.error.c_str());
    } else {
      window->Scheduler().SetFrameDelay(options.delayMicros, DisplayRefreshRate(window->Handle()));
      window->Scheduler().ShowFrameRate(options.showFps);
      window->PaceIdlePass();  // the schedule starts here
      const auto start = std::chrono::steady_clock::now();
      int64_t frames = 0;
      for (auto _ : state) {
        window->PaceIdlePass();
        ++frames;
      }
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      state.counters["fps"] = double(frames) / seconds;
      state.counters["asked"] = 1e6 / double(window->Scheduler().FramePeriodMicros());
    }
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// About a second each.
BENCHMARK_CAPTURE(Pacing, default_delay, std::vector<std::string>{"/s"})
    ->Iterations(60)
    ->UseRealTime();
BENCHMARK_CAPTURE(Pacing, delay_33333, std::vector<std::string>{"--delay", "33333"})
    ->Iterations(30)
    ->UseRealTime();
BENCHMARK_CAPTURE(Pacing, delay_100000, std::vector<std::string>{"--delay", "100000"})
    ->Iterations(10)
    ->UseRealTime();
BENCHMARK_CAPTURE(Pacing, max_fps_24, std::vector<std::string>{"--max-fps", "24"})
    ->Iterations(24)
    ->UseRealTime();
BENCHMARK_CAPTURE(Pacing, max_fps_120_with_fps_label,
                  std::vector<std::string>{"--max-fps", "120", "--fps"})
    ->Iterations(120)
    ->UseRealTime();
BENCHMARK_CAPTURE(Pacing, delay_0_display_refresh, std::vector<std::string>{"--delay", "0"})
    ->Iterations(60)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

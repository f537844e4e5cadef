// The cost of presenting a scaled show: the demo on the memory back-end at
// 32 bits, played at 1920 x 1080 with scale 1 and at 3840 x 2160 with
// scale 2 (the same logical show), each frame's presents and flush timed
// apart from the engine's own work. With the desktop front-end built the
// presenter is the saver's, SdlWindowSurface, on a window of SDL's dummy
// video driver (an XRGB surface in memory); else the headless one.
// Counters per frame: s1_us and s2_us, the presenter's microseconds at
// scale 1 and at scale 2, ratio, their quotient (the goal: at most 1.5), and
// logical_px, the pixels of the show presented (four times as many written
// at scale 2).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/show_scale.h"
#include "engine/imaging/image.h"
#include "engine/shell/saver_proc.h"
#include "engine/shell/viewer.h"
#include "platform/headless/headless_audio.h"
#include "platform/headless/headless_host.h"
#include "platform/headless/headless_presenter.h"
#include "platform/headless/headless_window.h"
#include "platform/posix/posix_files.h"

#ifdef GBX_SDL_PRESENTER
#include <SDL.h>

#include "platform/sdl/sdl_window_surface.h"
#endif

namespace {

using Clock = std::chrono::steady_clock;

// The presenter's calls, timed, on to the presenter that shows them.
class TimedPresenter : public ScreenPresenter {
 public:
  explicit TimedPresenter(ScreenPresenter& inner) : inner_(inner) {}
  void Present(const Image& picture, const Rect& source, int32_t x, int32_t y) override {
    const auto t0 = Clock::now();
    inner_.Present(picture, source, x, y);
    spent += Clock::now() - t0;
    pixels += int64_t(source.Width()) * source.Height();
  }
  void SetPixel(int32_t x, int32_t y, uint32_t colour) override {
    const auto t0 = Clock::now();
    inner_.SetPixel(x, y, colour);
    spent += Clock::now() - t0;
  }
  void RealisePalette(const uint8_t* entries) override { inner_.RealisePalette(entries); }
  [[nodiscard]] bool ScreenReplaced() override { return inner_.ScreenReplaced(); }

  Clock::duration spent{};
  int64_t pixels = 0;  // logical pixels presented

 private:
  ScreenPresenter& inner_;
};

#ifdef GBX_SDL_PRESENTER
// A window of SDL's dummy driver and the saver's surface on it.
struct Screen {
  Screen(int32_t width, int32_t height, int32_t scale) {
    window = SDL_CreateWindow("bench", 0, 0, width, height, SDL_WINDOW_HIDDEN);
    if (!window) return;
    surface = std::make_unique<SdlWindowSurface>(window);
    surface->SetScale(scale);
    ok = surface->TakeSurface();
  }
  ~Screen() {
    surface.reset();
    if (window) SDL_DestroyWindow(window);
  }
  ScreenPresenter& Presenter() { return *surface; }
  void Flush() { surface->Flush(); }

  SDL_Window* window = nullptr;
  std::unique_ptr<SdlWindowSurface> surface;
  bool ok = false;
};
#else
struct Screen {
  Screen(int32_t width, int32_t height, int32_t scale) : presenter(width, height, scale) {}
  ScreenPresenter& Presenter() { return presenter; }
  void Flush() {}
  HeadlessPresenter presenter;
  bool ok = true;
};
#endif

// The demo, full screen on the memory back-end, at a physical size and scale.
struct ScaledShow {
  ScaledShow(int32_t width, int32_t height, int32_t scale)
      : screen(width, height, scale),
        timed(screen.Presenter()),
        window({std::string(GBX_BINARY_DIR) + "/demo/demo.apj", "/s"}, LogicalSide(width, scale),
               LogicalSide(height, scale)),
        platform{host} {
    host.screen = ScreenInfo{LogicalSide(width, scale), LogicalSide(height, scale), 32, false};
    platform.window = &window;
    platform.presenter = &timed;
    platform.audio = &audio;
    platform.files = &files;
    platform.backEnd = BackEndChoice::Memory;
    session = std::make_unique<SaverSession>(platform);
    if (screen.ok) ScreenSaverProc(*session, WindowMessage{SaverMessage::Create, 0, 0});
  }
  ~ScaledShow() {
    if (screen.ok) ScreenSaverProc(*session, WindowMessage{SaverMessage::Destroy, 0, 0});
  }
  bool Started() const {
    return screen.ok && session->pTheViewer && !session->services.ExitPending();
  }
  // One frame; the presenter's share of it.
  Clock::duration Frame() {
    timed.spent = {};
    session->pTheViewer->Tick();
    const auto t0 = Clock::now();
    screen.Flush();
    return timed.spent + (Clock::now() - t0);
  }

  Screen screen;
  TimedPresenter timed;
  HeadlessHost host;
  HeadlessWindow window;
  HeadlessAudio audio;
  PosixFiles files;
  Platform platform;
  std::unique_ptr<SaverSession> session;
};

constexpr int kWarmUpFrames = 60;

// Both shows frame by frame, in turns, so that the machine's state is shared
// by both; the medians of their presenter times.
void BM_ScaledPresenter(benchmark::State& state) {
#ifdef GBX_SDL_PRESENTER
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError("SDL's dummy video driver did not start");
    return;
  }
  state.SetLabel("SdlWindowSurface");
#else
  state.SetLabel("HeadlessPresenter");
#endif
  {
    ScaledShow hd(1920, 1080, 1);
    ScaledShow uhd(3840, 2160, 2);
    if (!hd.Started() || !uhd.Started()) {
      state.SkipWithError("the demo did not start (build it first)");
    } else {
      for (int i = 0; i < kWarmUpFrames; ++i) {
        (void)hd.Frame();
        (void)uhd.Frame();
      }
      std::vector<double> one, two;
      const int64_t pixelsBefore = hd.timed.pixels;
      for (auto _ : state) {
        one.push_back(std::chrono::duration<double, std::micro>(hd.Frame()).count());
        two.push_back(std::chrono::duration<double, std::micro>(uhd.Frame()).count());
      }
      std::sort(one.begin(), one.end());
      std::sort(two.begin(), two.end());
      const double s1 = one[one.size() / 2], s2 = two[two.size() / 2];
      state.counters["s1_us"] = s1;
      state.counters["s2_us"] = s2;
      state.counters["ratio"] = s1 > 0 ? s2 / s1 : 0;
      state.counters["logical_px"] = double(hd.timed.pixels - pixelsBefore) / double(one.size());
    }
  }
#ifdef GBX_SDL_PRESENTER
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
#endif
}
BENCHMARK(BM_ScaledPresenter)->Iterations(600)->Unit(benchmark::kMillisecond);

#ifdef GBX_SDL_PRESENTER
// A whole logical screen presented at once (the first frame, a repaint after
// the screen was replaced): 1920 x 1080 at scale 1 and at scale 2 on
// 3840 x 2160, where every row is a full-width span. Counters s1_us, s2_us
// and ratio as above, and s2_gbs, the bytes a second written at scale 2.
void BM_WholeScreenPresent(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError("SDL's dummy video driver did not start");
    return;
  }
  {
    Image picture;
    Screen hd(1920, 1080, 1), uhd(3840, 2160, 2);
    if (!picture.Create(24, 1920, 1080) || !hd.ok || !uhd.ok) {
      state.SkipWithError("no screen to present on");
    } else {
      uint8_t* at = picture.pixels.Data();
      for (int32_t i = 0; i < picture.ImageBytes(); ++i) at[i] = uint8_t(i * 7 + i / 4096);
      auto once = [&](Screen& screen) {
        const auto t0 = Clock::now();
        screen.Presenter().Present(picture, SizeRect(1920, 1080), 0, 0);
        screen.Flush();
        return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
      };
      std::vector<double> one, two;
      for (auto _ : state) {
        one.push_back(once(hd));
        two.push_back(once(uhd));
      }
      std::sort(one.begin(), one.end());
      std::sort(two.begin(), two.end());
      const double s1 = one[one.size() / 2], s2 = two[two.size() / 2];
      state.counters["s1_us"] = s1;
      state.counters["s2_us"] = s2;
      state.counters["ratio"] = s1 > 0 ? s2 / s1 : 0;
      state.counters["s2_gbs"] = s2 > 0 ? 3840.0 * 2160 * 4 / s2 / 1e3 : 0;
    }
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
BENCHMARK(BM_WholeScreenPresent)->Iterations(60)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();

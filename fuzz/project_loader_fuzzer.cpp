// The project loader on any bytes, read from memory: header checks, sound
// slots, both pictures, the show parameters, the actor list and the frame
// preparation; then, for a project that loads, the show itself for a few
// frames on a small headless screen, whatever its show type. Projects that
// name their files read them relative to the current directory, which the
// smoke run keeps empty.
//
// Shaped for speed: the load's memory budget is 1 MB instead of 1 GB (what
// passes it is refused on the same path: frames of any width still reach the
// size checks and the rotated copies), and only shows of small frames and
// sizes are played, by a few actors, and only one input in sixteen (chosen by
// its last byte, so a finding replays), so that an input costs about a
// millisecond on average, not seconds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/byte_stream.h"
#include "engine/project/project_loader.h"
#include "engine/shell/viewer.h"
#include "fuzz_host.h"
#include "platform/headless/headless_presenter.h"
#include "platform/headless/headless_window.h"

namespace {

constexpr int64_t kFuzzLoadBudget = int64_t(1) << 20;
constexpr int32_t kFuzzActors = 4;
constexpr int32_t kFuzzFrameSide = 64;
constexpr int32_t kFuzzSizePercent = 100;
constexpr int kFuzzFrames = 2;
constexpr int32_t kScreenWidth = 80, kScreenHeight = 60;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzHost fuzz;
  // Both depths, one input in four on the 8-bit display, which remaps (and
  // dithers) every frame.
  const bool palettised = (size & 3) == 1;
  fuzz.host.screen = ScreenInfo{kScreenWidth, kScreenHeight, palettised ? 8 : 32, palettised};
  // Reading from memory never reaches the package branch, and without a file
  // system nothing is written. Nobody touches the headless keyboard or mouse.
  // The window and the screen are made only for a show that is played.
  Platform platform{fuzz.host};
  // Both outlive the viewer, which refers to them once they are made.
  std::optional<HeadlessWindow> window;
  std::optional<HeadlessPresenter> presenter;
  Viewer viewer(platform, fuzz.services);
  viewer.screen.nScreenWidth = kScreenWidth;
  viewer.screen.nScreenHeight = kScreenHeight;
  viewer.screen.nDisplayBits = palettised ? 8 : 24;
  viewer.screen.rcScreen = Rect{0, 0, kScreenWidth, kScreenHeight};
  viewer.process.nSurfaceBits = palettised ? 8 : 24;
  std::snprintf(viewer.project.szProjectPath, sizeof viewer.project.szProjectPath, "fuzz.apj");
  ProjectLoad load{viewer.services,
                   nullptr,
                   nullptr,
                   viewer.process,
                   viewer.show,
                   viewer.project,
                   viewer.screen.nDisplayBits,
                   [] { return false; },
                   PictureBudget{kFuzzLoadBudget}};
  MemoryStream stream(data, size);
  if (!ReadProjectStream(load, stream) || fuzz.services.ExitPending()) return 0;

  if (size == 0 || (data[size - 1] & 15) != 0) return 0;
  viewer.screen.rcLoadScreen = viewer.screen.rcScreen;
  viewer.screen.rcPlayArea = viewer.screen.rcScreen;
  window.emplace(std::vector<std::string>{"fuzz.scr", "/s"}, kScreenWidth, kScreenHeight);
  presenter.emplace(kScreenWidth, kScreenHeight);
  platform.window = &*window;
  platform.presenter = &*presenter;
  if (viewer.show.nActorCount > kFuzzActors) viewer.show.nActorCount = kFuzzActors;
  if (viewer.show.nSizePercent > kFuzzSizePercent) viewer.show.nSizePercent = kFuzzSizePercent;
  for (Image* frame = viewer.project.ActorCatalogue(); frame; frame = frame->next)
    if (frame->Width() > kFuzzFrameSide || frame->Height() > kFuzzFrameSide) return 0;
  viewer.Initialise(&*window);
  for (int frame = 0; frame < kFuzzFrames && !fuzz.services.ExitPending(); ++frame) viewer.Tick();
  return 0;
}

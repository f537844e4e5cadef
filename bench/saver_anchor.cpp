// The saver's CPU peer (bench/saver_cpu.sh): the same frames drawn by
// pixman and presented the way the saver presents them, so that the two CPU
// shares can be set side by side.
//
//   saver_anchor MOVIE WIDTHxHEIGHT [FPS]
//
// It plays MOVIE on the headless front-end for 600 frames after a warm-up,
// recording each frame's work (frame_work.h), then opens a full-screen SDL
// window and, FPS times a second (60 by default), draws the next recorded
// frame with pixman into a screen in memory and copies the frame's flush
// list to the window surface and the window (SDL_UpdateWindowSurfaceRects),
// as the saver's memory back-end does. No sound. It prints "ready" when the
// recording is done and the window is up, and plays until it is stopped.
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/size_text.h"
#include "engine/shell/saver_proc.h"
#include "frame_work.h"
#include "platform/headless/headless_audio.h"
#include "platform/headless/headless_device.h"
#include "platform/headless/headless_host.h"
#include "platform/headless/headless_presenter.h"
#include "platform/headless/headless_window.h"
#include "platform/posix/huge_pages.h"
#include "platform/posix/posix_files.h"

namespace {

constexpr int kWarmUpFrames = 60;
constexpr int kRecordedFrames = 600;

// A saver session on the headless front-end at 32 bits, full screen.
struct HeadlessShow {
  HeadlessShow(const std::string& movie, int32_t width, int32_t height)
      : window({movie, "/s"}, width, height),
        presenter(width, height),
        device(width, height, 32),
        platform{host} {
    host.screen = ScreenInfo{width, height, 32, false};
    platform.window = &window;
    platform.presenter = &presenter;
    platform.device = &device;
    platform.audio = &audio;
    platform.files = &files;
    session = std::make_unique<SaverSession>(platform);
    ScreenSaverProc(*session, WindowMessage{SaverMessage::Create, 0, 0});
  }
  ~HeadlessShow() { ScreenSaverProc(*session, WindowMessage{SaverMessage::Destroy, 0, 0}); }
  HeadlessShow(const HeadlessShow&) = delete;
  HeadlessShow& operator=(const HeadlessShow&) = delete;

  HeadlessHost host;
  HeadlessWindow window;
  HeadlessPresenter presenter;
  HeadlessDevice device;
  HeadlessAudio audio;
  PosixFiles files;
  Platform platform;
  std::unique_ptr<SaverSession> session;
};

// The show's frames after the warm-up; false when it did not start.
bool RecordShow(HeadlessShow& show, frame_work::Recording& recording) {
  if (!show.session->pTheViewer || show.session->services.ExitPending()) return false;
  Viewer& viewer = *show.session->pTheViewer;
  for (int i = 0; i < kWarmUpFrames; ++i) viewer.Tick();
  std::vector<Rect> flush = viewer.updateRects.apFlush;
  for (int i = 0; i < kRecordedFrames; ++i) {
    viewer.Tick();
    frame_work::Record(viewer, recording, flush);
  }
  return !recording.frames.empty();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: saver_anchor MOVIE WIDTHxHEIGHT [FPS]\n");
    return 2;
  }
  int32_t width = 0, height = 0;
  const double fps = argc > 3 ? std::atof(argv[3]) : 60;
  if (!ParseSize(argv[2], width, height) || fps <= 0) {
    std::fprintf(stderr, "saver_anchor: a size is WIDTHxHEIGHT, a rate above 0\n");
    return 2;
  }
  // The same memory as the saver's.
  InstallHugePageMemory();
  // The show stays: the recording points at its pictures.
  HeadlessShow show(argv[1], width, height);
  frame_work::Recording recording;
  if (!RecordShow(show, recording)) {
    std::fprintf(stderr, "saver_anchor: %s did not play\n", argv[1]);
    return 1;
  }
  // The saver's window surface: X's own images, not a renderer's.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "saver_anchor: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("saver_anchor", 0, 0, width, height,
                                        SDL_WINDOW_BORDERLESS | SDL_WINDOW_FULLSCREEN_DESKTOP);
  SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : nullptr;
  if (!surface || surface->format->BytesPerPixel != 4) {
    std::fprintf(stderr, "saver_anchor: no 32-bit window surface: %s\n", SDL_GetError());
    return 1;
  }
  frame_work::PixmanPeer peer(recording, 32, InstalledPixelMemory());
  pixman_image_t* shown =
      pixman_image_create_bits(PIXMAN_x8r8g8b8, surface->w, surface->h,
                               static_cast<uint32_t*>(surface->pixels), surface->pitch);
  pixman_image_composite32(PIXMAN_OP_SRC, peer.Screen(), nullptr, shown, 0, 0, 0, 0, 0, 0,
                           surface->w, surface->h);
  SDL_UpdateWindowSurface(window);
  std::printf("ready\n");
  std::fflush(stdout);

  const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(1 / fps));
  auto next = std::chrono::steady_clock::now();
  std::vector<SDL_Rect> rects;
  for (size_t n = 0;; n = (n + 1) % recording.frames.size()) {
    SDL_Event event;
    while (SDL_PollEvent(&event))
      if (event.type == SDL_QUIT) return 0;
    peer.Draw(n);
    rects.clear();
    for (const Rect& r : recording.frames[n].flush) {
      pixman_image_composite32(PIXMAN_OP_SRC, peer.Screen(), nullptr, shown, r.left, r.top, 0, 0,
                               r.left, r.top, r.Width(), r.Height());
      rects.push_back(SDL_Rect{r.left, r.top, r.Width(), r.Height()});
    }
    if (!rects.empty()) SDL_UpdateWindowSurfaceRects(window, rects.data(), int(rects.size()));
    next += period;
    std::this_thread::sleep_until(next);
  }
}

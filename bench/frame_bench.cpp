// The frame cycle end to end: a movie set up through the saver's window
// procedure on the headless front-end, then one Tick per frame (restore,
// refresh, steps, sounds, merge, blits, flush, stars).
//
// Workloads: the demo, 300 of its actors over the starfield ("stars300") and
// 300 over its backdrop picture ("wander300"), at 1080p and 4K at 32 bits,
// and at 1080p at 24, 16 and 8: the memory back-end at 8 and 32 bits, the
// device back-end at 16 and 24 (on the desktop's SDL surfaces, over a screen
// in memory, when the desktop front-end is built; else on the headless
// stand-in).
//
// The peers: 600 frames of the show are recorded (frame_work.h) and drawn
// again, all of them in order, by pixman at the display's format and (at 32
// bits) by SDL's software renderer, each restoring the flushed rectangles
// from the backdrop and drawing every item scaled, turned and keyed; the
// ratios are the project's frame over theirs; with SDL2_gfx, also by its
// rotozoomSurfaceXY and a blit. SDL's RLE blits of ready-made
// sprites stay beside them as a pure-blit lower bound: they neither scale nor
// turn. The memory's limit is the least a frame writes (restored squares and
// opaque sprite pixels, 4 bytes each) at the machine's frame-sized memcpy
// rate, measured here. Every cost is the median of five passes.
//
// The screen-sized buffers are on huge pages (as the saver and gbx render
// have them) unless --small-pages is given; restore_small_pages_ms and
// restore_huge_pages_ms are pixman's restores alone in each kind of memory.
// Counters: allocs_per_frame (operator new calls per Tick), and for the
// frame-time distribution the median, the slowest frame and their ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "engine/imaging/omnipalette.h"
#include "engine/shell/saver_proc.h"
#include "engine/shell/viewer.h"
#include "frame_work.h"
#include "platform/headless/headless_audio.h"
#include "platform/headless/headless_device.h"
#include "platform/headless/headless_host.h"
#include "platform/headless/headless_presenter.h"
#include "platform/headless/headless_window.h"
#include "platform/posix/huge_pages.h"
#include "platform/posix/posix_files.h"

#ifdef GBX_SDL_ANCHOR
#include <SDL.h>
#endif
#ifdef GBX_SDL_GFX_PEER
#include <SDL2_rotozoom.h>
#endif
#ifdef GBX_SDL_DEVICE
#include "platform/sdl/sdl_device.h"
#include "platform/sdl/sdl_memory_screen.h"
#endif

// Every allocation of the process is counted, so that a benchmark can tell
// how many a frame makes. (GCC takes the replaced pair for a mismatch.)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
std::atomic<uint64_t> gAllocations{0};
}  // namespace

void* operator new(size_t bytes) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(bytes ? bytes : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

using Clock = std::chrono::steady_clock;

std::string Movie(const std::string& name) {
  if (name == "demo") return std::string(GBX_BINARY_DIR) + "/demo/demo.apj";
  return std::string(GBX_BINARY_DIR) + "/bench/" + name + ".apj";
}

// One saver session on the headless front-end, playing `movie` full screen;
// the display takes its back-end by the depth. With the desktop front-end
// the device is the desktop's, on SDL surfaces, with a screen in memory.
struct Show {
  Show(const std::string& movie, int32_t bits, int32_t width, int32_t height)
      : window({movie, "/s"}, width, height),
        presenter(width, height),
        device(width, height, bits == 8 ? 32 : bits),
        platform{host} {
    host.screen = ScreenInfo{width, height, bits, bits == 8};
    platform.window = &window;
    platform.presenter = &presenter;
    platform.device = &device;
#ifdef GBX_SDL_DEVICE
    sdlScreen = std::make_unique<SdlMemoryScreen>(
        width, height, bits == 16 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB888);
    sdlScreen->keepChanged = false;
    sdlDevice = std::make_unique<SdlDevice>(*sdlScreen);
    platform.device = sdlDevice.get();
#endif
    platform.audio = &audio;
    platform.files = &files;
    session = std::make_unique<SaverSession>(platform);
    ScreenSaverProc(*session, WindowMessage{SaverMessage::Create, 0, 0});
  }
  ~Show() { ScreenSaverProc(*session, WindowMessage{SaverMessage::Destroy, 0, 0}); }
  bool Started() const { return session->pTheViewer && !session->services.ExitPending(); }
  Viewer& viewer() { return *session->pTheViewer; }

  HeadlessHost host;
  HeadlessWindow window;
  HeadlessPresenter presenter;
  HeadlessDevice device;
#ifdef GBX_SDL_DEVICE
  std::unique_ptr<SdlMemoryScreen> sdlScreen;
  std::unique_ptr<SdlDevice> sdlDevice;
#endif
  HeadlessAudio audio;
  PosixFiles files;
  Platform platform;
  std::unique_ptr<SaverSession> session;
};

// The flush list's entries, whether it holds rectangles or pointers to them.
[[maybe_unused]] const Rect& EntryOf(const Rect& r) { return r; }
[[maybe_unused]] const Rect& EntryOf(const std::unique_ptr<Rect>& r) { return *r; }

#ifdef GBX_SDL_ANCHOR
// A pure-blit lower bound: the rectangles and sprite places of recorded
// engine frames, replayed with SDL_BlitSurface on RLE-accelerated surfaces
// that each item made once (no scale, no turn: never the same work).
class RleAnchor {
 public:
  RleAnchor(int32_t bits, int32_t width, int32_t height) : bits_(bits) {
    const Uint32 format = bits == 8    ? SDL_PIXELFORMAT_INDEX8
                          : bits == 16 ? SDL_PIXELFORMAT_RGB565
                                       : SDL_PIXELFORMAT_RGB888;
    format_ = format;
    back_ = Make(width, height);
  }
  ~RleAnchor() {
    for (SDL_Surface* s : sprites_) SDL_FreeSurface(s);
    if (backdrop_) SDL_FreeSurface(backdrop_);
    if (back_) SDL_FreeSurface(back_);
    if (palette_) SDL_FreePalette(palette_);
  }

  // Takes the backdrop, the sprites and their places after one engine frame.
  void Record(Display& display, const UpdateRectList& rects) {
    if (!backdrop_ && display.pBackdropImage) backdrop_ = From(*display.pBackdropImage, false);
    Frame frame;
    for (const auto& entry : rects.apFlush) {
      const Rect& r = EntryOf(entry);
      if (r.Width() > 0 && r.Height() > 0)
        frame.restore.push_back(SDL_Rect{r.left, r.top, r.Width(), r.Height()});
    }
    for (const auto& item : display.apItems) {
      const Image* shown = item->pShown.get();
      if (!shown || shown->Empty() || !item->bVisible) continue;
      if (size_t(item->nId) >= spriteOf_.size()) spriteOf_.resize(size_t(item->nId) + 1, -1);
      int& index = spriteOf_[size_t(item->nId)];
      if (index < 0) {
        index = int(sprites_.size());
        sprites_.push_back(From(*shown, true));
      }
      const Point c =
          item->pMapping ? item->pMapping->MapPoint(item->x, item->y) : Point{item->x, item->y};
      frame.sprites.push_back(
          {index, SDL_Rect{c.x - shown->Width() / 2, c.y - shown->Height() / 2, 0, 0}});
    }
    frames_.push_back(std::move(frame));
  }

  // Milliseconds per frame, every recorded frame replayed once.
  double Play() {
    if (!backdrop_ || frames_.empty()) return 0;
    const int64_t count = int64_t(frames_.size());
    const auto start = Clock::now();
    for (int64_t n = 0; n < count; ++n) {
      const Frame& previous = frames_[size_t((n + frames_.size() - 1) % frames_.size())];
      const Frame& frame = frames_[size_t(n % frames_.size())];
      for (SDL_Rect r : previous.restore) {
        SDL_Rect to = r;
        SDL_BlitSurface(backdrop_, &r, back_, &to);
      }
      for (const auto& [index, place] : frame.sprites) {
        SDL_Rect to = place;
        SDL_BlitSurface(sprites_[size_t(index)], nullptr, back_, &to);
      }
    }
    benchmark::DoNotOptimize(back_->pixels);
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / double(count);
  }

 private:
  struct Frame {
    std::vector<SDL_Rect> restore;
    std::vector<std::pair<int, SDL_Rect>> sprites;
  };

  SDL_Surface* Make(int32_t w, int32_t h) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 0, format_);
    if (s && bits_ == 8) {
      if (!palette_) {
        palette_ = SDL_AllocPalette(256);
        const uint8_t* table = OmnipaletteTable();
        SDL_Color colours[256];
        for (int i = 0; i < 256; ++i)
          colours[i] = SDL_Color{table[4 * i + 2], table[4 * i + 1], table[4 * i], 255};
        SDL_SetPaletteColors(palette_, colours, 0, 256);
      }
      SDL_SetSurfacePalette(s, palette_);
    }
    return s;
  }

  // An SDL copy of an engine picture; sprites keyed on white (index 255)
  // and RLE-accelerated.
  SDL_Surface* From(const Image& picture, bool sprite) {
    const int32_t w = picture.Width(), h = picture.Height();
    SDL_Surface* s = Make(w, h);
    Image& source = const_cast<Image&>(picture);
    for (int32_t y = 0; y < h; ++y) {
      uint8_t* row = static_cast<uint8_t*>(s->pixels) + size_t(y) * size_t(s->pitch);
      for (int32_t x = 0; x < w; ++x) {
        const uint8_t* p = source.PixelAt(x, y);
        if (bits_ == 8) {
          row[x] = picture.BitCount() == 8 ? p[0] : 0;
          continue;
        }
        const Uint32 v = SDL_MapRGB(s->format, p[2], p[1], p[0]);
        if (bits_ == 16)
          reinterpret_cast<Uint16*>(row)[x] = Uint16(v);
        else
          reinterpret_cast<Uint32*>(row)[x] = v;
      }
    }
    if (sprite) {
      SDL_SetColorKey(s, SDL_TRUE, bits_ == 8 ? 255 : SDL_MapRGB(s->format, 255, 255, 255));
      SDL_SetSurfaceRLE(s, 1);
    }
    return s;
  }

  int32_t bits_;
  Uint32 format_ = 0;
  SDL_Palette* palette_ = nullptr;
  SDL_Surface* back_ = nullptr;
  SDL_Surface* backdrop_ = nullptr;
  std::vector<SDL_Surface*> sprites_;
  std::vector<int> spriteOf_;
  std::vector<Frame> frames_;
};

// The same frames drawn by SDL's software renderer over a surface: each
// frame copies the flushed rectangles from a backdrop texture, then draws
// every item's source frame with SDL_RenderCopyEx (scaled to its size,
// turned about its centre, flipped), keyed through alpha.
class SdlRendererPeer {
 public:
  SdlRendererPeer(const frame_work::Recording& recording, PixelMemory* memory)
      : recording_(recording) {
    const int32_t w = recording.width, h = recording.height;
    bits_ = std::make_unique<frame_work::PeerBuffer>(size_t(w) * size_t(h) * 4, memory);
    target_ = SDL_CreateRGBSurfaceWithFormatFrom(bits_->Words(), w, h, 32, w * 4,
                                                 SDL_PIXELFORMAT_ARGB8888);
    renderer_ = target_ ? SDL_CreateSoftwareRenderer(target_) : nullptr;
    if (!renderer_) return;
    if (recording.backdrop) {
      backdrop_ = Texture(*recording.backdrop, kNoColour);
      SDL_SetTextureBlendMode(backdrop_, SDL_BLENDMODE_NONE);
      SDL_RenderCopy(renderer_, backdrop_, nullptr, nullptr);
    }
    for (const frame_work::FrameWork& frame : recording.frames)
      for (const frame_work::ItemWork& item : frame.items) {
        SDL_Texture*& texture = sprites_[item.source];
        if (!texture) {
          texture = Texture(*item.source, item.key);
          SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        }
      }
    SDL_RenderFlush(renderer_);
  }
  ~SdlRendererPeer() {
    for (auto& [image, texture] : sprites_) SDL_DestroyTexture(texture);
    if (backdrop_) SDL_DestroyTexture(backdrop_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (target_) SDL_FreeSurface(target_);
  }
  SdlRendererPeer(const SdlRendererPeer&) = delete;
  SdlRendererPeer& operator=(const SdlRendererPeer&) = delete;

  // Milliseconds per frame, every recorded frame drawn once in order; 0
  // without a renderer.
  double Play() {
    if (!renderer_ || !backdrop_ || recording_.frames.empty()) return 0;
    const auto start = Clock::now();
    for (const frame_work::FrameWork& frame : recording_.frames) {
      for (const Rect& r : frame.restore) {
        const SDL_Rect box{r.left, r.top, r.Width(), r.Height()};
        SDL_RenderCopy(renderer_, backdrop_, &box, &box);
      }
      for (const frame_work::ItemWork& item : frame.items) {
        const SDL_Rect to{item.centre.x - item.width / 2, item.centre.y - item.height / 2,
                          item.width, item.height};
        const int flip =
            (item.mirror ? SDL_FLIP_HORIZONTAL : 0) | (item.flip ? SDL_FLIP_VERTICAL : 0);
        SDL_RenderCopyEx(renderer_, sprites_[item.source], nullptr, &to, item.angle, nullptr,
                         SDL_RendererFlip(flip));
      }
      SDL_RenderFlush(renderer_);
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count() /
           double(recording_.frames.size());
  }

 private:
  SDL_Texture* Texture(const Image& picture, uint32_t key) {
    std::vector<uint32_t> pixels = frame_work::ArgbOf(picture, key);
    SDL_Surface* s =
        SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), picture.Width(), picture.Height(), 32,
                                           picture.Width() * 4, SDL_PIXELFORMAT_ARGB8888);
    SDL_Texture* texture = s ? SDL_CreateTextureFromSurface(renderer_, s) : nullptr;
    if (texture) SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
    if (s) SDL_FreeSurface(s);
    return texture;
  }

  const frame_work::Recording& recording_;
  std::unique_ptr<frame_work::PeerBuffer> bits_;
  SDL_Surface* target_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* backdrop_ = nullptr;
  std::map<const Image*, SDL_Texture*> sprites_;
};
#endif

#ifdef GBX_SDL_GFX_PEER
// The same frames drawn with SDL2_gfx: each item's source frame turned and
// scaled by rotozoomSurfaceXY (nearest, a new surface each time, as that
// library makes them) and blitted, alpha-keyed, centred on its place; the
// flushed rectangles restored from the backdrop by plain blits first.
class GfxPeer {
 public:
  GfxPeer(const frame_work::Recording& recording, PixelMemory* memory) : recording_(recording) {
    const int32_t w = recording.width, h = recording.height;
    bits_ = std::make_unique<frame_work::PeerBuffer>(size_t(w) * size_t(h) * 4, memory);
    target_ = SDL_CreateRGBSurfaceWithFormatFrom(bits_->Words(), w, h, 32, w * 4,
                                                 SDL_PIXELFORMAT_ARGB8888);
    if (!target_ || !recording.backdrop) return;
    backdrop_ = Surface(*recording.backdrop, kNoColour);
    SDL_SetSurfaceBlendMode(backdrop_, SDL_BLENDMODE_NONE);
    SDL_BlitSurface(backdrop_, nullptr, target_, nullptr);
    for (const frame_work::FrameWork& frame : recording.frames)
      for (const frame_work::ItemWork& item : frame.items)
        if (!sprites_[item.source]) sprites_[item.source] = Surface(*item.source, item.key);
  }
  ~GfxPeer() {
    for (auto& [image, surface] : sprites_) SDL_FreeSurface(surface);
    if (backdrop_) SDL_FreeSurface(backdrop_);
    if (target_) SDL_FreeSurface(target_);
  }
  GfxPeer(const GfxPeer&) = delete;
  GfxPeer& operator=(const GfxPeer&) = delete;

  // Milliseconds per frame, every recorded frame drawn once in order; 0
  // without a backdrop.
  double Play() {
    if (!backdrop_ || recording_.frames.empty()) return 0;
    const auto start = Clock::now();
    for (const frame_work::FrameWork& frame : recording_.frames) {
      for (const Rect& r : frame.restore) {
        SDL_Rect from{r.left, r.top, r.Width(), r.Height()}, to = from;
        SDL_BlitSurface(backdrop_, &from, target_, &to);
      }
      for (const frame_work::ItemWork& item : frame.items) {
        SDL_Surface* source = sprites_[item.source];
        if (!source || item.width <= 0 || item.height <= 0) continue;
        const double zx = double(item.width) / source->w * (item.mirror ? -1 : 1);
        const double zy = double(item.height) / source->h * (item.flip ? -1 : 1);
        SDL_Surface* turned = rotozoomSurfaceXY(source, -item.angle, zx, zy, SMOOTHING_OFF);
        if (!turned) continue;
        SDL_Rect to{item.centre.x - turned->w / 2, item.centre.y - turned->h / 2, 0, 0};
        SDL_BlitSurface(turned, nullptr, target_, &to);
        SDL_FreeSurface(turned);
      }
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count() /
           double(recording_.frames.size());
  }

 private:
  static SDL_Surface* Surface(const Image& picture, uint32_t key) {
    const std::vector<uint32_t> pixels = frame_work::ArgbOf(picture, key);
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, picture.Width(), picture.Height(), 32,
                                                    SDL_PIXELFORMAT_ARGB8888);
    if (!s) return nullptr;
    for (int32_t y = 0; y < picture.Height(); ++y)
      std::memcpy(static_cast<uint8_t*>(s->pixels) + size_t(y) * size_t(s->pitch),
                  pixels.data() + size_t(y) * size_t(picture.Width()), size_t(picture.Width()) * 4);
    SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_BLEND);
    return s;
  }

  const frame_work::Recording& recording_;
  std::unique_ptr<frame_work::PeerBuffer> bits_;
  SDL_Surface* target_ = nullptr;
  SDL_Surface* backdrop_ = nullptr;
  std::map<const Image*, SDL_Surface*> sprites_;
};
#endif

const char* kMovies[] = {"demo", "stars300", "wander300"};

// Frames played before measuring: every actor of the demo has started.
constexpr int kWarmUpFrames = 60;
// Frames recorded for the peers, all of them drawn in every pass (the same
// count the project plays in its passes): distinct frames, so that caches
// are as cold as in the saver.
constexpr int kRecordedFrames = 600;
constexpr int kPasses = 5;

// Whether the screen-sized buffers are on huge pages (--small-pages: not).
bool gHugePages = true;

// The show's engine after the warm-up frames; null (the benchmark skipped)
// when the movie did not start.
Viewer* WarmedUp(benchmark::State& state, Show& show, const char* movie) {
  state.SetLabel(movie);
  if (!show.Started()) {
    state.SkipWithError("the movie did not start (build the demo and bench_projects first)");
    return nullptr;
  }
  for (int i = 0; i < kWarmUpFrames; ++i) show.viewer().Tick();
  return &show.viewer();
}

template <typename Pass>
double MedianOf(Pass&& pass) {
  std::vector<double> times;
  for (int k = 0; k < kPasses; ++k) times.push_back(pass());
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// The frame-sized memcpy rate, measured once for each size.
double MemcpyRate(int32_t width, int32_t height) {
  static std::map<std::pair<int32_t, int32_t>, double> rates;
  double& rate = rates[{width, height}];
  if (rate == 0) rate = frame_work::MemcpyBytesPerMs(width, height);
  return rate;
}

void BM_Frame(benchmark::State& state) {
  const int32_t bits = int32_t(state.range(1));
  const int32_t width = int32_t(state.range(2)), height = int32_t(state.range(3));
  Show show(Movie(kMovies[state.range(0)]), bits, width, height);
  Viewer* started = WarmedUp(state, show, kMovies[state.range(0)]);
  if (!started) return;
  Viewer& viewer = *started;
  frame_work::Recording recording;
  std::vector<Rect> flush = viewer.updateRects.apFlush;
#ifdef GBX_SDL_ANCHOR
  RleAnchor rle(bits, width, height);
#endif
  for (int i = 0; i < kRecordedFrames; ++i) {
    viewer.Tick();
    frame_work::Record(viewer, recording, flush);
#ifdef GBX_SDL_ANCHOR
    rle.Record(viewer.display, viewer.updateRects);
#endif
  }

  // The project's passes go on playing the show: new frames each time.
  const uint64_t allocationsBefore = gAllocations.load();
  double ms = 0;
  for (auto _ : state) {
    ms = MedianOf([&] {
      const auto start = Clock::now();
      for (int i = 0; i < kRecordedFrames; ++i) viewer.Tick();
      return std::chrono::duration<double, std::milli>(Clock::now() - start).count() /
             kRecordedFrames;
    });
  }
  state.counters["allocs_per_frame"] =
      double(gAllocations.load() - allocationsBefore) / (kPasses * kRecordedFrames);
  state.counters["frame_ms"] = ms;
  state.counters["device"] = viewer.display.bUseDevice;

  PixelMemory* memory = InstalledPixelMemory();
  {
    frame_work::PixmanPeer pixman(recording, bits, memory);
    const double peer = MedianOf([&] { return pixman.Play(); });
    state.counters["pixman_ms"] = peer;
    state.counters["over_pixman"] = peer > 0 ? ms / peer : 0;
  }
#ifdef GBX_SDL_ANCHOR
  if (bits == 32) {
    SdlRendererPeer sdl(recording, memory);
    const double peer = MedianOf([&] { return sdl.Play(); });
    state.counters["sdl_ms"] = peer;
    state.counters["over_sdl"] = peer > 0 ? ms / peer : 0;
  }
#endif
#ifdef GBX_SDL_GFX_PEER
  if (bits == 32) {
    GfxPeer gfx(recording, memory);
    const double peer = MedianOf([&] { return gfx.Play(); });
    state.counters["gfx_ms"] = peer;
    state.counters["over_gfx"] = peer > 0 ? ms / peer : 0;
  }
#endif
#ifdef GBX_SDL_ANCHOR
  const double blits = MedianOf([&] { return rle.Play(); });
  state.counters["rle_blit_bound_ms"] = blits;
#endif
  // The restores alone, on small pages and on huge ones.
  HugePageMemory huge;
  for (PixelMemory* pages :
       {static_cast<PixelMemory*>(nullptr), static_cast<PixelMemory*>(&huge)}) {
    frame_work::PixmanPeer restores(recording, bits, pages);
    state.counters[pages ? "restore_huge_pages_ms" : "restore_small_pages_ms"] =
        MedianOf([&] { return restores.PlayRestores(); });
  }
  const double rate = MemcpyRate(width, height);
  const double limit = rate > 0 ? recording.LeastBytesPerFrame() / rate : 0;
  state.counters["memcpy_GBps"] = rate / 1e6;
  state.counters["limit_ms"] = limit;
  state.counters["over_limit"] = limit > 0 ? ms / limit : 0;
}

void FrameArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"movie", "bits", "w", "h"});
  for (int64_t movie : {0, 1, 2}) {
    b->Args({movie, 32, 1920, 1080});
    b->Args({movie, 32, 3840, 2160});
    for (int64_t bits : {24, 16, 8}) b->Args({movie, bits, 1920, 1080});
  }
}
BENCHMARK(BM_Frame)->Apply(FrameArgs)->Iterations(1)->Unit(benchmark::kMillisecond);

// The frame-time distribution over 600 frames: median, 99th percentile, the
// slowest frame, and the slowest over the median.
void BM_FrameTimes(benchmark::State& state) {
  const int32_t bits = int32_t(state.range(1));
  const int32_t width = int32_t(state.range(2)), height = int32_t(state.range(3));
  Show show(Movie(kMovies[state.range(0)]), bits, width, height);
  Viewer* started = WarmedUp(state, show, kMovies[state.range(0)]);
  if (!started) return;
  Viewer& viewer = *started;
  // Wall time, and the process's CPU time, which leaves out the frames in
  // which the machine ran something else.
  std::vector<double> times, cpu;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const std::clock_t c0 = std::clock();
    viewer.Tick();
    cpu.push_back(1000.0 * double(std::clock() - c0) / CLOCKS_PER_SEC);
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  std::sort(cpu.begin(), cpu.end());
  state.counters["cpu_median_ms"] = cpu[cpu.size() / 2];
  state.counters["cpu_max_over_median"] = cpu.back() / cpu[cpu.size() / 2];
  std::vector<double> sorted = times;
  std::sort(sorted.begin(), sorted.end());
  const double median = sorted[sorted.size() / 2];
  state.counters["median_ms"] = median;
  state.counters["p99_ms"] = sorted[sorted.size() * 99 / 100];
  state.counters["max_ms"] = sorted.back();
  state.counters["max_over_median"] = sorted.back() / median;
  state.counters["over_2x"] =
      double(std::count_if(times.begin(), times.end(), [&](double t) { return t > 2 * median; }));
}
BENCHMARK(BM_FrameTimes)
    ->ArgNames({"movie", "bits", "w", "h"})
    ->Args({2, 32, 3840, 2160})
    ->Args({2, 32, 1920, 1080})
    ->Iterations(600)
    ->Unit(benchmark::kMillisecond);

// The frame as the saver has it: one Tick every 16.7 ms, the time between
// spent asleep (caches and clocks are no longer the benchmark's own). The
// frame's own time, wall and CPU, medians over 300 frames.
void BM_PacedFrame(benchmark::State& state) {
  const int32_t bits = int32_t(state.range(1));
  Show show(Movie(kMovies[state.range(0)]), bits, 1920, 1080);
  Viewer* started = WarmedUp(state, show, kMovies[state.range(0)]);
  if (!started) return;
  std::vector<double> times, cpu;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    timespec c0{}, c1{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c0);
    started->Tick();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c1);
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    cpu.push_back(1e3 * double(c1.tv_sec - c0.tv_sec) + 1e-6 * double(c1.tv_nsec - c0.tv_nsec));
    state.PauseTiming();
    std::this_thread::sleep_until(t0 + std::chrono::microseconds(16667));
    state.ResumeTiming();
  }
  std::sort(times.begin(), times.end());
  std::sort(cpu.begin(), cpu.end());
  state.counters["median_ms"] = times[times.size() / 2];
  state.counters["cpu_median_ms"] = cpu[cpu.size() / 2];
}
BENCHMARK(BM_PacedFrame)
    ->ArgNames({"movie", "bits"})
    ->Args({0, 32})
    ->Args({2, 32})
    ->Iterations(300)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Start-up inside the engine: the window's creation (load, set-up, the first
// frame) and its destruction, for the demo and 20 actors with pre-rotated
// copies.
void BM_Start(benchmark::State& state) {
  const std::string movie = state.range(0) == 0 ? "demo" : "rotate20";
  const int32_t bits = int32_t(state.range(1));
  state.SetLabel(movie);
  for (auto _ : state) {
    auto show = std::make_unique<Show>(Movie(movie), bits, 1920, 1080);
    state.PauseTiming();
    const bool started = show->Started();
    show.reset();
    state.ResumeTiming();
    if (!started) {
      state.SkipWithError("the movie did not start");
      return;
    }
  }
}
BENCHMARK(BM_Start)
    ->ArgNames({"movie", "bits"})
    ->Args({0, 32})
    ->Args({1, 32})
    ->Args({0, 8})
    ->Unit(benchmark::kMillisecond);

}  // namespace

// The benchmark's own flag, --small-pages, taken out before the library
// reads the rest.
int main(int argc, char** argv) {
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--small-pages") == 0)
      gHugePages = false;
    else
      argv[kept++] = argv[i];
  }
  argc = kept;
  if (gHugePages) InstallHugePageMemory();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

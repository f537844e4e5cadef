#pragma once
// A show's per-frame work as recorded from the engine, and the same frames
// drawn by pixman: what a programmer would write with that library to show
// the same scaled, turned, keyed sprites over the same backdrop.
//
// A recorded frame holds the flush list it restores (the previous frame's),
// and for each visible draw item its unturned source frame, its scaled size,
// angle, mirror and flip, its centre on the screen and the side of the square
// the engine draws it in; also the pixels a frame must write at the least
// (the restored squares and the sprites' opaque pixels), for the memory's
// limit. Recording reads the engine's own structures; nothing in the engine
// changes for it.
#include <pixman.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/core/pixel_memory.h"
#include "engine/imaging/omnipalette.h"
#include "engine/imaging/pixel_buffer.h"
#include "engine/shell/viewer.h"

namespace frame_work {

using Clock = std::chrono::steady_clock;

struct ItemWork {
  const Image* source = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t angle = 0;
  bool mirror = false;
  bool flip = false;
  Point centre;
  int32_t side = 0;  // the square the engine draws the turned picture in
  uint32_t key = 0;
};

struct FrameWork {
  std::vector<Rect> restore;  // the previous frame's flush list
  std::vector<Rect> flush;    // this frame's, which a present shows
  std::vector<ItemWork> items;
  int64_t restoredPixels = 0;
  int64_t opaquePixels = 0;
};

struct Recording {
  int32_t width = 0;
  int32_t height = 0;
  const Image* backdrop = nullptr;
  std::vector<FrameWork> frames;

  // The least a frame writes, in bytes at 4 a pixel, averaged over the frames.
  double LeastBytesPerFrame() const {
    if (frames.empty()) return 0;
    double pixels = 0;
    for (const FrameWork& f : frames) pixels += double(f.restoredPixels + f.opaquePixels);
    return 4 * pixels / double(frames.size());
  }
};

// The colour (red low) of top-down pixel (x, y) of a 24- or 8-bit picture.
inline uint32_t ColourAt(const Image& picture, int32_t x, int32_t y) {
  const uint8_t* p = picture.PixelAt(x, y);
  if (picture.BitCount() == 24) return uint32_t(p[2]) | uint32_t(p[1]) << 8 | uint32_t(p[0]) << 16;
  const uint8_t* table = picture.pixels.Colours() ? picture.pixels.Colours() : OmnipaletteTable();
  const uint8_t* e = table + 4 * p[0];
  return uint32_t(e[2]) | uint32_t(e[1]) << 8 | uint32_t(e[0]) << 16;
}

// Opaque pixels of the item's shown picture that lie on the screen: from its
// runs where it has them, else pixel by pixel.
inline int64_t OpaqueOnScreen(const Image& shown, uint32_t key, Point topLeft, int32_t width,
                              int32_t height) {
  int64_t count = 0;
  const int32_t h = shown.Height();
  const OpaqueRuns* runs = shown.opaqueRuns.get();
  const bool useRuns = runs && runs->width == shown.Width() && runs->height == h &&
                       runs->rowStart.size() == size_t(h) + 1;
  for (int32_t y = 0; y < h; ++y) {
    const int32_t sy = topLeft.y + y;
    if (sy < 0 || sy >= height) continue;
    const int32_t from = std::max(0, -topLeft.x);
    const int32_t to = std::min(shown.Width(), width - topLeft.x);
    if (useRuns) {
      const int32_t stored = h - 1 - y;
      for (uint32_t r = runs->rowStart[size_t(stored)]; r < runs->rowStart[size_t(stored) + 1];
           ++r) {
        const int32_t b = std::max(runs->runs[r].begin, from);
        const int32_t e = std::min(runs->runs[r].end, to);
        if (e > b) count += e - b;
      }
      continue;
    }
    for (int32_t x = from; x < to; ++x)
      if ((ColourAt(shown, x, y) & 0xFFFFFF) != (key & 0xFFFFFF)) ++count;
  }
  return count;
}

// Takes the frame the engine has just drawn. `previousFlush` is the flush
// list this frame restored; it becomes this frame's.
inline void Record(Viewer& viewer, Recording& recording, std::vector<Rect>& previousFlush) {
  Display& display = viewer.display;
  recording.width = display.Width();
  recording.height = display.Height();
  if (!recording.backdrop) recording.backdrop = display.pBackdropImage.get();
  const Rect screen = SizeRect(display.Width(), display.Height());
  FrameWork frame;
  for (const Rect& r : previousFlush) {
    const Rect clipped = r.Intersected(screen);
    if (clipped.IsEmpty()) continue;
    frame.restore.push_back(clipped);
    frame.restoredPixels += int64_t(clipped.Width()) * clipped.Height();
  }
  // Mirror and flip are the actor's; the item keeps only the picture made.
  std::unordered_map<int32_t, const ActorInstance*> actorOf;
  for (int32_t i = 0; i < viewer.cast.nActors; ++i)
    if (const ActorInstance* actor = viewer.cast[i]) actorOf[actor->nDrawItem] = actor;
  for (const auto& item : display.apItems) {
    const Image* shown = item->pShown.get();
    if (!item->bVisible || !item->pSource || !shown || shown->Empty()) continue;
    ItemWork work;
    work.source = item->pSource;
    work.width = item->nWidth;
    work.height = item->nHeight;
    work.angle = item->nAngle;
    if (const auto found = actorOf.find(item->nId); found != actorOf.end()) {
      work.mirror = found->second->bMirror;
      work.flip = found->second->bFlip;
    }
    work.centre =
        item->pMapping ? item->pMapping->MapPoint(item->x, item->y) : Point{item->x, item->y};
    work.side = shown->Width();
    work.key = item->crKey;
    const Point topLeft{work.centre.x - shown->Width() / 2, work.centre.y - shown->Height() / 2};
    frame.opaquePixels +=
        OpaqueOnScreen(*shown, work.key, topLeft, display.Width(), display.Height());
    frame.items.push_back(work);
  }
  previousFlush = viewer.updateRects.apFlush;
  for (const Rect& r : previousFlush)
    if (const Rect clipped = r.Intersected(screen); !clipped.IsEmpty())
      frame.flush.push_back(clipped);
  recording.frames.push_back(std::move(frame));
}

// A picture's pixels as a8r8g8b8 words, top row first, its `key` pixels
// transparent (none with kNoColour).
inline std::vector<uint32_t> ArgbOf(const Image& picture, uint32_t key) {
  const int32_t w = picture.Width(), h = picture.Height();
  std::vector<uint32_t> pixels(size_t(w) * size_t(h));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t rgb = ColourAt(picture, x, y);  // red low
      const uint32_t argb = (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
      pixels[size_t(y) * size_t(w) + size_t(x)] =
          (key != kNoColour && rgb == (key & 0xFFFFFF)) ? 0 : 0xFF000000 | argb;
    }
  return pixels;
}

// Pixel memory for a peer's screen-sized buffers: from `source` (the
// front-end's, huge pages), or plain calloc when null.
class PeerBuffer {
 public:
  PeerBuffer(size_t bytes, PixelMemory* source) : bytes_(bytes), source_(source) {
    data_ = source ? source->Allocate(bytes, true) : nullptr;
    if (!data_) {
      source_ = nullptr;
      data_ = std::calloc(bytes, 1);
    }
  }
  ~PeerBuffer() {
    if (source_)
      source_->Release(data_, bytes_);
    else
      std::free(data_);
  }
  PeerBuffer(const PeerBuffer&) = delete;
  PeerBuffer& operator=(const PeerBuffer&) = delete;
  uint32_t* Words() const { return static_cast<uint32_t*>(data_); }

 private:
  size_t bytes_;
  PixelMemory* source_;
  void* data_ = nullptr;
};

// The pixman format of a display of `bits`: a8r8g8b8 at 32, the 4-byte
// pixels of a depth-24 screen at 24, r5g6b5 at 16, the Omnipalette at 8.
inline pixman_format_code_t PixmanFormat(int32_t bits) {
  switch (bits) {
    case 8:
      return PIXMAN_c8;
    case 16:
      return PIXMAN_r5g6b5;
    case 24:
      return PIXMAN_x8r8g8b8;
    default:
      return PIXMAN_a8r8g8b8;
  }
}

// The same frames drawn by pixman: each frame restores its flush list from
// the backdrop (SRC), then composites each item's source frame OVER the
// screen through a scale-and-turn transform, nearest filter; the colour key
// became alpha once, when the source frame was first met.
class PixmanPeer {
 public:
  PixmanPeer(const Recording& recording, int32_t bits, PixelMemory* memory)
      : recording_(recording), format_(PixmanFormat(bits)) {
    const int32_t w = recording.width, h = recording.height;
    const int32_t bpp = PIXMAN_FORMAT_BPP(format_);
    stride_ = ((w * bpp / 8) + 3) / 4 * 4;
    const size_t bytes = size_t(stride_) * size_t(h) + 64;
    screenBits_ = std::make_unique<PeerBuffer>(bytes, memory);
    backdropBits_ = std::make_unique<PeerBuffer>(bytes, memory);
    if (bits == 8) MakePalette();
    screen_ = Make(screenBits_->Words());
    backdrop_ = Make(backdropBits_->Words());
    if (recording.backdrop) {
      pixman_image_t* picture = Argb(*recording.backdrop, kNoColour);
      pixman_image_composite32(PIXMAN_OP_SRC, picture, nullptr, backdrop_, 0, 0, 0, 0, 0, 0, w, h);
      pixman_image_unref(picture);
    }
    pixman_image_composite32(PIXMAN_OP_SRC, backdrop_, nullptr, screen_, 0, 0, 0, 0, 0, 0, w, h);
    for (const FrameWork& frame : recording.frames)
      for (const ItemWork& item : frame.items) SourceOf(item);
  }
  ~PixmanPeer() {
    for (auto& [image, source] : sources_) pixman_image_unref(source);
    pixman_image_unref(screen_);
    pixman_image_unref(backdrop_);
  }
  PixmanPeer(const PixmanPeer&) = delete;
  PixmanPeer& operator=(const PixmanPeer&) = delete;

  pixman_image_t* Screen() const { return screen_; }

  // Recorded frame `n`: its restores, then its items.
  void Draw(size_t n) {
    const FrameWork& frame = recording_.frames[n];
    Restore(frame);
    for (const ItemWork& item : frame.items) Composite(item);
  }

  // Milliseconds per frame, every recorded frame drawn once in order.
  double Play() {
    if (recording_.frames.empty()) return 0;
    const auto start = Clock::now();
    for (size_t n = 0; n < recording_.frames.size(); ++n) Draw(n);
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count() /
           double(recording_.frames.size());
  }

  // The restores alone, milliseconds per frame.
  double PlayRestores() {
    if (recording_.frames.empty()) return 0;
    const auto start = Clock::now();
    for (const FrameWork& frame : recording_.frames) Restore(frame);
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count() /
           double(recording_.frames.size());
  }

 private:
  pixman_image_t* Make(uint32_t* bits) {
    pixman_image_t* image =
        pixman_image_create_bits(format_, recording_.width, recording_.height, bits, stride_);
    if (format_ == PIXMAN_c8) pixman_image_set_indexed(image, &palette_);
    return image;
  }

  void Restore(const FrameWork& frame) {
    for (const Rect& r : frame.restore)
      pixman_image_composite32(PIXMAN_OP_SRC, backdrop_, nullptr, screen_, r.left, r.top, 0, 0,
                               r.left, r.top, r.Width(), r.Height());
  }

  // The transform takes a pixel of the item's square (its top-left corner at
  // 0, 0) to the source frame: about the square's centre, turned by the
  // angle, scaled from the drawn size to the frame's, mirrored and flipped.
  void Composite(const ItemWork& item) {
    pixman_image_t* source = SourceOf(item);
    if (!source || item.width <= 0 || item.height <= 0) return;
    const double radians = -item.angle * (M_PI / 180);
    const double c = std::cos(radians), s = std::sin(radians);
    const double sx = double(item.source->Width()) / item.width * (item.mirror ? -1 : 1);
    const double sy = double(item.source->Height()) / item.height * (item.flip ? -1 : 1);
    const double half = item.side / 2;
    pixman_f_transform f;
    pixman_f_transform_init_identity(&f);
    f.m[0][0] = sx * c;
    f.m[0][1] = -sx * s;
    f.m[1][0] = sy * s;
    f.m[1][1] = sy * c;
    f.m[0][2] = item.source->Width() / 2.0 - (f.m[0][0] + f.m[0][1]) * half;
    f.m[1][2] = item.source->Height() / 2.0 - (f.m[1][0] + f.m[1][1]) * half;
    pixman_transform t;
    pixman_transform_from_pixman_f_transform(&t, &f);
    pixman_image_set_transform(source, &t);
    const int32_t x = item.centre.x - item.side / 2, y = item.centre.y - item.side / 2;
    pixman_image_composite32(PIXMAN_OP_OVER, source, nullptr, screen_, 0, 0, 0, 0, x, y, item.side,
                             item.side);
  }

  static pixman_image_t* Argb(const Image& picture, uint32_t key) {
    const int32_t w = picture.Width(), h = picture.Height();
    pixman_image_t* image = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, nullptr, w * 4);
    const std::vector<uint32_t> pixels = ArgbOf(picture, key);
    std::memcpy(pixman_image_get_data(image), pixels.data(), pixels.size() * 4);
    return image;
  }

  pixman_image_t* SourceOf(const ItemWork& item) {
    pixman_image_t*& source = sources_[item.source];
    if (!source) {
      source = Argb(*item.source, item.key);
      pixman_image_set_filter(source, PIXMAN_FILTER_NEAREST, nullptr, 0);
      pixman_image_set_repeat(source, PIXMAN_REPEAT_NONE);
    }
    return source;
  }

  // The Omnipalette, and for each 15-bit colour its nearest entry.
  void MakePalette() {
    const uint8_t* table = OmnipaletteTable();
    palette_.color = 1;
    for (int i = 0; i < 256; ++i)
      palette_.rgba[i] = 0xFF000000u | uint32_t(table[4 * i + 2]) << 16 |
                         uint32_t(table[4 * i + 1]) << 8 | table[4 * i];
    for (int c = 0; c < 32768; ++c) {
      const int r = (c >> 10 & 31) * 255 / 31, g = (c >> 5 & 31) * 255 / 31,
                b = (c & 31) * 255 / 31;
      int best = 0, bestDistance = 1 << 30;
      for (int i = 0; i < 256; ++i) {
        const int dr = r - table[4 * i + 2], dg = g - table[4 * i + 1], db = b - table[4 * i];
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) bestDistance = d, best = i;
      }
      palette_.ent[c] = pixman_index_type(best);
    }
  }

  const Recording& recording_;
  pixman_format_code_t format_;
  int32_t stride_ = 0;
  pixman_indexed_t palette_{};
  std::unique_ptr<PeerBuffer> screenBits_, backdropBits_;
  pixman_image_t* screen_ = nullptr;
  pixman_image_t* backdrop_ = nullptr;
  std::unordered_map<const Image*, pixman_image_t*> sources_;
};

// The machine's rate for copying a frame-sized buffer (width x height at 4
// bytes), in bytes a millisecond: the median of 15 copies.
inline double MemcpyBytesPerMs(int32_t width, int32_t height) {
  const size_t bytes = size_t(width) * size_t(height) * 4;
  const std::shared_ptr<uint8_t[]> from = NewPixels(bytes, false), to = NewPixels(bytes, false);
  if (!from || !to) return 0;
  std::memset(from.get(), 1, bytes);
  std::memset(to.get(), 2, bytes);
  std::vector<double> times;
  volatile uint8_t seen = 0;  // the copy is read, so it cannot be left out
  for (int k = 0; k < 15; ++k) {
    const auto t0 = Clock::now();
    std::memcpy(to.get(), from.get(), bytes);
    seen = to[bytes / 2];
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  (void)seen;
  std::sort(times.begin(), times.end());
  return double(bytes) / times[times.size() / 2];
}

}  // namespace frame_work

#include "platform/sdl/sdl_window_surface.h"

#include <algorithm>
#include <cstring>

#include "engine/imaging/enlarge.h"
#include "platform/sdl/x11_desktop.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define GBX_VECTOR_PRESENT 1
#endif

namespace {

// More rectangles than this in one frame are sent as the whole window.
constexpr size_t kMaxDirtyRects = 4096;

}  // namespace

SdlWindowSurface::~SdlWindowSurface() {
  if (logical_) SDL_FreeSurface(logical_);
}

bool SdlWindowSurface::TakeSurface() {
  windowSurface_ = SDL_GetWindowSurface(window_);
  surface_ = windowSurface_;
  screenReplaced_ = surfaceCount_++ > 0;
  if (!surface_) return false;
  if (scale_ > 1) {
    // The logical screen in the window's format: drawing there is what it
    // would be on the window, and the enlargement is a copy of bytes.
    const int32_t w = std::max(surface_->w / scale_, 1), h = std::max(surface_->h / scale_, 1);
    if (!logical_ || logical_->w != w || logical_->h != h ||
        logical_->format->format != surface_->format->format) {
      if (logical_) SDL_FreeSurface(logical_);
      logical_ = SDL_CreateRGBSurfaceWithFormat(0, w, h, surface_->format->BitsPerPixel,
                                                surface_->format->format);
    }
    if (!logical_) return false;
    // The strips past the last whole blocks stay black.
    SDL_FillRect(windowSurface_, nullptr, 0);
    surface_ = logical_;
  } else if (logical_) {
    SDL_FreeSurface(logical_);
    logical_ = nullptr;
  }
  width_ = surface_->w;
  height_ = surface_->h;
  dirty_.clear();
  allDirty_ = false;
  if (blanked_) SDL_FillRect(surface_, nullptr, MapColour(0, 0, 0));
  // The realised palette is kept as pixel values of the surface's format.
  if (paletteRealised_) RealisePalette(paletteEntries_);
  return width_ > 0 && height_ > 0;
}

uint32_t SdlWindowSurface::MapColour(uint8_t red, uint8_t green, uint8_t blue) const {
  return SDL_MapRGB(surface_->format, red, green, blue);
}

void SdlWindowSurface::WritePixel(uint8_t* at, uint32_t value) const {
  switch (surface_->format->BytesPerPixel) {
    case 4:
      std::memcpy(at, &value, 4);
      break;
    case 3:
      at[0] = uint8_t(value);
      at[1] = uint8_t(value >> 8);
      at[2] = uint8_t(value >> 16);
      break;
    case 2: {
      const uint16_t v = uint16_t(value);
      std::memcpy(at, &v, 2);
      break;
    }
    default:
      at[0] = uint8_t(value);
      break;
  }
}

SDL_Rect SdlWindowSurface::Enlarge(int32_t x, int32_t y, int32_t w, int32_t h) {
  SDL_Surface* to = windowSurface_;
  if (SDL_MUSTLOCK(to) && SDL_LockSurface(to) != 0) return SDL_Rect{0, 0, 0, 0};
  const int32_t bytes = surface_->format->BytesPerPixel;
  const PixelRows from{static_cast<uint8_t*>(surface_->pixels), surface_->pitch, surface_->w,
                       surface_->h, bytes};
  // Only whole blocks: the logical screen ends where its last one does (or
  // with the window, smaller than one block).
  const PixelRows onto{static_cast<uint8_t*>(to->pixels), to->pitch,
                       std::min(surface_->w * scale_, to->w), std::min(surface_->h * scale_, to->h),
                       to->format->BytesPerPixel};
  Rect drawn;
  (void)EnlargePixels(from, Rect{x, y, x + w, y + h}, onto, x, y, scale_, &drawn);
  if (SDL_MUSTLOCK(to)) SDL_UnlockSurface(to);
  return SDL_Rect{drawn.left, drawn.top, drawn.Width(), drawn.Height()};
}

void SdlWindowSurface::AddDirty(int32_t x, int32_t y, int32_t w, int32_t h) {
  if (w <= 0 || h <= 0) return;
  if (logical_ && surface_ == logical_) {
    const SDL_Rect shown = Enlarge(x, y, w, h);
    AddShown(shown.x, shown.y, shown.w, shown.h);
    return;
  }
  AddShown(x, y, w, h);
}

void SdlWindowSurface::AddShown(int32_t x, int32_t y, int32_t w, int32_t h) {
  if (allDirty_ || w <= 0 || h <= 0) return;
  if (dirty_.size() >= kMaxDirtyRects) {
    allDirty_ = true;
    dirty_.clear();
    return;
  }
  dirty_.push_back(SDL_Rect{x, y, w, h});
}

void SdlWindowSurface::CoalesceSmallRects() {
  constexpr int kSmallArea = 16;
  constexpr int kTileShift = 6;  // tiles of 64 x 64
  small_.clear();
  size_t kept = 0;
  for (const SDL_Rect& r : dirty_) {
    if (r.w * r.h <= kSmallArea) {
      const uint32_t tile =
          uint32_t(std::max(r.y, 0) >> kTileShift) << 16 | uint32_t(std::max(r.x, 0) >> kTileShift);
      small_.push_back({tile, r});
    } else {
      dirty_[kept++] = r;
    }
  }
  dirty_.resize(kept);
  std::sort(small_.begin(), small_.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t k = 0; k < small_.size();) {
    SDL_Rect box = small_[k].second;
    size_t end = k + 1;
    for (; end < small_.size() && small_[end].first == small_[k].first; ++end) {
      const SDL_Rect& r = small_[end].second;
      const int right = std::max(box.x + box.w, r.x + r.w);
      const int bottom = std::max(box.y + box.h, r.y + r.h);
      box.x = std::min(box.x, r.x);
      box.y = std::min(box.y, r.y);
      box.w = right - box.x;
      box.h = bottom - box.y;
    }
    dirty_.push_back(box);
    k = end;
  }
}

void SdlWindowSurface::FlushWhole() {
  allDirty_ = true;
  Flush();
}

void SdlWindowSurface::Blank() {
  if (blanked_ || !surface_) return;
  blanked_ = true;
  SDL_FillRect(surface_, nullptr, MapColour(0, 0, 0));
  dirty_.clear();
  FlushWhole();
  SyncWithDisplay();
}

void SdlWindowSurface::Unblank() {
  if (!blanked_) return;
  blanked_ = false;
  ++surfaceCount_;
  screenReplaced_ = true;
}

void SdlWindowSurface::SyncWithDisplay() { ::SyncWithDisplay(window_); }

void SdlWindowSurface::Flush() {
  if (!surface_) return;
  if (allDirty_) {
    SDL_UpdateWindowSurface(window_);
  } else if (!dirty_.empty()) {
    CoalesceSmallRects();
    SDL_UpdateWindowSurfaceRects(window_, dirty_.data(), int(dirty_.size()));
  }
  dirty_.clear();
  allDirty_ = false;
}

namespace {

// One row of 3-byte pixels as XRGB words with `alpha` set: four pixels at a
// time (a 16-byte load reads 4 bytes past them, which every pixel buffer has
// to spare) where the processor can shuffle bytes, then one at a time.
#ifdef GBX_VECTOR_PRESENT
__attribute__((target("ssse3"))) int32_t XrgbFours(const uint8_t* p, uint8_t* to, int32_t count,
                                                   uint32_t alpha) {
  const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m128i fill = _mm_set1_epi32(int32_t(alpha));
  int32_t done = 0;
  for (; done + 4 <= count; done += 4, p += 12, to += 16) {
    const __m128i words =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), spread);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_or_si128(words, fill));
  }
  return done;
}

bool CanShuffleBytes() {
  static const bool kCan = __builtin_cpu_supports("ssse3");
  return kCan;
}
#endif

void XrgbRow(const uint8_t* p, uint8_t* to, int32_t count, uint32_t alpha) {
  int32_t c = 0;
#ifdef GBX_VECTOR_PRESENT
  if (CanShuffleBytes()) {
    c = XrgbFours(p, to, count, alpha);
    p += size_t(c) * 3;
    to += size_t(c) * 4;
  }
#endif
  for (; c < count; ++c, p += 3, to += 4) {
    uint32_t word;
    std::memcpy(&word, p, 4);
    word = (word & 0xFFFFFFu) | alpha;
    std::memcpy(to, &word, 4);
  }
}

}  // namespace

void SdlWindowSurface::Present(const Image& picture, const Rect& source, int32_t x, int32_t y) {
  if (!surface_ || ScreenHeld() || picture.Empty() || !picture.pixels.HasStorage()) return;
  const int32_t bits = picture.BitCount();
  if (bits != 24 && bits != 8) return;
  // 8-bit pictures through the realised palette, else their own table.
  uint32_t table[256];
  if (bits == 8) {
    if (paletteRealised_) {
      std::memcpy(table, palette_, sizeof table);
    } else if (picture.pixels.Colours() && picture.pixels.ColourCount() > 0) {
      const int32_t count = std::min<int32_t>(picture.pixels.ColourCount(), 256);
      for (int32_t i = 0; i < 256; ++i) {
        const uint8_t* entry = picture.pixels.Colours() + size_t(i < count ? i : 0) * 4;
        table[i] = MapColour(entry[2], entry[1], entry[0]);
      }
    } else {
      return;
    }
  }
  // The columns and rows that lie inside both the picture and the screen.
  const int32_t dx = x - source.left, dy = y - source.top;
  const Rect inside = source.Intersected(SizeRect(picture.Width(), picture.Height()))
                          .Intersected(SizeRect(width_, height_).Translated(-dx, -dy));
  if (inside.IsEmpty()) return;
  const int32_t c0 = inside.left, c1 = inside.right, r0 = inside.top, r1 = inside.bottom;

  // Scaled, 24-bit pictures on XRGB windows go to the window's words and
  // into their blocks in one pass; other rows go to the window's format in a
  // scratch row and from there into their N rows of blocks. Either way the
  // window is written once, and the logical screen (the device's, and the
  // label's) not at all.
  const bool enlarging = logical_ && surface_ == logical_;
  SDL_Surface* locked = enlarging ? windowSurface_ : surface_;
  if (SDL_MUSTLOCK(locked) && SDL_LockSurface(locked) != 0) return;
  const int bytes = surface_->format->BytesPerPixel;
  const PixelRows window{static_cast<uint8_t*>(windowSurface_->pixels), windowSurface_->pitch,
                         std::min(width_ * scale_, windowSurface_->w),
                         std::min(height_ * scale_, windowSurface_->h), bytes};
  const SDL_PixelFormat* f = surface_->format;
  const bool fast = bytes == 4 && f->Rloss == 0 && f->Gloss == 0 && f->Bloss == 0;
  // XRGB words, as X servers of depth 24 have them: a picture's blue, green
  // and red bytes are the word's low three as they lie (the pixel buffers
  // have bytes to spare past their ends for the fourth).
  const bool xrgb = fast && f->Rshift == 16 && f->Gshift == 8 && f->Bshift == 0;
  const bool onePass = enlarging && xrgb && bits == 24;
  if (enlarging && !onePass) scratch_.resize(size_t(c1 - c0) * size_t(bytes) + 16);
  const PixelRows line{scratch_.data(), 0, c1 - c0, 1, bytes};
  const uint32_t alpha = f->Amask;
  const int32_t rowBytes = picture.RowBytes();
  const size_t pixelBytes = size_t(bits / 8);
  const Rect shown = EnlargedRect(Rect{c0 + dx, r0 + dy, c1 + dx, r1 + dy}, scale_)
                         .Intersected(SizeRect(window.width, window.height));
  if (onePass) {
    const PixelRows rows{
        const_cast<uint8_t*>(picture.pixels.Data()) + ptrdiff_t(picture.Height() - 1) * rowBytes,
        -ptrdiff_t(rowBytes), picture.Width(), picture.Height(), 3};
    (void)EnlargeBgrToWords(rows, inside, window, c0 + dx, r0 + dy, scale_, alpha);
    if (SDL_MUSTLOCK(locked)) SDL_UnlockSurface(locked);
    AddShown(shown.left, shown.top, shown.Width(), shown.Height());
    return;
  }
  for (int32_t row = r0; row < r1; ++row) {
    const uint8_t* from =
        picture.pixels.Data() + size_t(picture.Height() - 1 - row) * size_t(rowBytes);
    uint8_t* to = enlarging ? scratch_.data()
                            : static_cast<uint8_t*>(surface_->pixels) +
                                  size_t(row + dy) * size_t(surface_->pitch) +
                                  size_t(c0 + dx) * size_t(bytes);
    // Rows of a sprite's rectangle are short and far apart, which the
    // processor does not fetch ahead by itself: the next row is asked for.
    if (row + 1 < r1) {
      const uint8_t* ahead = from - size_t(rowBytes) + size_t(c0) * pixelBytes;
      for (size_t at = 0; at < size_t(c1 - c0) * pixelBytes; at += 64)
        __builtin_prefetch(ahead + at);
    }
    if (bits == 8) {
      for (int32_t c = c0; c < c1; ++c, to += bytes) WritePixel(to, table[from[c]]);
    } else if (xrgb) {
      XrgbRow(from + size_t(c0) * 3, to, c1 - c0, alpha);
    } else if (fast) {
      uint32_t* out = reinterpret_cast<uint32_t*>(to);
      const uint8_t* p = from + size_t(c0) * 3;
      for (int32_t c = c0; c < c1; ++c, p += 3) {
        *out++ = uint32_t(p[2]) << f->Rshift | uint32_t(p[1]) << f->Gshift |
                 uint32_t(p[0]) << f->Bshift | f->Amask;
      }
    } else {
      const uint8_t* p = from + size_t(c0) * 3;
      for (int32_t c = c0; c < c1; ++c, p += 3, to += bytes)
        WritePixel(to, MapColour(p[2], p[1], p[0]));
    }
    if (enlarging)
      (void)EnlargePixels(line, SizeRect(c1 - c0, 1), window, c0 + dx, row + dy, scale_);
  }
  if (SDL_MUSTLOCK(locked)) SDL_UnlockSurface(locked);
  if (!enlarging) {
    AddDirty(c0 + dx, r0 + dy, c1 - c0, r1 - r0);
    return;
  }
  AddShown(shown.left, shown.top, shown.Width(), shown.Height());
}

void SdlWindowSurface::SetPixel(int32_t x, int32_t y, uint32_t colour) {
  if (!surface_ || ScreenHeld() || x < 0 || y < 0 || x >= width_ || y >= height_) return;
  if (SDL_MUSTLOCK(surface_) && SDL_LockSurface(surface_) != 0) return;
  uint8_t* at = static_cast<uint8_t*>(surface_->pixels) + size_t(y) * size_t(surface_->pitch) +
                size_t(x) * size_t(surface_->format->BytesPerPixel);
  WritePixel(at, MapColour(uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16)));
  if (SDL_MUSTLOCK(surface_)) SDL_UnlockSurface(surface_);
  AddDirty(x, y, 1, 1);
}

void SdlWindowSurface::RealisePalette(const uint8_t* entries) {
  if (!entries || !surface_) return;
  if (entries != paletteEntries_) std::memcpy(paletteEntries_, entries, sizeof paletteEntries_);
  for (int i = 0; i < 256; ++i) {
    const uint8_t* e = paletteEntries_ + i * 4;
    palette_[i] = MapColour(e[2], e[1], e[0]);
  }
  paletteRealised_ = true;
}

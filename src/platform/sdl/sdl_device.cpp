#include "platform/sdl/sdl_device.h"

#include <algorithm>
#include <cstring>

struct SdlDevice::Surface {
  bool primary = false;
  int32_t width = 0;
  int32_t height = 0;
  Uint32 format = SDL_PIXELFORMAT_UNKNOWN;
  // Off-screen: the pixels, rows `pitch` bytes apart, and a plain SDL surface
  // over them (no key: the destination, and the source of unkeyed blits).
  int32_t pitch = 0;
  std::unique_ptr<uint8_t[]> pixels;
  SDL_Surface* plain = nullptr;
  // Keyed copies over the same pixels, one per destination surface, and
  // whether SDL keeps an RLE encoding of each.
  struct Keyed {
    DeviceSurfaceHandle dest = 0;
    SDL_Surface* view = nullptr;
    bool rle = false;
  };
  std::vector<Keyed> keyed;
  // Keyed blits since the pixels last changed.
  int32_t blitsSinceChange = 0;
  bool hasKey = false;
  uint32_t key = 0;
  bool lost = false;
  bool lent = false;
  // Primary: the window surface it stands for, and what is lent while the
  // screen is held (drawing there changes nothing on the screen).
  uint64_t screenCount = 0;
  std::vector<uint8_t> heldCopy;
};

namespace {

// Keyed blits of an unchanged picture before its RLE encoding is made.
constexpr int32_t kBlitsBeforeRle = 2;

DevicePixelFormat FormatOf(const SDL_PixelFormat* f) {
  return DevicePixelFormat{int32_t(f->BytesPerPixel) * 8, f->Rmask, f->Gmask, f->Bmask};
}

SDL_Rect ToSdl(const Rect& r) { return SDL_Rect{r.left, r.top, r.Width(), r.Height()}; }

// The pixel value of `from`'s colour `value` in the format `to`.
uint32_t Reencode(uint32_t value, Uint32 from, Uint32 to) {
  SDL_PixelFormat* a = SDL_AllocFormat(from);
  SDL_PixelFormat* b = SDL_AllocFormat(to);
  uint32_t result = value;
  if (a && b) {
    Uint8 r = 0, g = 0, bl = 0;
    SDL_GetRGB(value, a, &r, &g, &bl);
    result = SDL_MapRGB(b, r, g, bl);
  }
  if (a) SDL_FreeFormat(a);
  if (b) SDL_FreeFormat(b);
  return result;
}

}  // namespace

SdlDevice::SdlDevice(SdlScreen& screen) : screen_(screen) {}

SdlDevice::~SdlDevice() { Close(); }

DeviceOpenResult SdlDevice::Open() {
  SDL_Surface* screen = screen_.ScreenSurface();
  if (!screen || !screen->format || screen->format->BytesPerPixel < 2)
    return DeviceOpenResult::Failed;
  format_ = screen->format->format;
  open_ = true;
  return DeviceOpenResult::Ok;
}

// The window is never taken exclusively and its mode never changed.
SurfaceResult SdlDevice::SetCooperativeLevel(bool) { return SurfaceResult::Ok; }

SurfaceResult SdlDevice::RestoreDisplayMode() { return SurfaceResult::Ok; }

void SdlDevice::Close() {
  for (auto& s : surfaces_)
    if (s) Free(*s);
  surfaces_.clear();
  open_ = false;
}

SdlDevice::Surface* SdlDevice::Find(DeviceSurfaceHandle surface) const {
  if (surface == 0 || surface > surfaces_.size()) return nullptr;
  return surfaces_[surface - 1].get();
}

bool SdlDevice::IsLost(const Surface& s) const {
  return s.lost || (s.primary && s.screenCount != screen_.ScreenSurfaceCount());
}

bool SdlDevice::Allocate(Surface& s) {
  Free(s);
  const int bytes = SDL_BYTESPERPIXEL(format_);
  s.format = format_;
  // Rows padded to 32 bits, as display memory is, and to no multiple of 8
  // bytes: SDL copies such rows with the C library's memcpy, not with its
  // own loop of 8-byte moves, which is slower here.
  s.pitch = (s.width * bytes + 3) / 4 * 4;
  if (s.pitch % 8 == 0) s.pitch += 4;
  s.pixels.reset(new (std::nothrow) uint8_t[size_t(s.pitch) * size_t(s.height)]);
  if (!s.pixels) return false;
  std::memset(s.pixels.get(), 0, size_t(s.pitch) * size_t(s.height));
  s.plain = SDL_CreateRGBSurfaceWithFormatFrom(s.pixels.get(), s.width, s.height, bytes * 8,
                                               s.pitch, format_);
  return s.plain != nullptr;
}

void SdlDevice::Free(Surface& s) {
  for (const Surface::Keyed& k : s.keyed) SDL_FreeSurface(k.view);
  s.keyed.clear();
  if (s.plain) SDL_FreeSurface(s.plain);
  s.plain = nullptr;
  s.pixels.reset();
}

SDL_Surface* SdlDevice::KeyedView(Surface& s, DeviceSurfaceHandle dest) {
  for (const Surface::Keyed& k : s.keyed)
    if (k.dest == dest) return k.view;
  SDL_Surface* view = SDL_CreateRGBSurfaceWithFormatFrom(
      s.pixels.get(), s.width, s.height, SDL_BYTESPERPIXEL(s.format) * 8, s.pitch, s.format);
  if (!view) return nullptr;
  SDL_SetColorKey(view, SDL_TRUE, s.key);
  s.keyed.push_back(Surface::Keyed{dest, view, false});
  return view;
}

SDL_Surface* SdlDevice::KeyedBlitSource(Surface& s, DeviceSurfaceHandle dest) {
  SDL_Surface* view = KeyedView(s, dest);
  if (!view) return nullptr;
  // Encoding costs a few plain keyed blits of the surface: it pays for a
  // picture that stays, not for one redrawn every frame.
  if (++s.blitsSinceChange > kBlitsBeforeRle) {
    for (Surface::Keyed& k : s.keyed) {
      if (k.view == view && !k.rle) {
        SDL_SetSurfaceRLE(view, 1);
        k.rle = true;
      }
    }
  }
  return view;
}

SurfaceResult SdlDevice::CreateSurface(int32_t width, int32_t height, bool primary,
                                       DeviceSurfaceHandle& surface) {
  if (!open_) return SurfaceResult::Failed;
  auto s = std::make_unique<Surface>();
  s->primary = primary;
  if (primary) {
    SDL_Surface* screen = screen_.ScreenSurface();
    if (!screen) return SurfaceResult::Failed;
    s->width = screen->w;
    s->height = screen->h;
    s->format = screen->format->format;
    s->screenCount = screen_.ScreenSurfaceCount();
  } else {
    if (width <= 0 || height <= 0) return SurfaceResult::Failed;
    s->width = width;
    s->height = height;
    if (!Allocate(*s)) {
      Free(*s);
      return SurfaceResult::Failed;
    }
  }
  surfaces_.push_back(std::move(s));
  surface = DeviceSurfaceHandle(surfaces_.size());
  return SurfaceResult::Ok;
}

SurfaceResult SdlDevice::Describe(DeviceSurfaceHandle surface, int32_t& width, int32_t& height,
                                  DevicePixelFormat& format) {
  const Surface* s = Find(surface);
  if (!s) return SurfaceResult::Failed;
  width = s->width;
  height = s->height;
  const SDL_Surface* screen = s->primary ? screen_.ScreenSurface() : nullptr;
  if (screen && !IsLost(*s)) {
    format = FormatOf(screen->format);
  } else if (s->plain) {
    format = FormatOf(s->plain->format);
  } else {
    SDL_PixelFormat* f = SDL_AllocFormat(s->format);
    format = f ? FormatOf(f) : DevicePixelFormat{};
    if (f) SDL_FreeFormat(f);
  }
  return SurfaceResult::Ok;
}

SurfaceResult SdlDevice::LendPixels(DeviceSurfaceHandle surface, LentPixels& pixels) {
  Surface* s = Find(surface);
  if (!s || s->lent) return SurfaceResult::Failed;
  if (IsLost(*s)) return SurfaceResult::SurfaceLost;
  if (s->primary) {
    SDL_Surface* screen = screen_.ScreenSurface();
    if (!screen) return SurfaceResult::SurfaceLost;
    const size_t bytes = size_t(screen->pitch) * size_t(screen->h);
    if (screen_.ScreenHeld()) {
      // A copy to read and write, which never reaches the screen.
      s->heldCopy.assign(static_cast<const uint8_t*>(screen->pixels),
                         static_cast<const uint8_t*>(screen->pixels) + bytes);
      pixels = LentPixels{s->heldCopy.data(), screen->pitch, screen->w, screen->h,
                          FormatOf(screen->format)};
    } else {
      if (SDL_LockSurface(screen) != 0) return SurfaceResult::Failed;
      pixels = LentPixels{static_cast<uint8_t*>(screen->pixels), screen->pitch, screen->w,
                          screen->h, FormatOf(screen->format)};
    }
    s->lent = true;
    return SurfaceResult::Ok;
  }
  if (SDL_LockSurface(s->plain) != 0) return SurfaceResult::Failed;
  // The pixels are about to change: the RLE encodings are dropped, and made
  // again only once the picture has stayed for a few blits.
  for (Surface::Keyed& k : s->keyed) {
    if (k.rle) SDL_SetSurfaceRLE(k.view, 0);
    k.rle = false;
  }
  s->blitsSinceChange = 0;
  pixels = LentPixels{s->pixels.get(), s->pitch, s->width, s->height, FormatOf(s->plain->format)};
  s->lent = true;
  return SurfaceResult::Ok;
}

SurfaceResult SdlDevice::ReturnPixels(DeviceSurfaceHandle surface) {
  Surface* s = Find(surface);
  if (!s || !s->lent) return SurfaceResult::Failed;
  s->lent = false;
  if (s->primary) {
    if (!s->heldCopy.empty()) {
      s->heldCopy.clear();
    } else if (SDL_Surface* screen = screen_.ScreenSurface()) {
      SDL_UnlockSurface(screen);
    }
    return SurfaceResult::Ok;
  }
  SDL_UnlockSurface(s->plain);
  return SurfaceResult::Ok;
}

void SdlDevice::PixelsChanged(DeviceSurfaceHandle surface, const Rect& rect) {
  const Surface* s = Find(surface);
  if (!s || !s->primary || IsLost(*s) || screen_.ScreenHeld()) return;
  SDL_Surface* screen = screen_.ScreenSurface();
  if (!screen) return;
  const SDL_Rect whole{0, 0, screen->w, screen->h};
  const SDL_Rect changed = ToSdl(rect);
  SDL_Rect inside;
  if (SDL_IntersectRect(&whole, &changed, &inside)) screen_.ScreenChanged(inside);
}

SurfaceResult SdlDevice::Blt(DeviceSurfaceHandle dest, int32_t x, int32_t y,
                             DeviceSurfaceHandle source, const Rect& rect, bool keyed) {
  Surface* to = Find(dest);
  Surface* from = Find(source);
  if (!to || !from) return SurfaceResult::Failed;
  if (IsLost(*to) || IsLost(*from)) return SurfaceResult::SurfaceLost;
  if (to->lent || from->lent || rect.Width() <= 0 || rect.Height() <= 0)
    return SurfaceResult::Failed;
  SDL_Surface* screen = screen_.ScreenSurface();
  SDL_Surface* target = to->primary ? screen : to->plain;
  if (to->primary && screen_.ScreenHeld()) return SurfaceResult::Ok;
  // The screen has no colour key: it is only ever copied whole.
  SDL_Surface* origin = from->primary           ? screen
                        : keyed && from->hasKey ? KeyedBlitSource(*from, dest)
                                                : from->plain;
  if (!target || !origin) return SurfaceResult::Failed;
  SDL_Rect part = ToSdl(rect);
  // SDL clips to the destination: a screen smaller than the display since a
  // resize takes what fits.
  SDL_Rect at{x, y, rect.Width(), rect.Height()};
  if (SDL_BlitSurface(origin, &part, target, &at) != 0) return SurfaceResult::Failed;
  if (to->primary && at.w > 0 && at.h > 0) screen_.ScreenChanged(at);
  return SurfaceResult::Ok;
}

SurfaceResult SdlDevice::SetColorKey(DeviceSurfaceHandle surface, uint32_t key) {
  Surface* s = Find(surface);
  if (!s) return SurfaceResult::Failed;
  s->hasKey = true;
  s->key = key;
  for (const Surface::Keyed& k : s->keyed) SDL_SetColorKey(k.view, SDL_TRUE, key);
  return SurfaceResult::Ok;
}

SurfaceResult SdlDevice::Restore(DeviceSurfaceHandle surface) {
  Surface* s = Find(surface);
  if (!s) return SurfaceResult::Failed;
  if (!IsLost(*s)) return SurfaceResult::Ok;
  if (s->lent) return SurfaceResult::Failed;
  if (s->primary) {
    SDL_Surface* screen = screen_.ScreenSurface();
    if (!screen || screen->format->BytesPerPixel < 2) return SurfaceResult::Failed;
    if (screen->format->format != format_) {
      // A window surface of another format: the device is reset, and the
      // off-screen surfaces are made again in the new format when restored.
      format_ = screen->format->format;
      for (auto& other : surfaces_)
        if (other && !other->primary) other->lost = true;
    }
    s->width = screen->w;
    s->height = screen->h;
    s->format = screen->format->format;
    s->screenCount = screen_.ScreenSurfaceCount();
    s->lost = false;
    if (!screen_.ScreenHeld()) {
      // Black until the show draws again, over the whole window.
      SDL_FillRect(screen, nullptr, 0);
      screen_.ScreenChanged(SDL_Rect{0, 0, screen->w, screen->h});
    }
    return SurfaceResult::Ok;
  }
  if (s->format != format_ || !s->plain) {
    // The key stays the same colour in the new format.
    if (s->hasKey) s->key = Reencode(s->key, s->format, format_);
    if (!Allocate(*s)) {
      Free(*s);
      return SurfaceResult::Failed;
    }
  } else {
    // The pixels are undefined after a restore; the keyed copies hold
    // encodings of the old ones.
    for (const Surface::Keyed& k : s->keyed) SDL_FreeSurface(k.view);
    s->keyed.clear();
    s->blitsSinceChange = 0;
    std::memset(s->pixels.get(), 0, size_t(s->pitch) * size_t(s->height));
  }
  s->lost = false;
  return SurfaceResult::Ok;
}

void SdlDevice::Release(DeviceSurfaceHandle surface) {
  if (Surface* s = Find(surface)) {
    Free(*s);
    surfaces_[surface - 1].reset();
  }
}

void SdlDevice::Reset() {
  for (auto& s : surfaces_)
    if (s) s->lost = true;
}

size_t SdlDevice::LiveSurfaces() const {
  return size_t(std::count_if(surfaces_.begin(), surfaces_.end(),
                              [](const std::unique_ptr<Surface>& s) { return s != nullptr; }));
}

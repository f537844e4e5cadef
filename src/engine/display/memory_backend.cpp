// The memory back-end: every surface is a picture in memory; lending a device
// context is direct access to that picture, and the screen is reached through
// the presenter.
#include <algorithm>
#include <cstring>

#include "engine/core/process_state.h"
#include "engine/core/services.h"
#include "engine/display/display.h"
#include "engine/imaging/omnipalette.h"
#include "engine/platform/screen_presenter.h"

namespace {

// Colour value (red low) of top-down pixel (x, y) of a 24- or 8-bit picture.
uint32_t PictureColour(Image& picture, int32_t x, int32_t y) {
  const uint8_t* p = picture.PixelAt(x, y);
  if (picture.BitCount() == 24) return uint32_t(p[2]) | uint32_t(p[1]) << 8 | uint32_t(p[0]) << 16;
  const uint8_t* entry = picture.pixels.Colours() ? picture.pixels.Colours() + 4 * p[0] : nullptr;
  if (!entry) return 0;
  return uint32_t(entry[2]) | uint32_t(entry[1]) << 8 | uint32_t(entry[0]) << 16;
}

// Whether the picture holds every pixel its headers promise.
bool HoldsPixels(const Image* picture) {
  return picture && !picture->Empty() && picture->pixels.HasStorage() &&
         picture->pixels.Bytes() >= size_t(picture->ImageBytes());
}

}  // namespace

// The display mode is never changed; only the working depth follows it.
void Display::MemorySetDisplayMode(int32_t bits) { process.nSurfaceBits = bits <= 8 ? 8 : 24; }

std::unique_ptr<MemorySurface> Display::MemoryCreateSurface(int32_t width, int32_t height,
                                                            bool isPrimary) {
  auto surface = std::make_unique<MemorySurface>();
  surface->pImage = std::make_unique<Image>();
  const int32_t bits = process.nSurfaceBits;
  // A size beyond the picture bounds makes no surface.
  if (isPrimary) {
    if (!surface->pImage->Create(bits, 1, 1)) return nullptr;
    surface->bScreen = true;
  } else if (!surface->pImage->Create(bits, std::max(width, 1), std::max(height, 1))) {
    return nullptr;
  }
  if (bits == 8 && surface->pImage->pixels.Colours())
    std::memcpy(surface->pImage->pixels.Colours(), OmnipaletteTable(), kOmnipaletteBytes);
  return surface;
}

void Display::MemorySetPalette(MemorySurface& screen) {
  screen.bPalette = true;
  if (platform.presenter) platform.presenter->RealisePalette(OmnipaletteTable());
}

SurfaceResult Display::MemoryRefuse(const char* why) const {
  services.DebugLog(why);
  return SurfaceResult::Failed;
}

SurfaceResult Display::MemoryBltFast(MemorySurface& dest, int32_t x, int32_t y,
                                     MemorySurface& source, const Rect& rect, bool keyed) {
  Image* picture = source.pImage.get();
  if (!HoldsPixels(picture)) return MemoryRefuse("Memory blit refused: the source has no pixels");
  if (dest.bScreen) {
    // A display started without a screen to show (a test's) has nothing to
    // present.
    if (!platform.presenter) return SurfaceResult::Ok;
    if (dest.bPalette) platform.presenter->RealisePalette(OmnipaletteTable());
    // The bottom-up source rows are counted from the screen height, not the
    // picture's: a picture taller than the screen shows its lower part.
    const int32_t shift = picture->Height() - nScreenHeight;
    platform.presenter->Present(
        *picture, Rect{rect.left, rect.top + shift, rect.right, rect.bottom + shift}, x, y);
    return SurfaceResult::Ok;
  }
  if (!HoldsPixels(dest.pImage.get()))
    return MemoryRefuse("Memory blit refused: the target has no pixels");
  if (dest.pImage->BitCount() != picture->BitCount())
    return MemoryRefuse("Memory blit refused: the surfaces' depths differ");
  if (!MemoryMakeWritable(dest))
    return MemoryRefuse("Memory blit refused: no memory for the target's own pixels");
  // The blit reads the source unclipped: keep the source rectangle inside it.
  Rect from = rect;
  int32_t toX = x;
  int32_t toY = y;
  if (from.left < 0) {
    toX -= from.left;
    from.left = 0;
  }
  if (from.top < 0) {
    toY -= from.top;
    from.top = 0;
  }
  from.right = std::min(from.right, picture->Width());
  from.bottom = std::min(from.bottom, picture->Height());
  if (from.Width() <= 0 || from.Height() <= 0) return SurfaceResult::Ok;
  const Rect to{toX, toY, toX + from.Width(), toY + from.Height()};
  Point runsAt = source.runsAt;
  if (source.HasDeferred()) {
    // Read inside the deferred picture: straight from it.
    const Image& seen = *source.pDeferred;
    const Point at = source.deferredAt;
    if (from.left >= at.x && from.top >= at.y && from.right <= at.x + seen.Width() &&
        from.bottom <= at.y + seen.Height()) {
      picture = source.pDeferred.get();
      from = from.Translated(-at.x, -at.y);
      runsAt = Point{runsAt.x - at.x, runsAt.y - at.y};
    } else if (!MemorySettle(source)) {
      return MemoryRefuse("Memory blit refused: no memory for the source's own pixels");
    }
  }
  if (!keyed) {
    dest.pImage->Blt(picture, to, Point{from.left, from.top}, BlitCode::Copy);
    return SurfaceResult::Ok;
  }
  switch (source.keyedBlit) {
    case KeyedBlit::Runs:
      dest.pImage->BltKeyedRuns(picture, *source.runs, runsAt, to, Point{from.left, from.top});
      break;
    case KeyedBlit::Pixels:
      dest.pImage->Blt(picture, to, Point{from.left, from.top}, BlitCode::Keyed);
      break;
  }
  return SurfaceResult::Ok;
}

// A 1:1 copy of the whole picture, clipped to the surface; pictures of another
// depth are converted on the way.
SurfaceResult Display::MemoryDrawToDC(MemorySurface& dest, const Image& picture, int32_t x,
                                      int32_t y) {
  if (!picture.pixels.HasStorage() || picture.pixels.Bytes() < size_t(picture.ImageBytes()) ||
      (picture.BitCount() != 8 && picture.BitCount() != 24))
    return MemoryRefuse("Memory picture refused: it has no pixels of 8 or 24 bits");
  if (dest.bScreen) {
    if (platform.presenter)
      platform.presenter->Present(picture, Rect{0, 0, picture.Width(), picture.Height()}, x, y);
    return SurfaceResult::Ok;
  }
  Image* target = dest.pImage.get();
  if (!HoldsPixels(target)) return MemoryRefuse("Memory picture refused: the target has no pixels");
  const bool sameDepth = picture.BitCount() == target->BitCount();
  if (FastBlits() && sameDepth && picture.Width() > 0 && picture.Height() > 0) {
    // A picture of the surface's own size put in whole lends it its pixels
    // instead of a copy.
    if (x == 0 && y == 0 && picture.Width() == target->Width() &&
        picture.Height() == target->Height()) {
      MemoryShare(dest, picture);
      return SurfaceResult::Ok;
    }
    // A smaller one put in whole is deferred.
    if (x >= 0 && y >= 0 && int64_t(x) + picture.Width() <= target->Width() &&
        int64_t(y) + picture.Height() <= target->Height()) {
      MemoryDefer(dest, picture, Point{x, y});
      return SurfaceResult::Ok;
    }
  }
  if (!MemoryMakeWritable(dest))
    return MemoryRefuse("Memory picture refused: no memory for the target's own pixels");
  Image& source = const_cast<Image&>(picture);
  const int32_t left = std::max(0, -x);
  const int32_t top = std::max(0, -y);
  const int32_t right = std::min(picture.Width(), target->Width() - x);
  const int32_t bottom = std::min(picture.Height(), target->Height() - y);
  if (right <= left || bottom <= top) return SurfaceResult::Ok;
  const int32_t sourceBits = picture.BitCount();
  const int32_t targetBits = target->BitCount();
  // A picture put in whole lends the surface its opaque runs.
  if (FastBlits() && sameDepth && left == 0 && top == 0 && right == picture.Width() &&
      bottom == picture.Height())
    MemoryTakeRuns(dest, picture, Point{x, y});
  for (int32_t row = top; row < bottom; ++row) {
    if (sourceBits == targetBits) {
      const int32_t bytes = targetBits / 8;
      std::memcpy(target->PixelAt(x + left, y + row), source.PixelAt(left, row),
                  size_t(right - left) * size_t(bytes));
      continue;
    }
    for (int32_t column = left; column < right; ++column) {
      const uint32_t colour = PictureColour(source, column, row);
      uint8_t* p = target->PixelAt(x + column, y + row);
      if (targetBits == 24) {
        p[0] = uint8_t(colour >> 16);
        p[1] = uint8_t(colour >> 8);
        p[2] = uint8_t(colour);
      } else {
        p[0] = uint8_t(target->NearestColour(colour));
      }
    }
  }
  return SurfaceResult::Ok;
}

// --- The state transitions ---

void Display::MemoryShare(MemorySurface& surface, const Image& picture) {
  Image& target = *surface.pImage;
  target.pixels.ShareStorage(picture.pixels);
  // Whatever was deferred lay under the new picture: it is dropped.
  if (surface.pDeferred) surface.pDeferred->pixels.DropStorage();
  surface.state = SurfaceState::Shared;
  surface.keyedBlit = KeyedBlit::Pixels;
  surface.runs.reset();
  MemoryTakeRuns(surface, picture, Point{0, 0});
}

void Display::MemoryDefer(MemorySurface& surface, const Image& picture, Point at) {
  // The one deferred before is copied in first unless the new one covers it.
  if (surface.HasDeferred()) {
    const Image& before = *surface.pDeferred;
    const Point was = surface.deferredAt;
    if (was.x < at.x || was.y < at.y || was.x + before.Width() > at.x + picture.Width() ||
        was.y + before.Height() > at.y + picture.Height()) {
      // Without memory for its own pixels the surface loses the uncovered
      // rim of the picture before; it never writes into shared pixels.
      (void)MemorySettle(surface);
    }
  }
  Image* seen = surface.pDeferred.get();
  if (!seen || seen->Width() != picture.Width() || seen->Height() != picture.Height() ||
      seen->BitCount() != picture.BitCount() || seen->RowBytes() != picture.RowBytes()) {
    surface.pDeferred = std::make_unique<Image>();
    (void)picture.CopyTo(surface.pDeferred.get(), false);  // shares, so it cannot fail
  }
  surface.pDeferred->pixels.ShareStorage(picture.pixels);
  surface.deferredAt = at;
  surface.state = surface.SharesPixels() ? SurfaceState::SharedDeferred : SurfaceState::Deferred;
  surface.runs.reset();
  surface.keyedBlit = KeyedBlit::Pixels;
  MemoryTakeRuns(surface, picture, at);
}

// Runs that do not describe the picture's own size are not taken.
void Display::MemoryTakeRuns(MemorySurface& surface, const Image& picture, Point at) {
  const OpaqueRuns* runs = picture.opaqueRuns.get();
  if (!runs || runs->width != picture.Width() || runs->height != picture.Height() ||
      runs->rowStart.size() != size_t(runs->height) + 1)
    return;
  surface.runs = picture.opaqueRuns;
  surface.runsAt = at;
  surface.keyedBlit = KeyedBlit::Runs;
}

bool Display::MemoryOwnPixels(MemorySurface& surface) {
  if (!surface.SharesPixels() || !surface.pImage) return true;
  Image own;
  if (!surface.pImage->CopyTo(&own, true)) return false;
  surface.pImage->pixels.ShareStorage(own.pixels);
  surface.state = surface.state == SurfaceState::SharedDeferred ? SurfaceState::Deferred
                                                                : SurfaceState::OwnPixels;
  return true;
}

bool Display::MemorySettle(MemorySurface& surface) {
  if (!surface.HasDeferred() || !surface.pImage || !surface.pDeferred) return true;
  if (!MemoryOwnPixels(surface)) return false;
  surface.state = SurfaceState::OwnPixels;
  Image& target = *surface.pImage;
  Image& seen = *surface.pDeferred;
  const size_t bytes = size_t(seen.Width()) * size_t(seen.BitCount() / 8);
  for (int32_t row = 0; row < seen.Height(); ++row)
    std::memcpy(target.PixelAt(surface.deferredAt.x, surface.deferredAt.y + row),
                seen.PixelAt(0, row), bytes);
  // The pixels go back to their picture; the format is kept for the next.
  seen.pixels.DropStorage();
  return true;
}

bool Display::MemoryMakeWritable(MemorySurface& surface) {
  surface.runs.reset();
  surface.keyedBlit = KeyedBlit::Pixels;
  return MemorySettle(surface) && MemoryOwnPixels(surface);
}

// The key's bytes go into the key fields in field order; the keyed blit
// itself always treats white as transparent.
void Display::MemorySetColorKey(MemorySurface& surface, uint32_t colour) {
  if (!surface.pImage) return;
  surface.pImage->keyBlue = int32_t(colour & 0xFF);
  surface.pImage->keyGreen = int32_t((colour >> 8) & 0xFF);
  surface.pImage->keyRed = int32_t((colour >> 16) & 0xFF);
}

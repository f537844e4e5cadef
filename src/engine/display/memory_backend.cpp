// The memory back-end: every surface is a picture in memory; lending a device
// context is direct access to that picture, and the screen is reached through
// the presenter.
#include <algorithm>
#include <cstring>

#include "engine/core/process_state.h"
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

}  // namespace

// The display mode is never changed; only the working depth follows it.
void Display::MemorySetDisplayMode(int32_t bits) { process.nSurfaceBits = bits <= 8 ? 8 : 24; }

std::unique_ptr<MemorySurface> Display::MemoryCreateSurface(int32_t width, int32_t height,
                                                            bool isPrimary) {
  auto surface = std::make_unique<MemorySurface>();
  surface->pImage = std::make_unique<Image>();
  const int32_t bits = process.nSurfaceBits;
  if (isPrimary) {
    surface->pImage->Create(bits, 1, 1);
    surface->bScreen = 1;
  } else {
    surface->pImage->Create(bits, std::max(width, 1), std::max(height, 1));
  }
  if (bits == 8 && surface->pImage->pixels.Colours())
    std::memcpy(surface->pImage->pixels.Colours(), OmnipaletteTable(), kOmnipaletteBytes);
  return surface;
}

void Display::MemorySetPalette(MemorySurface& screen) {
  screen.bPalette = 1;
  if (platform.presenter) platform.presenter->RealisePalette(OmnipaletteTable());
}

SurfaceResult Display::MemoryBltFast(MemorySurface& dest, int32_t x, int32_t y,
                                     MemorySurface& source, const Rect& rect, bool keyed) {
  Image* picture = source.pImage.get();
  if (!picture || picture->Empty()) return SurfaceResult::Ok;
  if (dest.bScreen) {
    if (!platform.presenter) return SurfaceResult::Ok;
    if (dest.bPalette) platform.presenter->RealisePalette(OmnipaletteTable());
    // The bottom-up source rows are counted from the screen height, not the
    // picture's: a picture taller than the screen shows its lower part.
    const int32_t shift = picture->Height() - nScreenHeight;
    platform.presenter->Present(
        *picture, Rect{rect.left, rect.top + shift, rect.right, rect.bottom + shift}, x, y);
    return SurfaceResult::Ok;
  }
  if (!dest.pImage || dest.pImage->BitCount() != picture->BitCount()) return SurfaceResult::Ok;
  dest.runs.reset();
  MemorySettle(dest);
  MemoryOwnPixels(dest);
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
  if (source.bDeferred) {
    // Read inside the deferred picture: straight from it.
    const Image& seen = *source.pDeferred;
    const Point at = source.deferredAt;
    if (from.left >= at.x && from.top >= at.y && from.right <= at.x + seen.Width() &&
        from.bottom <= at.y + seen.Height()) {
      picture = source.pDeferred.get();
      from = Rect{from.left - at.x, from.top - at.y, from.right - at.x, from.bottom - at.y};
      runsAt = Point{runsAt.x - at.x, runsAt.y - at.y};
    } else {
      MemorySettle(source);
    }
  }
  if (keyed && source.runs) {
    dest.pImage->BltKeyedRuns(picture, *source.runs, runsAt, to, Point{from.left, from.top});
  } else {
    dest.pImage->Blt(picture, to, Point{from.left, from.top},
                     keyed ? BlitCode::Keyed : BlitCode::Copy);
  }
  return SurfaceResult::Ok;
}

// A 1:1 copy of the whole picture, clipped to the surface; pictures of another
// depth are converted on the way.
void Display::MemoryDrawToDC(MemorySurface& dest, const Image& picture, int32_t x, int32_t y) {
  if (dest.bScreen) {
    if (platform.presenter)
      platform.presenter->Present(picture, Rect{0, 0, picture.Width(), picture.Height()}, x, y);
    return;
  }
  Image* target = dest.pImage.get();
  if (!target || target->Empty()) return;
  dest.runs.reset();
  // A picture of the surface's own size and depth put in whole lends it its
  // pixels instead of a copy; pictures put into surfaces are never changed.
  if (x == 0 && y == 0 && picture.pixels.HasStorage() && picture.Width() == target->Width() &&
      picture.Height() == target->Height() && picture.BitCount() == target->BitCount() &&
      picture.pixels.Bytes() >= size_t(target->ImageBytes())) {
    target->pixels.ShareStorage(picture.pixels);
    dest.bSharedPixels = true;
    dest.bDeferred = false;
    if (picture.opaqueRuns) {
      dest.runs = picture.opaqueRuns;
      dest.runsAt = Point{0, 0};
    }
    return;
  }
  // A smaller one of its depth put in whole is deferred; the one deferred
  // before is copied in first unless the new one covers it.
  if (x >= 0 && y >= 0 && picture.pixels.HasStorage() && picture.Width() > 0 &&
      picture.Height() > 0 && int64_t(x) + picture.Width() <= target->Width() &&
      int64_t(y) + picture.Height() <= target->Height() &&
      picture.BitCount() == target->BitCount() &&
      picture.pixels.Bytes() >= size_t(picture.ImageBytes())) {
    if (dest.bDeferred) {
      const Image& before = *dest.pDeferred;
      const Point at = dest.deferredAt;
      if (at.x < x || at.y < y || at.x + before.Width() > x + picture.Width() ||
          at.y + before.Height() > y + picture.Height())
        MemorySettle(dest);
    }
    Image* seen = dest.pDeferred.get();
    if (!seen || seen->Width() != picture.Width() || seen->Height() != picture.Height() ||
        seen->BitCount() != picture.BitCount() || seen->RowBytes() != picture.RowBytes()) {
      dest.pDeferred = std::make_unique<Image>();
      picture.CopyTo(dest.pDeferred.get(), false);
    }
    dest.pDeferred->pixels.ShareStorage(picture.pixels);
    dest.deferredAt = Point{x, y};
    dest.bDeferred = true;
    if (picture.opaqueRuns) {
      dest.runs = picture.opaqueRuns;
      dest.runsAt = Point{x, y};
    }
    return;
  }
  MemorySettle(dest);
  MemoryOwnPixels(dest);
  Image& source = const_cast<Image&>(picture);
  const int32_t left = std::max(0, -x);
  const int32_t top = std::max(0, -y);
  const int32_t right = std::min(picture.Width(), target->Width() - x);
  const int32_t bottom = std::min(picture.Height(), target->Height() - y);
  if (right <= left || bottom <= top) return;
  const int32_t sourceBits = picture.BitCount();
  const int32_t targetBits = target->BitCount();
  // A picture put in whole lends the surface its opaque runs.
  if (sourceBits == targetBits && picture.opaqueRuns && left == 0 && top == 0 &&
      right == picture.Width() && bottom == picture.Height()) {
    dest.runs = picture.opaqueRuns;
    dest.runsAt = Point{x, y};
  }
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
}

void Display::MemoryOwnPixels(MemorySurface& surface) {
  if (!surface.bSharedPixels || !surface.pImage) return;
  Image own;
  surface.pImage->CopyTo(&own, true);
  surface.pImage->pixels.ShareStorage(own.pixels);
  surface.bSharedPixels = false;
}

void Display::MemorySettle(MemorySurface& surface) {
  if (!surface.bDeferred || !surface.pImage || !surface.pDeferred) return;
  surface.bDeferred = false;
  MemoryOwnPixels(surface);
  Image& target = *surface.pImage;
  Image& seen = *surface.pDeferred;
  const size_t bytes = size_t(seen.Width()) * size_t(seen.BitCount() / 8);
  for (int32_t row = 0; row < seen.Height(); ++row)
    std::memcpy(target.PixelAt(surface.deferredAt.x, surface.deferredAt.y + row),
                seen.PixelAt(0, row), bytes);
  // The pixels go back to their picture; the format is kept for the next.
  seen.pixels.DropStorage();
}

// The key's bytes go into the key fields in field order; the keyed blit
// itself always treats white as transparent.
void Display::MemorySetColorKey(MemorySurface& surface, uint32_t colour) {
  if (!surface.pImage) return;
  surface.pImage->keyBlue = int32_t(colour & 0xFF);
  surface.pImage->keyGreen = int32_t((colour >> 8) & 0xFF);
  surface.pImage->keyRed = int32_t((colour >> 16) & 0xFF);
}

// Surface operations on Images of 8 or 24 bits: the rectangle blit with its
// copy, keyed-copy and capture codes, the whole-picture fill, and the opaque
// extent the motion behaviours measure frames with.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/imaging/image.h"

namespace {

constexpr uint8_t kTransparentIndex = 255;

// Whether the picture holds every byte its headers promise, at 8 or 24 bits.
bool Drawable(const Image& image) {
  const int32_t bits = image.BitCount();
  return image.pixels.HasStorage() && (bits == 8 || bits == 24) && image.Width() > 0 &&
         image.Height() > 0 && size_t(image.ImageBytes()) <= image.pixels.Bytes();
}

// Whether the pixel at `p` is the transparent one: index 255, or white.
inline bool Transparent(const uint8_t* p, int bytesPerPixel) {
  return bytesPerPixel == 1 ? p[0] == kTransparentIndex : p[0] == 255 && p[1] == 255 && p[2] == 255;
}

void MakeTransparent(uint8_t* p, int bytesPerPixel) { std::memset(p, 255, size_t(bytesPerPixel)); }

// What a blit of `rect` from `source` at `origin` onto `dest` touches: the
// clipped corner (left, top) and the offsets c0..c1, r0..r1 from it whose
// destination and source pixels both exist; `ok` false when there are none
// (or the pictures cannot be blitted); the offsets may still be empty.
struct BlitWindow {
  bool ok = false;
  int32_t left = 0, top = 0;
  int64_t sx = 0, sy = 0, c0 = 0, c1 = 0, r0 = 0, r1 = 0;
};

BlitWindow WindowOf(const Image& dest, const Image* source, const Rect& rect, Point origin) {
  BlitWindow w;
  if (!source || !Drawable(dest) || !Drawable(*source) || source->BitCount() != dest.BitCount())
    return w;
  const Rect clip = rect.Intersected(SizeRect(dest.Width(), dest.Height()));
  w.left = clip.left;
  w.top = clip.top;
  const int64_t columns = int64_t(clip.right) - w.left;
  const int64_t rows = int64_t(clip.bottom) - w.top;
  if (columns <= 0 || rows <= 0) return w;
  w.sx = origin.x;
  w.sy = origin.y;
  w.c0 = std::max<int64_t>(0, -w.sx);
  w.c1 = std::min<int64_t>(columns, int64_t(source->Width()) - w.sx);
  w.r0 = std::max<int64_t>(0, -w.sy);
  w.r1 = std::min<int64_t>(rows, int64_t(source->Height()) - w.sy);
  w.ok = true;
  return w;
}

}  // namespace

// Blits `rect` (destination coordinates, top-down, right and bottom
// exclusive) from `source` at `sourceOrigin`: Copy, Keyed (all but the
// transparent pixels) or Capture (see below). The rectangle is clipped to
// this picture; the columns and rows whose source pixel would lie outside the
// source picture are left out as well.
void Image::Blt(Image* source, const Rect& rect, Point sourceOrigin, BlitCode code) {
  const BlitWindow w = WindowOf(*this, source, rect, sourceOrigin);
  if (!w.ok) return;
  const int bpp = BitCount() / 8;
  const int32_t left = w.left, top = w.top;
  const int64_t sx = w.sx, sy = w.sy, c0 = w.c0, c1 = w.c1, r0 = w.r0, r1 = w.r1;
  if (code == BlitCode::Capture) {
    source->opaqueRuns.reset();
  } else {
    opaqueRuns.reset();
  }

  // Capture compares the whole source with how it was before.
  std::vector<uint8_t> before;
  if (code == BlitCode::Capture) {
    before.assign(source->pixels.Data(), source->pixels.Data() + source->ImageBytes());
  }
  const int64_t firstRow = c0 < c1 ? r0 : r1;

  // Rows top-down: the stored rows run the other way, one row's bytes apart.
  const size_t dRow = size_t(RowBytes());
  const size_t sRow = size_t(source->RowBytes());
  const size_t runBytes = size_t(c1 - c0) * size_t(bpp);
  uint8_t* d = firstRow < r1 ? PixelAt(int32_t(left + c0), int32_t(top + r0)) : nullptr;
  uint8_t* s = firstRow < r1 ? source->PixelAt(int32_t(sx + c0), int32_t(sy + r0)) : nullptr;
  // A picture blitted onto itself is copied pixel by pixel, left to right,
  // as the rows may overlap.
  const bool onto = source == this;
  for (int64_t r = firstRow; r < r1; ++r, d -= dRow, s -= sRow) {
    switch (code) {
      case BlitCode::Copy:
        if (!onto) {
          std::memcpy(d, s, runBytes);
        } else {
          for (size_t c = 0; c < runBytes; c += size_t(bpp))
            std::memmove(d + c, s + c, size_t(bpp));
        }
        break;
      case BlitCode::Keyed:
        if (bpp == 1) {
          for (size_t c = 0; c < runBytes; ++c)
            if (s[c] != kTransparentIndex) d[c] = s[c];
        } else {
          for (size_t c = 0; c < runBytes; c += 3)
            if (!Transparent(s + c, 3)) {
              const uint8_t b = s[c], g = s[c + 1], red = s[c + 2];
              d[c] = b;
              d[c + 1] = g;
              d[c + 2] = red;
            }
        }
        break;
      case BlitCode::Capture:
        for (size_t c = 0; c < runBytes; c += size_t(bpp))
          if (!Transparent(s + c, bpp)) std::memmove(s + c, d + c, size_t(bpp));
        break;
    }
  }

  if (code == BlitCode::Capture) {
    // Whatever the capture did not change, inside the rectangle or not,
    // becomes transparent.
    const size_t rowBytes = size_t(source->RowBytes());
    for (int32_t row = 0; row < source->Height(); ++row) {
      uint8_t* p = source->pixels.Row(row);
      const uint8_t* was = before.data() + size_t(row) * rowBytes;
      for (int32_t x = 0; x < source->Width(); ++x, p += bpp, was += bpp) {
        if (std::memcmp(p, was, size_t(bpp)) == 0) MakeTransparent(p, bpp);
      }
    }
  }
}

void Image::BltKeyedRuns(Image* source, const OpaqueRuns& runs, Point runsAt, const Rect& rect,
                         Point sourceOrigin) {
  const BlitWindow w = WindowOf(*this, source, rect, sourceOrigin);
  if (!w.ok || w.c0 >= w.c1 || w.r0 >= w.r1) return;
  const int32_t left = w.left, top = w.top;
  const int64_t sx = w.sx, sy = w.sy, c0 = w.c0, c1 = w.c1, r0 = w.r0, r1 = w.r1;
  // The source columns and rows read, in the runs' own coordinates.
  const int64_t x0 = sx + c0 - runsAt.x, x1 = sx + c1 - runsAt.x;
  const int64_t y0 = sy + r0 - runsAt.y, y1 = sy + r1 - runsAt.y;
  if (x0 < 0 || y0 < 0 || x1 > runs.width || y1 > runs.height ||
      runs.rowStart.size() != size_t(runs.height) + 1) {
    Blt(source, rect, sourceOrigin, BlitCode::Keyed);
    return;
  }
  opaqueRuns.reset();
  const size_t bpp = size_t(BitCount() / 8);
  const size_t dRow = size_t(RowBytes());
  const size_t sRow = size_t(source->RowBytes());
  // Column x of the runs sits at destination column left + c0 + (x - x0).
  uint8_t* d = PixelAt(int32_t(left + c0), int32_t(top + r0)) - size_t(x0) * bpp;
  uint8_t* s = source->PixelAt(int32_t(sx + c0), int32_t(sy + r0)) - size_t(x0) * bpp;
  for (int64_t y = y0; y < y1; ++y, d -= dRow, s -= sRow) {
    const size_t stored = size_t(runs.height - 1 - y);
    for (uint32_t k = runs.rowStart[stored]; k < runs.rowStart[stored + 1]; ++k) {
      const int64_t b = std::max<int64_t>(runs.runs[k].begin, x0);
      const int64_t e = std::min<int64_t>(runs.runs[k].end, x1);
      if (b < e) std::memcpy(d + size_t(b) * bpp, s + size_t(b) * bpp, size_t(e - b) * bpp);
    }
  }
}

std::shared_ptr<const OpaqueRuns> Image::FindOpaqueRuns() const {
  if (!Drawable(*this)) return nullptr;
  auto found = std::make_shared<OpaqueRuns>();
  const int32_t width = Width(), height = Height();
  const int bpp = BitCount() / 8;
  found->width = width;
  found->height = height;
  found->rowStart.reserve(size_t(height) + 1);
  for (int32_t row = 0; row < height; ++row) {
    found->rowStart.push_back(uint32_t(found->runs.size()));
    const uint8_t* p = pixels.Row(row);
    int32_t x = 0;
    while (x < width) {
      while (x < width && Transparent(p + size_t(x) * size_t(bpp), bpp)) ++x;
      if (x == width) break;
      const int32_t begin = x;
      while (x < width && !Transparent(p + size_t(x) * size_t(bpp), bpp)) ++x;
      found->runs.push_back(OpaqueRuns::Run{begin, x});
    }
  }
  found->rowStart.push_back(uint32_t(found->runs.size()));
  found->FindBox();
  return found;
}

void OpaqueRuns::FindBox() {
  // Runs lie left to right in each row: its first and last give its span.
  int32_t left = width, right = 0, top = height, bottom = 0;
  for (int32_t stored = 0; stored < height && size_t(stored) + 1 < rowStart.size(); ++stored) {
    const uint32_t first = rowStart[size_t(stored)];
    const uint32_t end = rowStart[size_t(stored) + 1];
    if (first >= end || end > runs.size()) continue;
    const int32_t row = height - 1 - stored;
    top = std::min(top, row);
    bottom = std::max(bottom, row + 1);
    left = std::min(left, runs[first].begin);
    right = std::max(right, runs[end - 1].end);
  }
  box = top < bottom && left < right ? Rect{left, top, right, bottom} : Rect{};
}

// Sets every pixel to the colour (at 8 bits: the nearest entry of the
// picture's own colour table) and every row's padding to zero.
void Image::Fill(int red, int green, int blue) {
  if (!Drawable(*this)) return;
  opaqueRuns.reset();
  const int bpp = BitCount() / 8;
  uint8_t pixel[3] = {uint8_t(blue), uint8_t(green), uint8_t(red)};
  if (bpp == 1) {
    pixel[0] =
        uint8_t(NearestColour(uint32_t(red) + uint32_t(green) * 256u + uint32_t(blue) * 65536u));
  }
  const size_t rowBytes = size_t(RowBytes());
  // The first row pixel by pixel, every other row a copy of it.
  uint8_t* first = pixels.Data();
  uint8_t* p = first;
  for (int32_t x = 0; x < Width(); ++x, p += bpp) std::memcpy(p, pixel, size_t(bpp));
  std::memset(p, 0, rowBytes - size_t(Width()) * size_t(bpp));
  for (int32_t row = 1; row < Height(); ++row)
    std::memcpy(first + size_t(row) * rowBytes, first, rowBytes);
}

// The opaque extent measured along the middle stored row (left, right) and
// the middle column (top, bottom, in stored rows), inclusive; an axis with no
// opaque pixel spans the whole picture. A picture without pixels gives
// (0, 0, width - 1, height - 1).
void Image::OpaqueExtent(Rect& extent) const {
  const int32_t width = Width();
  const int32_t height = Height();
  extent = Rect{0, 0, width - 1, height - 1};
  if (!Drawable(*this)) return;
  const int bpp = BitCount() / 8;
  auto clear = [&](int32_t column, int32_t storedRow) {
    return Transparent(pixels.Row(storedRow) + size_t(column) * size_t(bpp), bpp);
  };

  const int32_t middleRow = height / 2;
  int32_t left = 0;
  while (left < width - 1 && clear(left, middleRow)) ++left;
  int32_t right = width - 1;
  while (right > 0 && clear(right, middleRow)) --right;
  if (right <= left) {
    left = 0;
    right = width - 1;
  }

  // At 8 bits the middle of the stored row, padding included.
  const int32_t middleColumn = bpp == 1 ? RowBytes() / 2 : width / 2;
  int32_t top = 0;
  while (top < height - 1 && clear(middleColumn, top)) ++top;
  int32_t bottom = height - 1;
  while (bottom > 0 && clear(middleColumn, bottom)) --bottom;
  if (bottom <= top) {
    top = 0;
    bottom = height - 1;
  }
  extent = Rect{left, top, right, bottom};
}

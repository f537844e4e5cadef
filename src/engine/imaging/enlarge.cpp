#include "engine/imaging/enlarge.h"

#include <algorithm>
#include <cstring>

// SSE2 is part of every x86-64 processor.
#if defined(__SSE2__)
#include <emmintrin.h>
#define GBX_ENLARGE_SSE2 1
#endif

namespace {

// One row: `count` destination pixels of `Bytes` bytes each, every source
// pixel written `factor` times; the last block may be cut short by the edge.
template <size_t Bytes>
void ReplicateRow(const uint8_t* from, uint8_t* to, int32_t count, int32_t factor) {
  int32_t done = 0;
  if constexpr (Bytes == 4) {
    // The common case (XRGB words at twice the size): four pixels become
    // eight in two stores, then two pixels a store.
    if (factor == 2) {
#ifdef GBX_ENLARGE_SSE2
      for (; done + 8 <= count; done += 8, from += 16, to += 32) {
        const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_unpacklo_epi32(four, four));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16), _mm_unpackhi_epi32(four, four));
      }
#endif
      for (; done + 2 <= count; done += 2, from += 4, to += 8) {
        uint32_t v;
        std::memcpy(&v, from, 4);
        const uint64_t pair = uint64_t(v) | uint64_t(v) << 32;
        std::memcpy(to, &pair, 8);
      }
    }
  }
  for (; done + factor <= count; done += factor, from += Bytes) {
    for (int32_t k = 0; k < factor; ++k, to += Bytes) std::memcpy(to, from, Bytes);
  }
  for (; done < count; ++done, to += Bytes) std::memcpy(to, from, Bytes);
}

using RowReplicator = void (*)(const uint8_t*, uint8_t*, int32_t, int32_t);

RowReplicator ReplicatorFor(int32_t pixelBytes) {
  switch (pixelBytes) {
    case 1:
      return ReplicateRow<1>;
    case 2:
      return ReplicateRow<2>;
    case 3:
      return ReplicateRow<3>;
    case 4:
      return ReplicateRow<4>;
    default:
      return nullptr;
  }
}

// Logical pixels that reach into `size` physical ones at `factor`.
int32_t Covering(int32_t size, int32_t factor) {
  return int32_t((int64_t(size) + factor - 1) / factor);
}

}  // namespace

Rect EnlargedRect(const Rect& area, int32_t factor) {
  return Rect{area.left * factor, area.top * factor, area.right * factor, area.bottom * factor};
}

bool EnlargePixels(const PixelRows& from, const Rect& area, const PixelRows& to, int32_t x,
                   int32_t y, int32_t factor, Rect* drawn) {
  if (drawn) *drawn = Rect{};
  const RowReplicator replicate = ReplicatorFor(from.pixelBytes);
  if (factor < 1 || !replicate || to.pixelBytes != from.pixelBytes || !from.rows || !to.rows)
    return false;
  const int32_t dx = x - area.left, dy = y - area.top;
  const Rect inside =
      area.Intersected(SizeRect(from.width, from.height))
          .Intersected(SizeRect(Covering(to.width, factor), Covering(to.height, factor))
                           .Translated(-dx, -dy));
  if (inside.IsEmpty()) return true;
  const Rect out =
      EnlargedRect(inside.Translated(dx, dy), factor).Intersected(SizeRect(to.width, to.height));
  const size_t rowBytes = size_t(out.Width()) * size_t(to.pixelBytes);
  for (int32_t row = inside.top; row < inside.bottom; ++row) {
    const int32_t first = (row + dy) * factor;
    uint8_t* line = to.At(out.left, first);
    // The row is replicated once and then copied: the copies are plain moves.
    replicate(from.At(inside.left, row), line, out.Width(), factor);
    const int32_t last = std::min(first + factor, out.bottom);
    for (int32_t y = first + 1; y < last; ++y) std::memcpy(to.At(out.left, y), line, rowBytes);
  }
  if (drawn) *drawn = out;
  return true;
}

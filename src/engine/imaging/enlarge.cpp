#include "engine/imaging/enlarge.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

// SSE2 is part of every x86-64 processor.
#if defined(__SSE2__)
#include <emmintrin.h>
#define GBX_ENLARGE_SSE2 1
#endif
// The byte shuffle (SSSE3) and the 32-byte stores (AVX2) are asked of the
// processor at run time, so that 32-bit builds for any x86 still run. Not
// the 32-byte ones on Windows, where GCC does not align the stack for them.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define GBX_ENLARGE_SSSE3 1
#if !defined(_WIN32)
#define GBX_ENLARGE_AVX2 1
#endif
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

// Where an enlargement lands: the part of the area with pixels in both, its
// offset to logical points of the destination and the destination's
// rectangle it fills. False when nothing lands.
struct Placement {
  Rect inside, out;
  int32_t dx = 0, dy = 0;
};

bool Place(const PixelRows& from, const Rect& area, const PixelRows& to, int32_t x, int32_t y,
           int32_t factor, Placement& p) {
  p.dx = x - area.left;
  p.dy = y - area.top;
  p.inside = area.Intersected(SizeRect(from.width, from.height))
                 .Intersected(SizeRect(Covering(to.width, factor), Covering(to.height, factor))
                                  .Translated(-p.dx, -p.dy));
  if (p.inside.IsEmpty()) return false;
  p.out = EnlargedRect(p.inside.Translated(p.dx, p.dy), factor)
              .Intersected(SizeRect(to.width, to.height));
  return true;
}

uint32_t WordOf(const uint8_t* bgr, uint32_t fill) {
  return uint32_t(bgr[0]) | uint32_t(bgr[1]) << 8 | uint32_t(bgr[2]) << 16 | fill;
}

// Destination spans at least this long (most of a row of a 4K screen) are
// written with streaming stores: a present that wide covers more than the
// caches hold. A sprite's rows stay cached from one frame to the next, and
// streaming them measured slower.
[[maybe_unused]] constexpr size_t kStreamBytes = 8192;

#ifdef GBX_ENLARGE_SSSE3
// Logical pixel `i` of a row, doubled into `width` destination pixels of
// rows `a` and `b` (none where the edge cuts it).
void DoubleOne(const uint8_t* p, int32_t i, int32_t width, uint32_t fill, uint8_t* a, uint8_t* b) {
  const uint32_t v = WordOf(p + size_t(i) * 3, fill);
  const uint64_t pair = uint64_t(v) | uint64_t(v) << 32;
  const size_t at = size_t(i) * 8;
  const size_t bytes = 2 * i + 1 < width ? 8 : 4;
  std::memcpy(a + at, &pair, bytes);
  if (b) std::memcpy(b + at, &pair, bytes);
}

// Four pixels of 3 bytes (at `from`, or 4 bytes into it when `late`) as
// eight doubled words at `a` and `b`, in two shuffles and four stores.
__attribute__((target("ssse3"))) inline void DoubleFour(const uint8_t* from, bool late,
                                                        uint32_t fill, uint8_t* a, uint8_t* b,
                                                        bool streamed) {
  const __m128i lo = late ? _mm_setr_epi8(4, 5, 6, -1, 4, 5, 6, -1, 7, 8, 9, -1, 7, 8, 9, -1)
                          : _mm_setr_epi8(0, 1, 2, -1, 0, 1, 2, -1, 3, 4, 5, -1, 3, 4, 5, -1);
  const __m128i hi =
      late ? _mm_setr_epi8(10, 11, 12, -1, 10, 11, 12, -1, 13, 14, 15, -1, 13, 14, 15, -1)
           : _mm_setr_epi8(6, 7, 8, -1, 6, 7, 8, -1, 9, 10, 11, -1, 9, 10, 11, -1);
  const __m128i words = _mm_set1_epi32(int32_t(fill));
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
  const __m128i l = _mm_or_si128(_mm_shuffle_epi8(v, lo), words);
  const __m128i h = _mm_or_si128(_mm_shuffle_epi8(v, hi), words);
  for (uint8_t* row : {a, b}) {
    if (!row) continue;
    auto* to = reinterpret_cast<__m128i*>(row);
    if (streamed) {
      _mm_stream_si128(to, l);
      _mm_stream_si128(to + 1, h);
    } else {
      _mm_storeu_si128(to, l);
      _mm_storeu_si128(to + 1, h);
    }
  }
}

#ifdef GBX_ENLARGE_AVX2
// The same in one shuffle and two stores of 32 bytes.
__attribute__((target("avx2"))) inline void DoubleFourWide(const uint8_t* from, bool late,
                                                           uint32_t fill, uint8_t* a, uint8_t* b,
                                                           bool streamed) {
  const __m256i spread =
      late ? _mm256_setr_epi8(4, 5, 6, -1, 4, 5, 6, -1, 7, 8, 9, -1, 7, 8, 9, -1, 10, 11, 12, -1,
                              10, 11, 12, -1, 13, 14, 15, -1, 13, 14, 15, -1)
           : _mm256_setr_epi8(0, 1, 2, -1, 0, 1, 2, -1, 3, 4, 5, -1, 3, 4, 5, -1, 6, 7, 8, -1, 6, 7,
                              8, -1, 9, 10, 11, -1, 9, 10, 11, -1);
  const __m256i v =
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
  const __m256i w =
      _mm256_or_si256(_mm256_shuffle_epi8(v, spread), _mm256_set1_epi32(int32_t(fill)));
  for (uint8_t* row : {a, b}) {
    if (!row) continue;
    auto* to = reinterpret_cast<__m256i*>(row);
    if (streamed) {
      _mm256_stream_si256(to, w);
    } else {
      _mm256_storeu_si256(to, w);
    }
  }
}
#endif

// Streamed stores are ordered before what follows (the window's update).
__attribute__((target("ssse3"))) void FenceStreams() { _mm_sfence(); }

// One logical row of `count` pixels, doubled into `width` destination pixels
// (twice the count, or one less where the edge cuts the last block) of row
// `a` and, unless the edge cuts it, row `b`. The loads stay inside the row:
// the last four pixels are read from 4 bytes before them. Streamed, the
// whole cache lines of the span are written past the caches, the parts of
// lines at its ends plainly (a line written both ways is flushed twice).
// True when it streamed, which the caller fences once.
using FourDoubler = void (*)(const uint8_t*, bool, uint32_t, uint8_t*, uint8_t*, bool);

template <FourDoubler kFour>
[[gnu::always_inline]] inline bool DoubleBgrRowWith(const uint8_t* p, int32_t count, int32_t width,
                                                    uint32_t fill, uint8_t* a, uint8_t* b,
                                                    bool stream) {
  constexpr uintptr_t kLine = 64;
  const bool streamed = stream && uintptr_t(a) % 8 == 0 && (!b || (b - a) % ptrdiff_t(kLine) == 0);
  int32_t done = 0;
  // Bytes from `a` to the end of its last whole line: streamed up to there.
  size_t streamEnd = 0;
  if (streamed) {
    while (done < count && uintptr_t(a + size_t(done) * 8) % kLine != 0)
      DoubleOne(p, done++, width, fill, a, b);
    const uintptr_t end = uintptr_t(a) + size_t(width) * 4;
    streamEnd = size_t(end - end % kLine - uintptr_t(a));
  }
  auto at = [&](uint8_t* row) { return row ? row + size_t(done) * 8 : nullptr; };
  auto past = [&] { return streamed && size_t(done) * 8 + 32 <= streamEnd; };
  // A 16-byte load needs six pixels left in the row.
  for (; done + 6 <= count && 2 * (done + 4) <= width; done += 4)
    kFour(p + size_t(done) * 3, false, fill, at(a), at(b), past());
  if (done >= 2 && done + 4 <= count && 2 * (done + 4) <= width) {
    kFour(p + size_t(done) * 3 - 4, true, fill, at(a), at(b), past());
    done += 4;
  }
  for (; done < count; ++done) DoubleOne(p, done, width, fill, a, b);
  return streamed;
}

using RowDoubler = bool (*)(const uint8_t*, int32_t, int32_t, uint32_t, uint8_t*, uint8_t*, bool);

__attribute__((target("ssse3"))) bool DoubleBgrRow(const uint8_t* p, int32_t count, int32_t width,
                                                   uint32_t fill, uint8_t* a, uint8_t* b,
                                                   bool stream) {
  return DoubleBgrRowWith<DoubleFour>(p, count, width, fill, a, b, stream);
}

#ifdef GBX_ENLARGE_AVX2
__attribute__((target("avx2"))) bool DoubleBgrRowWide(const uint8_t* p, int32_t count,
                                                      int32_t width, uint32_t fill, uint8_t* a,
                                                      uint8_t* b, bool stream) {
  return DoubleBgrRowWith<DoubleFourWide>(p, count, width, fill, a, b, stream);
}
#endif

// The widest row doubler this processor runs; none without SSSE3.
RowDoubler PickRowDoubler() {
#ifdef GBX_ENLARGE_AVX2
  if (__builtin_cpu_supports("avx2")) return DoubleBgrRowWide;
#endif
  return __builtin_cpu_supports("ssse3") ? DoubleBgrRow : nullptr;
}
#endif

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
  Placement p;
  if (!Place(from, area, to, x, y, factor, p)) return true;
  const Rect &inside = p.inside, &out = p.out;
  const int32_t dy = p.dy;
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

bool EnlargeBgrToWords(const PixelRows& from, const Rect& area, const PixelRows& to, int32_t x,
                       int32_t y, int32_t factor, uint32_t fill, Rect* drawn) {
  if (drawn) *drawn = Rect{};
  if (factor < 1 || from.pixelBytes != 3 || to.pixelBytes != 4 || !from.rows || !to.rows)
    return false;
  Placement p;
  if (!Place(from, area, to, x, y, factor, p)) return true;
  const int32_t count = p.inside.Width();
  const size_t spanBytes = size_t(p.out.Width()) * 4;
#ifdef GBX_ENLARGE_SSSE3
  static const RowDoubler kDoubleRow = PickRowDoubler();
  if (factor == 2 && kDoubleRow) {
    const bool stream = spanBytes >= kStreamBytes;
    bool streamed = false;
    for (int32_t row = p.inside.top; row < p.inside.bottom; ++row) {
      const uint8_t* source = from.At(p.inside.left, row);
      const int32_t first = (row + p.dy) * 2;
      uint8_t* b = first + 1 < p.out.bottom ? to.At(p.out.left, first + 1) : nullptr;
      streamed |=
          kDoubleRow(source, count, p.out.Width(), fill, to.At(p.out.left, first), b, stream);
    }
    if (streamed) FenceStreams();
    if (drawn) *drawn = p.out;
    return true;
  }
#endif
  // Elsewhere a stretch of the row at a time goes to words on the stack,
  // and from there through the plain enlargement.
  (void)spanBytes;
  constexpr int32_t kChunk = 256;
  uint32_t words[kChunk];
  for (int32_t row = p.inside.top; row < p.inside.bottom; ++row) {
    for (int32_t k = 0; k < count; k += kChunk) {
      const int32_t n = std::min(kChunk, count - k);
      const uint8_t* source = from.At(p.inside.left + k, row);
      for (int32_t i = 0; i < n; ++i) words[i] = WordOf(source + size_t(i) * 3, fill);
      const PixelRows line{reinterpret_cast<uint8_t*>(words), 0, n, 1, 4};
      (void)EnlargePixels(line, SizeRect(n, 1), to, p.inside.left + k + p.dx, row + p.dy, factor);
    }
  }
  if (drawn) *drawn = p.out;
  return true;
}

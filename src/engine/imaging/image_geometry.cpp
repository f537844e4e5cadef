// Geometry on 8- and 24-bit pictures in place: nearest-neighbour scaling,
// rotation on a square canvas in 16.16 fixed point, the 16 pre-rotated
// copies, the left-right mirror and the upside-down flip.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/exact_math.h"
#include "engine/core/numeric.h"
#include "engine/core/parallel.h"
#include "engine/imaging/image.h"
#include "engine/imaging/omnipalette.h"

namespace {

// sin and cos of whole degrees as 16.16 fixed point, truncated toward zero.
struct TrigTables {
  int32_t sine[360];
  int32_t cosine[360];
  TrigTables() {
    for (int i = 0; i < 360; ++i) {
      sine[i] = int32_t(ExactSin(i * kDegreesToRadians) * 65536);
      cosine[i] = int32_t(ExactCos(i * kDegreesToRadians) * 65536);
    }
  }
};

// Built on the first rotation of the process.
const TrigTables& Trig() {
  static const TrigTables tables;
  return tables;
}

// Bytes per pixel of the two run-time formats; 0 for anything else.
int32_t PixelBytes(const Image& image) {
  switch (image.BitCount()) {
    case 8:
      return 1;
    case 24:
      return 3;
    default:
      return 0;
  }
}

// Whether the picture has headers, a run-time depth, no negative size and a
// pixel buffer as large as its rows say, so that it can be worked on.
bool Workable(const Image& image) {
  if (image.Empty() || PixelBytes(image) == 0) return false;
  if (image.Width() < 0 || image.Height() < 0) return false;
  return image.ImageBytes() == 0 ||
         (image.pixels.HasStorage() && image.pixels.Bytes() >= size_t(image.ImageBytes()));
}

// The largest integer whose square is at most n.
int64_t IntegerSqrt(int64_t n) {
  if (n <= 0) return 0;
  int64_t r = int64_t(std::sqrt(double(n)));
  while (r * r > n) --r;
  while ((r + 1) * (r + 1) <= n) ++r;
  return r;
}

// Floor and ceiling of n / d for a d != 0 divided by again and again: by its
// reciprocal, made exact by products (a division instruction takes tens of
// cycles, and a turn divides by the same two steps on every row).
struct Divisor {
  int64_t d;
  double inverse;
  explicit Divisor(int64_t value) : d(value), inverse(value != 0 ? 1.0 / double(value) : 0.0) {}
  int64_t Floor(int64_t n) const {
    // Within one or two of the quotient; truncated, not floored.
    int64_t q = int64_t(double(n) * inverse);
    if (d > 0) {
      while (q * d > n) --q;
      while ((q + 1) * d <= n) ++q;
    } else {
      while (q * d < n) --q;
      while ((q + 1) * d >= n) ++q;
    }
    return q;
  }
  int64_t Ceil(int64_t n) const { return -Floor(-n); }
};

// A half-open interval of x, narrowed to where lo <= v + x * step <= hi.
struct Span {
  int64_t begin, end;
  void Meet(int64_t v, const Divisor& step, int64_t lo, int64_t hi) {
    int64_t first, last;
    if (step.d == 0) {
      if (v < lo || v > hi) end = begin;
      return;
    }
    if (step.d > 0) {
      first = step.Ceil(lo - v);
      last = step.Floor(hi - v);
    } else {
      first = step.Ceil(hi - v);
      last = step.Floor(lo - v);
    }
    begin = std::max(begin, first);
    end = std::min(end, last + 1);
    if (end < begin) end = begin;
  }
};

// GCC's vectoriser makes slower code of the turn's pixel loop (its loads
// one by one into vectors, and checks made again for every row): a turn
// took half as long again.
#if defined(__GNUC__) && !defined(__clang__)
#define GBX_SCALAR_LOOPS __attribute__((optimize("no-tree-vectorize")))
#else
#define GBX_SCALAR_LOOPS
#endif

// Notes the runs of set bits of `mask` as opaque runs, left to right; pixel
// begin + 64 w + j is bit 63 - j of word w, so that the turn can shift each
// pixel's bit in from the bottom.
void RunsOfMask(const std::vector<uint64_t>& mask, int64_t begin, int64_t end,
                std::vector<OpaqueRuns::Run>& runs) {
  int64_t runBegin = -1;
  for (size_t w = 0; w < mask.size(); ++w) {
    // Bit 63 - `at` of the word is bit 63 of `bits`; what lies past the
    // word's end was shifted in as zeros and counts for nothing.
    uint64_t bits = mask[w];
    const int64_t base = begin + int64_t(w) * 64;
    int64_t at = 0;
    while (at < 64) {
      const int64_t left = 64 - at;
      if (runBegin < 0) {
        const int64_t zeros = bits == 0 ? 64 : __builtin_clzll(bits);
        if (zeros >= left) break;
        at += zeros;
        bits <<= zeros;
        runBegin = base + at;
      } else {
        const uint64_t ones = ~bits;
        const int64_t count = ones == 0 ? 64 : __builtin_clzll(ones);
        if (count >= left) break;  // the run goes on into the next word
        at += count;
        bits <<= count;
        runs.push_back(OpaqueRuns::Run{int32_t(runBegin), int32_t(base + at)});
        runBegin = -1;
      }
    }
  }
  if (runBegin >= 0) runs.push_back(OpaqueRuns::Run{int32_t(runBegin), int32_t(end)});
}

// One output row of a turn: pixels x of [begin, end) take the picture pixel
// at rows[(b >> 16)] + columns[(a >> 16)], a and b stepping by c and s; the
// opaque ones are noted as runs. Pixels are moved as 32-bit words where the
// next pixel overwrites the fourth byte (every pixel buffer has readable
// bytes past its end: NewPixels), and whether each is opaque goes into a bit
// mask that gives the runs afterwards, so that the loop has no branch.

template <int kBytes>
GBX_SCALAR_LOOPS void TurnRowOf(const uint8_t* const* __restrict rows,
                                const ptrdiff_t* __restrict columns, uint8_t* __restrict line,
                                int64_t begin, int64_t end, int64_t a, int64_t b, int64_t c,
                                int64_t s, std::vector<OpaqueRuns::Run>& runs) {
  thread_local std::vector<uint64_t> mask;
  if (end <= begin) return;
  mask.resize(size_t((end - begin + 63) / 64));
  uint8_t* q = line + begin * kBytes;
  uint64_t* bits = mask.data();
  const int64_t count = end - begin;
  // 64 pixels at a time (at 3 bytes, all but the last): each word of the
  // mask is gathered in a register (kept in memory, every pixel would wait
  // for the one before it to be stored), doubled and the pixel's bit added,
  // which takes no count of its own. The bit gathered is the white one,
  // (white + 1) carrying into bit 24 (at 8 bits, bit 8), without a compare;
  // the word is inverted once at its end.
  const int64_t body = kBytes == 1 ? count : count - 1;
  for (int64_t k = 0; k < body; k += 64) {
    const int64_t chunk = std::min<int64_t>(64, body - k);
    uint64_t white = 0;
    auto pixel = [&](uint8_t* to) {
      const uint8_t* p = rows[b >> 16] + columns[a >> 16];
      a += c;
      b += s;
      if constexpr (kBytes == 1) {
        to[0] = p[0];
        white = white + white + ((uint64_t(p[0]) + 1) >> 8);
      } else {
        uint32_t word;
        std::memcpy(&word, p, 4);
        std::memcpy(to, &word, 4);  // the next pixel overwrites the fourth byte
        white = white + white + ((uint64_t(word & 0xFFFFFFu) + 1) >> 24);
      }
    };
    // Two pixels a round: half the loop's own steps.
    uint8_t* const pairsEnd = q + (chunk & ~int64_t(1)) * kBytes;
    for (; q != pairsEnd; q += 2 * kBytes) {
      pixel(q);
      pixel(q + kBytes);
    }
    if (chunk & 1) {
      pixel(q);
      q += kBytes;
    }
    bits[k >> 6] = chunk == 64 ? ~white : ~white << (64 - chunk);
  }
  if constexpr (kBytes == 3) {
    // The last pixel writes its own bytes only.
    const uint8_t* p = rows[b >> 16] + columns[a >> 16];
    q[0] = p[0];
    q[1] = p[1];
    q[2] = p[2];
    const uint64_t opaque = !(p[0] == 255 && p[1] == 255 && p[2] == 255);
    const int64_t last = count - 1;
    const uint64_t bit = opaque << (63 - (last & 63));
    if ((last & 63) == 0)
      bits[last >> 6] = bit;
    else
      bits[last >> 6] |= bit;
  }
  RunsOfMask(mask, begin, end, runs);
}

// The source index of each of `to` positions when `from` are scaled to
// them, as Scale emits rows and columns: source i is taken
// floor((i + 1) to / from) - floor(i to / from) times.
void NearestMap(int64_t from, int64_t to, std::vector<int64_t>& map) {
  // Written in place into room made once: this runs twice per turn.
  map.resize(size_t(std::max<int64_t>(to, 0)));
  int64_t* out = map.data();
  int64_t made = 0;
  int64_t accumulator = 0;
  for (int64_t i = 0; i < from && made < to; ++i) {
    accumulator += to;
    while (accumulator >= from && made < to) {
      out[made++] = i;
      accumulator -= from;
    }
  }
  map.resize(size_t(made));
}

// Turns a picture of width x height whose pixel (u, v) (v a stored row) lies
// at in + rowAt[v] + columnAt[u], onto a new square picture that takes its
// other fields from `fields`.
bool TurnMapped(Image& picture, const Image& fields, const uint8_t* in,
                const std::vector<ptrdiff_t>& rowAt, const std::vector<ptrdiff_t>& columnAt,
                int32_t width, int32_t height, int32_t bitCount, int32_t side, int32_t degrees) {
  int32_t angle = degrees % 360;
  if (angle < 0) angle += 360;
  // The runs of a picture made before in this storage are kept for their
  // room when nothing else holds them.
  std::shared_ptr<const OpaqueRuns> earlier = std::move(picture.opaqueRuns);
  if (!picture.Recreate(bitCount, side, side)) return false;
  Image* out = &picture;
  out->CopySpriteFields(fields);
  out->reserved = 0;  // as Rotate leaves it
  if (bitCount == 8) std::memcpy(out->pixels.Colours(), OmnipaletteTable(), kOmnipaletteBytes);

  const TrigTables& trig = Trig();
  const int64_t sine = trig.sine[angle];
  const int64_t cosine = trig.cosine[angle];
  const int64_t half = side / 2;
  const int64_t rowOffset = (side - height) / 2;
  const int64_t columnOffset = (side - width) / 2;
  // Canvas columns and rows that hold picture pixels.
  const int64_t columnLow = std::max<int64_t>(0, columnOffset);
  const int64_t columnHigh = std::min<int64_t>(side, columnOffset + width);
  const int64_t rowLow = std::max<int64_t>(0, rowOffset);
  const int64_t rowHigh = std::min<int64_t>(side, rowOffset + height);
  const size_t outRow = size_t(out->RowBytes());
  // Canvas point (u, v) = ((a >> 16) + half, (b >> 16) + half) is picture
  // pixel (u - columnOffset, v - rowOffset): the maps are indexed by a >> 16
  // and b >> 16 directly, from their lowest values on.
  const int64_t columnBase = half - columnOffset;
  const int64_t rowBase = half - rowOffset;
  const ptrdiff_t* columns = columnAt.data() + columnBase;
  // The picture's rows as addresses: one addition fewer for every pixel.
  thread_local std::vector<const uint8_t*> rowAddress;
  rowAddress.resize(rowAt.size());
  for (size_t v = 0; v < rowAt.size(); ++v) rowAddress[v] = in + rowAt[v];
  const uint8_t* const* rows = rowAddress.data() + rowBase;

  std::shared_ptr<OpaqueRuns> runs;
  if (earlier && earlier.use_count() == 1) {
    runs = std::const_pointer_cast<OpaqueRuns>(std::move(earlier));
    runs->rowStart.clear();
    runs->runs.clear();
  } else {
    runs = std::make_shared<OpaqueRuns>();
  }
  runs->width = side;
  runs->height = side;
  runs->rowStart.reserve(size_t(side) + 1);
  // Most sprite rows hold one or two runs: room made once, not row by row.
  runs->runs.reserve(size_t(side) * 2);
  // The canvas point of output pixel x of a row is ((a + x c) >> 16 + half,
  // (b + x s) >> 16 + half): each bound on it holds for one interval of x.
  const int64_t columnMin = (columnLow - half) << 16, columnMax = ((columnHigh - half) << 16) - 1;
  const int64_t rowMin = (rowLow - half) << 16, rowMax = ((rowHigh - half) << 16) - 1;
  const int32_t bytesPerPixel = bitCount / 8;
  // The turn reads the picture across its rows, which defeats the
  // processor's own prefetching: a frame last used a frame ago (16 ms of
  // other programs) is fetched in one sweep instead, a line at a time.
  {
    const ptrdiff_t last =
        rowAt.empty() ? 0
                      : std::max(rowAt.front(), rowAt.back()) + ptrdiff_t(width) * bytesPerPixel;
    for (ptrdiff_t at = 0; at < last; at += 64) __builtin_prefetch(in + at);
  }
  const Divisor cosineStep(cosine), sineStep(sine);
  // The first byte not yet written.
  uint8_t* white = out->pixels.Data();
  for (int32_t y = 0; y < side; ++y) {
    runs->rowStart.push_back(uint32_t(runs->runs.size()));
    uint8_t* line = out->pixels.Data() + size_t(y) * outRow;
    const int64_t dy = y - half;
    const int64_t a0 = -half * cosine - dy * sine + 32768;
    const int64_t b0 = -half * sine + dy * cosine + 32768;
    Span span{0, side};
    span.Meet(a0, cosineStep, columnMin, columnMax);
    span.Meet(b0, sineStep, rowMin, rowMax);
    // Only what lies between the turned pixels is whitened (the rows'
    // padding with it), not the whole square first: the turn writes the
    // span's bytes and no others. One row's end and the next row's start
    // are one stretch of memory, whitened at once.
    if (span.begin >= span.end) continue;
    uint8_t* const first = line + size_t(span.begin) * size_t(bytesPerPixel);
    std::memset(white, 255, size_t(first - white));
    white = line + size_t(span.end) * size_t(bytesPerPixel);
    const int64_t a = a0 + span.begin * cosine, b = b0 + span.begin * sine;
    if (bytesPerPixel == 1)
      TurnRowOf<1>(rows, columns, line, span.begin, span.end, a, b, cosine, sine, runs->runs);
    else
      TurnRowOf<3>(rows, columns, line, span.begin, span.end, a, b, cosine, sine, runs->runs);
  }
  std::memset(white, 255, size_t(out->pixels.Data() + size_t(side) * outRow - white));
  runs->rowStart.push_back(uint32_t(runs->runs.size()));
  runs->FindBox();
  out->opaqueRuns = std::move(runs);
  return true;
}

// The byte offsets of a picture's stored rows and columns, each run
// backwards when flipped or mirrored; `rowSource` and `columnSource` give
// the source row and column of each (a scale), or null for themselves.
void PixelOffsets(int32_t width, int32_t height, size_t rowBytes, int32_t bytesPerPixel,
                  bool mirror, bool flip, const std::vector<int64_t>* rowSource,
                  const std::vector<int64_t>* columnSource, std::vector<ptrdiff_t>& rowAt,
                  std::vector<ptrdiff_t>& columnAt) {
  rowAt.resize(size_t(height));
  columnAt.resize(size_t(width));
  for (int32_t v = 0; v < height; ++v) {
    const int32_t stored = flip ? height - 1 - v : v;
    const int64_t source = rowSource ? (*rowSource)[size_t(stored)] : stored;
    rowAt[size_t(v)] = ptrdiff_t(source) * ptrdiff_t(rowBytes);
  }
  for (int32_t u = 0; u < width; ++u) {
    const int32_t column = mirror ? width - 1 - u : u;
    const int64_t source = columnSource ? (*columnSource)[size_t(column)] : column;
    columnAt[size_t(u)] = ptrdiff_t(source) * bytesPerPixel;
  }
}

}  // namespace

// 2 x isqrt((w^2 + h^2) / 4): an even side not larger than the diagonal.
int32_t Image::Diagonal(int32_t width, int32_t height) {
  const int64_t w = width, h = height;
  return int32_t(2 * IntegerSqrt((w * w + h * h) / 4));
}

// Nearest-neighbour resize by integer accumulators: source row i is emitted
// floor((i+1)H/h) - floor(iH/h) times, columns likewise. A size below zero
// counts as zero; an empty source gives an all-zero picture.
bool Image::Scale(int32_t width, int32_t height) {
  if (Empty()) return true;
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (Width() == width && Height() == height) return true;
  if (BitCount() != 8 && BitCount() != 24) return false;
  if (!PixelBuffer::WithinBounds(BitCount(), width, height)) return false;
  if (!Workable(*this)) return true;

  const int32_t bytesPerPixel = PixelBytes(*this);
  const int32_t oldWidth = Width();
  const int32_t oldHeight = Height();
  const int64_t sourceData = int64_t(oldWidth) * bytesPerPixel;  // S
  const int64_t outputData = int64_t(width) * bytesPerPixel;     // D
  const size_t sourceRowBytes = size_t(RowBytes());
  const size_t outputRow = size_t(PixelBuffer::RowBytesFor(BitCount(), width));
  const size_t outputBytes = outputRow * size_t(height);
  std::shared_ptr<uint8_t[]> output = NewPixels(outputBytes);  // padding stays 0
  if (!output) return false;

  if (oldWidth > 0 && oldHeight > 0 && width > 0 && height > 0) {
    // The source byte offset of every output pixel, the same for each row.
    std::vector<size_t> columns;
    columns.reserve(size_t(width));
    int64_t accumulator = 0;
    for (int32_t x = 0; x < oldWidth; ++x) {
      accumulator += outputData;
      while (accumulator >= sourceData) {
        columns.push_back(size_t(x) * size_t(bytesPerPixel));
        accumulator -= sourceData;
      }
    }

    // Output row j shows source row rowSource[j]; a row shown again is a
    // copy of the one before it (in the block the row belongs to).
    std::vector<int64_t> rowSource;
    NearestMap(oldHeight, height, rowSource);
    const uint8_t* source = pixels.Data();
    uint8_t* const out0 = output.get();
    auto rowsOf = [&](size_t first, size_t last) {
      for (size_t j = first; j < last; ++j) {
        uint8_t* out = out0 + j * outputRow;
        if (j > first && rowSource[j] == rowSource[j - 1]) {
          std::memcpy(out, out - outputRow, outputRow);
          continue;
        }
        const uint8_t* in = source + size_t(rowSource[j]) * sourceRowBytes;
        if (bytesPerPixel == 1) {
          for (size_t k = 0; k < columns.size(); ++k) out[k] = in[columns[k]];
        } else {
          for (size_t column : columns) {
            out[0] = in[column];
            out[1] = in[column + 1];
            out[2] = in[column + 2];
            out += 3;
          }
        }
      }
    };
    // A picture of a screen's size (a backdrop) is made on every core.
    const size_t rows = rowSource.size();
    constexpr size_t kRowsPerBlock = 64;
    if (outputBytes >= (size_t(1) << 20) && rows > kRowsPerBlock) {
      ParallelFor((rows + kRowsPerBlock - 1) / kRowsPerBlock, [&](size_t block) {
        rowsOf(block * kRowsPerBlock, std::min(rows, (block + 1) * kRowsPerBlock));
      });
    } else {
      rowsOf(0, rows);
    }
  }

  for (std::unique_ptr<Image>& rotation : rotations) rotation.reset();
  opaqueRuns.reset();
  // The colour table stays.
  pixels.Adopt(std::move(output), outputBytes);
  pixels.SetFormat(BitCount(), width, height);
  return true;
}

int64_t Image::RotationSide() const {
  return rotateInWidth ? int64_t(Width()) : int64_t(Diagonal(Width(), Height()));
}

// Turns the picture clockwise on the screen by `degrees` on a white (or
// index 255) square canvas; 8-bit pictures end up on the Omnipalette.
bool Image::Rotate(int32_t degrees) {
  if (!Workable(*this)) return true;
  int32_t angle = degrees % 360;
  if (angle < 0) angle += 360;

  const int32_t bitCount = BitCount();
  const int32_t bytesPerPixel = PixelBytes(*this);
  // A side past the bounds is refused before anything is made.
  if (!PixelBuffer::WithinBounds(bitCount, RotationSide(), RotationSide())) return false;
  const int32_t side = int32_t(RotationSide());

  // The picture, unchanged, in the middle of the canvas; what falls outside
  // the canvas is cut.
  auto canvas = std::make_unique<Image>();
  if (!canvas->Create(bitCount, side, side)) return false;
  const size_t canvasRow = size_t(canvas->RowBytes());
  std::memset(canvas->pixels.Data(), 255, canvas->pixels.Bytes());
  {
    const int32_t rowOffset = (side - Height()) / 2;
    const int32_t columnOffset = (side - Width()) / 2;
    const int32_t firstColumn = std::max(0, -columnOffset);
    const int32_t lastColumn = std::min(Width(), side - columnOffset);
    const size_t sourceRow = size_t(RowBytes());
    if (firstColumn < lastColumn) {
      const size_t runBytes = size_t(lastColumn - firstColumn) * bytesPerPixel;
      for (int32_t y = 0; y < Height(); ++y) {
        const int32_t canvasY = y + rowOffset;
        if (canvasY < 0 || canvasY >= side) continue;
        std::memcpy(canvas->pixels.Data() + size_t(canvasY) * canvasRow +
                        size_t(firstColumn + columnOffset) * bytesPerPixel,
                    pixels.Data() + size_t(y) * sourceRow + size_t(firstColumn) * bytesPerPixel,
                    runBytes);
      }
    }
  }

  // The result is built apart and takes the picture's place only when it
  // could be made.
  Image turned;
  if (!turned.Create(bitCount, side, side)) return false;
  std::memset(turned.pixels.Data(), 255, turned.pixels.Bytes());

  const TrigTables& trig = Trig();
  const int64_t s = trig.sine[angle];
  const int64_t c = trig.cosine[angle];
  const int64_t half = side / 2;
  const size_t row = size_t(turned.RowBytes());
  for (int32_t y = 0; y < side; ++y) {
    uint8_t* out = turned.pixels.Data() + size_t(y) * row;
    const int64_t dy = y - half;
    for (int32_t x = 0; x < side; ++x, out += bytesPerPixel) {
      const int64_t dx = x - half;
      const int64_t column = ((dx * c - dy * s + 32768) >> 16) + half;
      const int64_t canvasY = ((dx * s + dy * c + 32768) >> 16) + half;
      if (column < 0 || column >= side || canvasY < 0 || canvasY >= side) continue;
      std::memcpy(
          out, canvas->pixels.Data() + size_t(canvasY) * canvasRow + size_t(column) * bytesPerPixel,
          size_t(bytesPerPixel));
    }
  }

  // The sprite fields stay (but the hot spot); what belonged to the old
  // pixels goes.
  pixels = std::move(turned.pixels);
  opaqueRuns.reset();
  for (std::unique_ptr<Image>& rotation : rotations) rotation.reset();
  reserved = 0;
  if (bitCount == 8) {
    std::memcpy(pixels.Colours(), OmnipaletteTable(), kOmnipaletteBytes);
  }
  return true;
}

// The copy, mirror, flip and turn of TurnedCopy in one pass: the canvas that
// Rotate lays the picture on is never made; an output pixel whose canvas
// point lies on the picture takes that picture pixel (mirrored and flipped on
// the way), every other one stays white. The opaque runs are noted as the
// rows are written.
std::unique_ptr<Image> Image::TurnedCopy(const Image& source, bool mirror, bool flip,
                                         int32_t degrees) {
  const int32_t width = source.Width();
  const int32_t height = source.Height();
  const int32_t bitCount = source.BitCount();
  const int32_t side =
      Workable(source) ? (source.rotateInWidth ? width : Diagonal(width, height)) : 0;
  // The steps one by one: for pictures without pixels, and for a canvas
  // beyond the bounds, which Rotate refuses (the copy stays unturned).
  auto stepByStep = [&] {
    auto shown = std::make_unique<Image>();
    // A copy without memory has no pixels; one Rotate refuses stays unturned.
    (void)source.CopyTo(shown.get(), true);
    if (mirror) shown->MirrorHorizontal();
    if (flip) shown->FlipVertical();
    (void)shown->Rotate(degrees);
    return shown;
  };
  if (width <= 0 || height <= 0 || side <= 0 || !PixelBuffer::WithinBounds(bitCount, side, side))
    return stepByStep();
  // Kept per thread: a turn in the frame loop allocates only its picture.
  thread_local std::vector<ptrdiff_t> rowAt, columnAt;
  PixelOffsets(width, height, size_t(source.RowBytes()), PixelBytes(source), mirror, flip, nullptr,
               nullptr, rowAt, columnAt);
  auto out = std::make_unique<Image>();
  if (TurnMapped(*out, source, source.pixels.Data(), rowAt, columnAt, width, height, bitCount, side,
                 degrees))
    return out;
  return stepByStep();
}

// Scale and TurnedCopy in one pass into `out`, through the scale's row and
// column maps: the scaled picture itself is never made.
bool Image::ScaledTurnInto(Image& out, const Image& source, int32_t width, int32_t height,
                           bool mirror, bool flip, int32_t degrees) {
  if (&out == &source) return false;
  const int32_t bitCount = source.BitCount();
  const bool scalable = Workable(source) && source.Width() > 0 && source.Height() > 0 &&
                        width > 0 && height > 0 &&
                        PixelBuffer::WithinBounds(bitCount, width, height);
  const int32_t side = scalable ? (source.rotateInWidth ? width : Diagonal(width, height)) : 0;
  if (side <= 0 || !PixelBuffer::WithinBounds(bitCount, side, side)) return false;
  thread_local std::vector<int64_t> rowSource, columnSource;
  thread_local std::vector<ptrdiff_t> rowAt, columnAt;
  NearestMap(source.Height(), height, rowSource);
  NearestMap(source.Width(), width, columnSource);
  PixelOffsets(width, height, size_t(source.RowBytes()), PixelBytes(source), mirror, flip,
               &rowSource, &columnSource, rowAt, columnAt);
  return TurnMapped(out, source, source.pixels.Data(), rowAt, columnAt, width, height, bitCount,
                    side, degrees);
}

std::unique_ptr<Image> Image::ScaledTurnedCopy(const Image& source, int32_t width, int32_t height,
                                               bool mirror, bool flip, int32_t degrees) {
  auto out = std::make_unique<Image>();
  if (ScaledTurnInto(*out, source, width, height, mirror, flip, degrees)) return out;
  // Whatever Scale and TurnedCopy make of the rest, step by step.
  // Refused steps leave the picture as they found it, as they do one by one.
  Image scaled;
  (void)source.CopyTo(&scaled, true);
  (void)scaled.Scale(width, height);
  return TurnedCopy(scaled, mirror, flip, degrees);
}

// Slot k holds a full copy turned by k x 22 degrees; the copies have no slots
// of their own.
bool Image::MakeRotations() {
  for (int k = 0; k < 16; ++k) {
    auto copy = std::make_unique<Image>();
    if (!CopyTo(copy.get(), true) || !copy->Rotate(k * 22)) {
      for (std::unique_ptr<Image>& rotation : rotations) rotation.reset();
      return false;
    }
    rotations[size_t(k)] = std::move(copy);
  }
  return true;
}

// Swaps pixel x and width - 1 - x in every stored row.
void Image::MirrorHorizontal() {
  if (!Workable(*this)) return;
  opaqueRuns.reset();
  const int32_t bytesPerPixel = PixelBytes(*this);
  const int32_t width = Width();
  for (int32_t y = 0; y < Height(); ++y) {
    uint8_t* line = pixels.Row(y);
    for (int32_t x = 0; x < width / 2; ++x) {
      std::swap_ranges(line + size_t(x) * bytesPerPixel, line + size_t(x + 1) * bytesPerPixel,
                       line + size_t(width - 1 - x) * bytesPerPixel);
    }
  }
}

// Swaps stored row y and height - 1 - y, whole rows.
void Image::FlipVertical() {
  if (!Workable(*this)) return;
  opaqueRuns.reset();
  const int32_t height = Height();
  const size_t row = size_t(RowBytes());
  for (int32_t y = 0; y < height / 2; ++y) {
    uint8_t* low = pixels.Row(y);
    uint8_t* high = pixels.Row(height - 1 - y);
    std::swap_ranges(low, low + row, high);
  }
}

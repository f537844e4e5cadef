// The Omnipalette, its platform palette, nearest-colour searches and the
// error-diffusion remapping of 24-bit pictures onto it.
#include "engine/imaging/omnipalette.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>

#include "engine/imaging/image.h"

namespace {

struct Rgb {
  uint8_t red, green, blue;
};

// The 256 colours, red, green, blue. Entries 0-8 and 246-255 are the colours a
// 256-colour Windows display reserves; 9 is close to its tenth, not equal.
constexpr Rgb kOmnipaletteColours[256] = {
    {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},    // 0-3
    {0, 0, 128},     {128, 0, 128},   {0, 128, 128},   {192, 192, 192},  // 4-7
    {192, 220, 192}, {164, 200, 240}, {16, 16, 16},    {24, 24, 24},     // 8-11
    {32, 32, 32},    {40, 40, 40},    {56, 56, 56},    {64, 64, 64},     // 12-15
    {72, 72, 72},    {80, 80, 80},    {96, 96, 96},    {104, 104, 104},  // 16-19
    {112, 112, 112}, {152, 152, 152}, {160, 160, 160}, {176, 176, 176},  // 20-23
    {184, 184, 184}, {200, 200, 200}, {216, 216, 216}, {224, 224, 224},  // 24-27
    {232, 232, 232}, {240, 240, 240}, {192, 0, 0},     {24, 8, 8},       // 28-31
    {40, 8, 8},      {64, 12, 12},    {80, 16, 16},    {104, 24, 24},    // 32-35
    {128, 24, 24},   {152, 28, 28},   {160, 32, 32},   {184, 36, 36},    // 36-39
    {200, 40, 40},   {224, 44, 44},   {240, 48, 48},   {255, 64, 64},    // 40-43
    {255, 80, 80},   {255, 96, 96},   {255, 112, 112}, {255, 128, 128},  // 44-47
    {255, 152, 152}, {255, 160, 160}, {255, 176, 176}, {255, 192, 192},  // 48-51
    {255, 208, 208}, {255, 224, 224}, {255, 240, 240}, {0, 192, 0},      // 52-55
    {8, 24, 8},      {8, 40, 8},      {12, 64, 12},    {16, 80, 16},     // 56-59
    {24, 104, 24},   {24, 128, 24},   {28, 152, 28},   {32, 160, 32},    // 60-63
    {36, 184, 36},   {40, 200, 40},   {44, 224, 44},   {48, 240, 48},    // 64-67
    {64, 255, 64},   {80, 255, 80},   {96, 255, 96},   {112, 255, 112},  // 68-71
    {128, 255, 128}, {152, 255, 152}, {160, 255, 160}, {176, 255, 176},  // 72-75
    {192, 255, 192}, {208, 255, 208}, {224, 255, 224}, {240, 255, 240},  // 76-79
    {0, 0, 192},     {8, 8, 24},      {8, 8, 40},      {12, 12, 64},     // 80-83
    {16, 16, 80},    {24, 24, 104},   {24, 24, 128},   {28, 28, 152},    // 84-87
    {32, 32, 160},   {36, 36, 184},   {40, 40, 200},   {44, 44, 224},    // 88-91
    {48, 48, 240},   {64, 64, 255},   {80, 80, 255},   {96, 96, 255},    // 92-95
    {112, 112, 255}, {128, 128, 255}, {152, 152, 255}, {160, 160, 255},  // 96-99
    {176, 176, 255}, {192, 192, 255}, {208, 208, 255}, {224, 224, 255},  // 100-103
    {240, 240, 255}, {8, 24, 24},     {224, 255, 255}, {192, 192, 0},    // 104-107
    {40, 40, 8},     {64, 64, 12},    {80, 80, 16},    {104, 104, 24},   // 108-111
    {128, 128, 24},  {152, 152, 28},  {160, 160, 32},  {184, 184, 36},   // 112-115
    {200, 200, 40},  {224, 224, 44},  {240, 240, 48},  {255, 255, 64},   // 116-119
    {255, 255, 80},  {255, 255, 96},  {255, 255, 112}, {255, 255, 152},  // 120-123
    {255, 255, 160}, {255, 255, 176}, {255, 255, 192}, {255, 255, 208},  // 124-127
    {255, 255, 240}, {192, 0, 192},   {24, 8, 24},     {40, 8, 40},      // 128-131
    {64, 12, 64},    {80, 16, 80},    {104, 24, 104},  {128, 24, 128},   // 132-135
    {152, 28, 152},  {160, 32, 160},  {184, 36, 184},  {200, 40, 200},   // 136-139
    {224, 44, 224},  {240, 48, 240},  {255, 64, 255},  {255, 80, 255},   // 140-143
    {255, 96, 255},  {255, 112, 255}, {255, 128, 255}, {255, 160, 255},  // 144-147
    {255, 176, 255}, {255, 192, 255}, {255, 224, 255}, {255, 240, 255},  // 148-151
    {0, 192, 192},   {8, 40, 40},     {12, 64, 64},    {16, 80, 80},     // 152-155
    {24, 104, 104},  {24, 128, 128},  {28, 152, 152},  {32, 160, 160},   // 156-159
    {36, 184, 184},  {40, 200, 200},  {44, 224, 224},  {48, 240, 240},   // 160-163
    {64, 255, 255},  {80, 255, 255},  {96, 255, 255},  {112, 255, 255},  // 164-167
    {128, 255, 255}, {152, 255, 255}, {160, 255, 255}, {176, 255, 255},  // 168-171
    {192, 255, 255}, {240, 255, 255}, {8, 16, 24},     {8, 24, 40},      // 172-175
    {12, 32, 64},    {16, 40, 80},    {24, 56, 104},   {24, 64, 128},    // 176-179
    {28, 72, 152},   {32, 80, 160},   {36, 96, 184},   {40, 104, 200},   // 180-183
    {44, 112, 224},  {48, 128, 240},  {255, 152, 255}, {64, 136, 248},   // 184-187
    {80, 152, 243},  {96, 152, 244},  {255, 208, 255}, {112, 160, 248},  // 188-191
    {128, 176, 248}, {152, 184, 247}, {160, 190, 248}, {176, 200, 249},  // 192-195
    {208, 255, 255}, {192, 216, 255}, {208, 224, 255}, {224, 232, 255},  // 196-199
    {16, 24, 40},    {24, 36, 64},    {32, 48, 80},    {40, 64, 104},    // 200-203
    {48, 72, 128},   {56, 84, 152},   {64, 96, 160},   {72, 108, 184},   // 204-207
    {80, 128, 200},  {92, 132, 217},  {104, 152, 224}, {116, 156, 223},  // 208-211
    {128, 168, 227}, {152, 184, 232}, {152, 192, 233}, {164, 204, 240},  // 212-215
    {176, 216, 239}, {188, 228, 248}, {200, 240, 248}, {212, 248, 248},  // 216-219
    {224, 244, 255}, {240, 248, 255}, {128, 80, 80},   {136, 96, 96},    // 220-223
    {152, 104, 104}, {152, 112, 112}, {160, 128, 128}, {176, 136, 136},  // 224-227
    {190, 152, 152}, {200, 152, 152}, {216, 160, 160}, {224, 176, 176},  // 228-231
    {232, 184, 184}, {80, 128, 80},   {96, 136, 96},   {104, 152, 104},  // 232-235
    {112, 152, 112}, {128, 160, 128}, {136, 176, 136}, {152, 190, 152},  // 236-239
    {152, 200, 152}, {160, 216, 160}, {255, 255, 128}, {176, 224, 176},  // 240-243
    {184, 232, 184}, {240, 128, 0},   {255, 251, 240}, {160, 160, 164},  // 244-247
    {128, 128, 128}, {255, 0, 0},     {0, 255, 0},     {255, 255, 0},    // 248-251
    {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255},  // 252-255
};

// The colours as a BMP colour table: blue, green, red, 0 per entry. Made by
// the compiler, so it is there from the start and never changes.
constexpr std::array<uint8_t, kOmnipaletteBytes> MakeOmnipaletteTable() {
  std::array<uint8_t, kOmnipaletteBytes> table{};
  for (size_t i = 0; i < 256; ++i) {
    table[i * 4 + 0] = kOmnipaletteColours[i].blue;
    table[i * 4 + 1] = kOmnipaletteColours[i].green;
    table[i * 4 + 2] = kOmnipaletteColours[i].red;
    table[i * 4 + 3] = 0;
  }
  return table;
}
constexpr std::array<uint8_t, kOmnipaletteBytes> kOmnipaletteTable = MakeOmnipaletteTable();

// Colour of the transparent index while dithering keyed pictures: with white
// there, near-white pixels would dither onto 255 and turn transparent; only
// the key pass may set 255 for light colours.
constexpr uint8_t kKeyedStandInBlue = 18;
constexpr uint8_t kKeyedStandInGreen = 52;
constexpr uint8_t kKeyedStandInRed = 86;

// Sets entry 255 of an 8-bit picture's colour table.
void SetEntry255(Image& image, uint8_t blue, uint8_t green, uint8_t red) {
  uint8_t* entry = image.pixels.Colours() + 255 * 4;
  entry[0] = blue;
  entry[1] = green;
  entry[2] = red;
}

// The 8-bit picture of the same size as `source` on the Omnipalette that the
// remapping dithers into; null without memory for it, and the picture then
// stays as it is.
std::unique_ptr<Image> MakeRemapTarget(const Image& source) {
  auto target = std::make_unique<Image>();
  if (!target->Create(8, source.Width(), source.Height())) return nullptr;
  std::memcpy(target->pixels.Colours(), OmnipaletteTable(), kOmnipaletteBytes);
  return target;
}

// Whether an image holds a colour table of all 256 entries.
bool HasFullColourTable(const Image& image) {
  return image.pixels.Colours() && image.pixels.ColourTable().size() >= size_t(kOmnipaletteBytes);
}

// Whether `source` (24 bits) and `dest` (8 bits) can be dithered one into the
// other: same size, pixel buffers as large as their rows say.
bool DitherPairValid(const Image& source, const Image& dest) {
  if (source.Empty() || dest.Empty() || source.BitCount() != 24 || dest.BitCount() != 8 ||
      !HasFullColourTable(dest))
    return false;
  if (source.Width() != dest.Width() || source.Height() != dest.Height()) return false;
  if (source.Width() < 0 || source.Height() < 0) return false;
  return source.pixels.HasStorage() && dest.pixels.HasStorage() &&
         source.pixels.Bytes() >= size_t(source.ImageBytes()) &&
         dest.pixels.Bytes() >= size_t(dest.ImageBytes());
}

}  // namespace

const uint8_t* OmnipaletteTable() { return kOmnipaletteTable.data(); }

std::unique_ptr<ScreenPalette> CreateOmnipaletteGdiPalette(int32_t surfaceBits) {
  if (surfaceBits > 8) return nullptr;
  const uint8_t* table = OmnipaletteTable();
  auto palette = std::make_unique<ScreenPalette>();
  for (int i = 0; i < 256; ++i) {
    PaletteEntry& entry = palette->entries[size_t(i)];
    entry.red = table[i * 4 + 2];
    entry.green = table[i * 4 + 1];
    entry.blue = table[i * 4 + 0];
    entry.flags = kPaletteNoCollapse;
  }
  return palette;
}

// Entry 255 is never chosen; ties go to the lowest index.
int Image::NearestColour(uint32_t colour) const {
  const uint8_t* colours = pixels.Colours();
  if (!colours) return 0;
  const int red = int(colour & 0xFF);
  const int green = int((colour >> 8) & 0xFF);
  const int blue = int((colour >> 16) & 0xFF);
  const int entries = int(std::min<size_t>(255, pixels.ColourTable().size() / 4));
  int best = 195075;
  int result = 0;
  for (int i = 0; i < entries; ++i) {
    const uint8_t* entry = colours + i * 4;
    const int db = entry[0] - blue, dg = entry[1] - green, dr = entry[2] - red;
    const int distance = dr * dr + dg * dg + db * db;
    if (distance < best) {
      best = distance;
      result = i;
    }
  }
  return result;
}

void ColourMatcher::Prepare(const Image& dest) {
  cache.assign(kCacheCells, kEmptyCell);
  for (int e = -255; e <= 255; ++e) {
    const int s1 = (e + 8) / 16;
    const int r1 = e - s1;
    const int s3 = (2 * r1 + 5) / 10;
    const int r2 = r1 - s3;
    const int s5 = (5 * r2 + 6) / 12;
    share1[e + 255] = int8_t(s1);
    share3[e + 255] = int8_t(s3);
    share5[e + 255] = int8_t(s5);
    share7[e + 255] = int8_t(r2 - s5);
  }
  std::memset(palette, 0, sizeof palette);
  if (HasFullColourTable(dest)) {
    for (int i = 0; i < 256; ++i) {
      palette[i][0] = dest.pixels.Colours()[i * 4 + 0];
      palette[i][1] = dest.pixels.Colours()[i * 4 + 1];
      palette[i][2] = dest.pixels.Colours()[i * 4 + 2];
    }
  }
  for (int i = 0; i < 256; ++i) {
    planeBlue[i] = palette[i][0];
    planeGreen[i] = palette[i][1];
    planeRed[i] = palette[i][2];
  }
}

void ColourMatcher::Finish() {
  cache.clear();
  cache.shrink_to_fit();
}

// Smallest distance wins, and among equals the highest index: both at once
// as the smallest of distance x 256 + (255 - index).
int ColourMatcher::Search(int red, int green, int blue) const {
  int32_t bestKey = INT32_MAX;
  for (int i = 0; i < 256; ++i) {
    const int32_t db = planeBlue[i] - blue, dg = planeGreen[i] - green, dr = planeRed[i] - red;
    const int32_t key = (dr * dr + dg * dg + db * db) * 256 + (255 - i);
    bestKey = std::min(bestKey, key);
  }
  return 255 - (bestKey & 255);
}

int ColourMatcher::Match(int red, int green, int blue) {
  red = std::clamp(red, 0, 255);
  green = std::clamp(green, 0, 255);
  blue = std::clamp(blue, 0, 255);
  const int cell = (red / 8) * 1024 + (green / 8) * 32 + (blue / 8);
  const bool cached = cell >= 0 && size_t(cell) < cache.size();
  if (cached && cache[cell] != kEmptyCell) return cache[cell];
  const int result = Search(red, green, blue);
  if (cached) cache[cell] = uint16_t(result);
  return result;
}

// Floyd-Steinberg over the stored rows, bottom row first. Each error row has
// three slots (blue, green, red) per pixel plus one pixel's worth before the
// first and after the last. For pixel x the next row's slot x gets
// share1 of pixel x - 1 assigned (pixel 0's slot starts at zero instead),
// then share5 of x and share3 of x + 1 added. The sums are kept in registers
// and each slot is stored once it is complete, so that the row never reads
// back what it has just written.
void ColourMatcher::Dither(const Image& source, Image& dest) {
  if (!DitherPairValid(source, dest)) return;
  Prepare(dest);
  const int32_t width = source.Width();
  const int32_t height = source.Height();
  const size_t sourceRow = size_t(source.RowBytes());
  const size_t destRow = size_t(dest.RowBytes());
  const size_t slots = (size_t(width) + 2) * 3;
  std::vector<int16_t> rowA(slots, 0), rowB(slots, 0);
  int16_t* current = rowA.data();
  int16_t* next = rowB.data();
  uint16_t* cells = cache.data();  // Match's cache, looked up in place
  const int8_t* s1 = share1 + 255;
  const int8_t* s3 = share3 + 255;
  const int8_t* s5 = share5 + 255;
  const int8_t* s7 = share7 + 255;
  // The slot before the first pixel only collects; it is never read back.
  int16_t before[3] = {0, 0, 0};

  for (int32_t y = 0; y < height && width > 0; ++y) {
    const uint8_t* in = source.pixels.Data() + size_t(y) * sourceRow;
    uint8_t* out = dest.pixels.Data() + size_t(y) * destRow;
    // Last row's next becomes current; every slot of next is rewritten.
    std::swap(current, next);
    int carry[3] = {0, 0, 0};
    int open[3] = {before[0], before[1], before[2]};  // slot x - 1 so far
    int started[3] = {0, 0, 0};                       // slot x so far
    const int16_t* cur = current + 3;
    int16_t* done = next;  // slot x - 1
    for (int32_t x = 0; x < width; ++x, in += 3, cur += 3, done += 3) {
      int value[3];
      for (int k = 0; k < 3; ++k) value[k] = std::clamp(in[k] + carry[k] + cur[k], 0, 255);
      const int blue = value[0], green = value[1], red = value[2];
      uint16_t& cell = cells[(red >> 3) * 1024 + (green >> 3) * 32 + (blue >> 3)];
      if (cell == kEmptyCell) cell = uint16_t(Search(red, green, blue));
      const int index = cell;
      out[x] = uint8_t(index);
      const uint8_t* entry = palette[index];
      for (int k = 0; k < 3; ++k) {
        const int error = value[k] - entry[k];
        carry[k] = s7[error];
        done[k] = int16_t(open[k] + s3[error]);
        open[k] = started[k] + s5[error];
        // Assigned, not added: pixel x + 1's slot starts afresh.
        started[k] = s1[error];
      }
    }
    for (int k = 0; k < 3; ++k) {
      before[k] = next[k];
      done[k] = int16_t(open[k]);         // the last pixel's slot
      done[3 + k] = int16_t(started[k]);  // the slot after the last
    }
  }
  Finish();
}

// The picture becomes a fresh 8-bit one: no name, no links, keys 0.
void Image::RemapToOmnipalette() {
  if (Empty() || BitCount() != 24) return;
  std::unique_ptr<Image> target = MakeRemapTarget(*this);
  if (!target) return;
  ColourMatcher matcher;
  matcher.Dither(*this, *target);
  // The dithered pixels and their table take the place of these; what
  // belonged to the old pixels goes with them.
  pixels = std::move(target->pixels);
  opaqueRuns.reset();
  for (std::unique_ptr<Image>& rotation : rotations) rotation.reset();
  ClearSpriteFields(this);
}

// White pixels, and with a tolerance of at least 1 the key-coloured ones,
// become the transparent index 255; the frame keeps its place and key.
void Image::RemapToOmnipaletteKeyed() {
  if (Empty() || BitCount() != 24) return;
  std::unique_ptr<Image> target = MakeRemapTarget(*this);
  if (!target) return;
  SetEntry255(*target, kKeyedStandInBlue, kKeyedStandInGreen, kKeyedStandInRed);
  ColourMatcher matcher;
  matcher.Dither(*this, *target);
  SetEntry255(*target, 255, 255, 255);

  if (DitherPairValid(*this, *target)) {
    const bool keyed = keyTolerance >= 1;
    const int64_t tolerance = keyTolerance;
    auto low = [&](int32_t k) { return std::max<int64_t>(k - tolerance, 0); };
    auto high = [&](int32_t k) { return std::min<int64_t>(k + tolerance, 255); };
    const int64_t lowBlue = low(keyBlue), highBlue = high(keyBlue);
    const int64_t lowGreen = low(keyGreen), highGreen = high(keyGreen);
    const int64_t lowRed = low(keyRed), highRed = high(keyRed);
    const size_t sourceRow = size_t(RowBytes());
    const size_t destRow = size_t(target->RowBytes());
    const int32_t width = Width(), height = Height();
    for (int32_t y = 0; y < height; ++y) {
      const uint8_t* in = pixels.Data() + size_t(y) * sourceRow;
      uint8_t* out = target->pixels.Data() + size_t(y) * destRow;
      for (int32_t x = 0; x < width; ++x, in += 3) {
        const int blue = in[0], green = in[1], red = in[2];
        const bool white = blue == 255 && green == 255 && red == 255;
        const bool key = keyed && blue >= lowBlue && blue <= highBlue && green >= lowGreen &&
                         green <= highGreen && red >= lowRed && red <= highRed;
        if (white || key) out[x] = 255;
      }
    }
  }

  // The sprite fields stay, but the name and the hot spot; what belonged to
  // the old pixels goes with them.
  pixels = std::move(target->pixels);
  opaqueRuns.reset();
  for (std::unique_ptr<Image>& rotation : rotations) rotation.reset();
  name.reset();
  reserved = 0;
}

#pragma once
// The Omnipalette: the one fixed 256-colour master palette that every picture
// shares on a 256-colour display, the platform palette made from it, and the
// error-diffusion converter that maps 24-bit pictures onto it. Index 255 is
// white, which 8-bit pictures treat as transparent.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class Image;

inline constexpr int kOmnipaletteBytes = 1024;
// The 1024-byte table, 4 bytes per entry in the order blue, green, red, 0 (the
// layout of a BMP colour table). It is a constant: the same for the whole
// life of the process.
const uint8_t* OmnipaletteTable();

// The flag of a palette entry that the screen must not merge with another.
inline constexpr uint8_t kPaletteNoCollapse = 4;

// One colour of a platform palette.
struct PaletteEntry {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  uint8_t flags = 0;
};

// The platform palette: a plain table of 256 colours that a front-end
// realises on the screen.
struct ScreenPalette {
  uint16_t version = 0x300;
  uint16_t entryCount = 256;
  std::array<PaletteEntry, 256> entries{};
};

// A new palette of the 256 Omnipalette colours, each flagged
// kPaletteNoCollapse; null when the working depth `surfaceBits` is above 8.
std::unique_ptr<ScreenPalette> CreateOmnipaletteGdiPalette(int32_t surfaceBits);

// Working object of one remapping: the destination's colours, a cache of
// answers per 15-bit colour, and the four error shares.
class ColourMatcher {
 public:
  // Dithers the 24-bit `source` into the 8-bit `dest` of the same size using
  // dest's colour table; pictures of other depths or sizes are left alone.
  void Dither(const Image& source, Image& dest);

  // The set-up Dither starts with: an empty cache, the share tables and a copy
  // of dest's colour table. Lets Match be used on its own.
  void Prepare(const Image& dest);
  // Frees the cache (the end of a remapping).
  void Finish();

  // Index of the palette entry nearest to the colour (components 0..255,
  // others are clamped); ties go to the highest index. The first colour asked
  // for in a 5-5-5 cell answers for the cell until the next Prepare.
  int Match(int red, int green, int blue);

  // The parts (about 1/16, 3/16, 5/16, 7/16) of an error e in -255..255;
  // they always add up to e.
  int Share1(int e) const { return share1[e + 255]; }
  int Share3(int e) const { return share3[e + 255]; }
  int Share5(int e) const { return share5[e + 255]; }
  int Share7(int e) const { return share7[e + 255]; }

  static constexpr uint16_t kEmptyCell = 0x8000;
  static constexpr int kCacheCells = 32768;

  // Entries blue, green, red.
  uint8_t palette[256][3] = {};
  std::vector<uint16_t> cache;
  int8_t share1[511] = {};
  int8_t share3[511] = {};
  int8_t share5[511] = {};
  int8_t share7[511] = {};

 private:
  // The full search behind a cache miss.
  int Search(int red, int green, int blue) const;
  // The palette again, one plane per component, for a vectorisable search.
  int32_t planeBlue[256] = {};
  int32_t planeGreen[256] = {};
  int32_t planeRed[256] = {};
};

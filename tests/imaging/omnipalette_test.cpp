/*
 * Checks the fixed 256-colour Omnipalette and the ways pictures are brought onto it. A
 * ColourMatcher is prepared from an 8-bit target's table, then finds entries through a cache of
 * coarse colour cells; Dither uses such matches and spreads the rounding error to neighbouring
 * pixels. The two remap calls turn a 24-bit Image into an indexed one in place, the keyed one also
 * sending chosen colours to index 255. Ties, channel order and cache state all affect the result,
 * so the tests pin down each of them.
 */
#include "engine/imaging/omnipalette.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/imaging/image.h"

namespace {

// The members follow the byte order of pixels and table entries, so {40, 90, 200} is blue 40,
// green 90, red 200. Match takes its arguments the other way round, red first.
struct Bgr {
  uint8_t blue, green, red;
};

// A 24-bit picture filled with one colour.
void MakeFlat(Image& image, int32_t width, int32_t height, Bgr colour) {
  EXPECT_TRUE(image.Create(24, width, height));
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      uint8_t* p = image.PixelAt(x, y);
      p[0] = colour.blue;
      p[1] = colour.green;
      p[2] = colour.red;
    }
}

// An 8-bit picture whose colour table is the Omnipalette.
void MakeOnOmnipalette(Image& image, int32_t width, int32_t height) {
  // Create must come first, because it sizes the table that is then overwritten. The pixels stay
  // at index 0.
  EXPECT_TRUE(image.Create(8, width, height));
  std::memcpy(image.pixels.Colours(), OmnipaletteTable(), kOmnipaletteBytes);
}

// Sets entry i of an 8-bit picture's table (blue, green, red order inside).
void SetEntry(Image& image, int i, Bgr colour) {
  // The fourth byte of the entry is left as it was.
  image.pixels.Colours()[i * 4 + 0] = colour.blue;
  image.pixels.Colours()[i * 4 + 1] = colour.green;
  image.pixels.Colours()[i * 4 + 2] = colour.red;
}

// The cases are written red, green, blue, but the table stores blue first: entry 9, listed as 164,
// 200, 240, lies in memory as 240, 200, 164, 0.
TEST(OmnipaletteTest, TableHoldsTheFixedColoursInBlueGreenRedOrder) {
  struct Case {
    int index;
    uint8_t red, green, blue;
  } cases[] = {
      {0, 0, 0, 0},         {7, 192, 192, 192},   {9, 164, 200, 240},   {30, 192, 0, 0},
      {105, 8, 24, 24},     {128, 255, 255, 240}, {187, 64, 136, 248},  {195, 176, 200, 249},
      {242, 255, 255, 128}, {245, 240, 128, 0},   {246, 255, 251, 240}, {247, 160, 160, 164},
      {249, 255, 0, 0},     {252, 0, 0, 255},     {255, 255, 255, 255},
  };
  const uint8_t* table = OmnipaletteTable();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(table[c.index * 4 + 0], c.blue);
    EXPECT_EQ(table[c.index * 4 + 1], c.green);
    EXPECT_EQ(table[c.index * 4 + 2], c.red);
  }
  for (int i = 0; i < 256; ++i) EXPECT_EQ(table[i * 4 + 3], 0) << i;
}

TEST(OmnipaletteTest, PlatformPaletteAtEightBitsHoldsEveryEntryInOrder) {
  std::unique_ptr<ScreenPalette> palette = CreateOmnipaletteGdiPalette(8);
  ASSERT_NE(palette, nullptr);
  EXPECT_EQ(palette->version, 0x300);
  EXPECT_EQ(palette->entryCount, 256);
  const uint8_t* table = OmnipaletteTable();
  // Palette entries name their channels while the table is addressed by offset, so red must come
  // from offset 2 and blue from offset 0; a swap would show on any entry whose red and blue
  // differ.
  for (int i = 0; i < 256; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(palette->entries[i].red, table[i * 4 + 2]);
    EXPECT_EQ(palette->entries[i].green, table[i * 4 + 1]);
    EXPECT_EQ(palette->entries[i].blue, table[i * 4 + 0]);
    EXPECT_EQ(palette->entries[i].flags, kPaletteNoCollapse);
  }
}

// Only a working depth of 8 bits or fewer has a platform palette.
TEST(OmnipaletteTest, PlatformPaletteAboveEightBitsIsNull) {
  // Depth 9 tests the first value past the limit, and the loop below tests 8 itself along with
  // smaller depths.
  for (int32_t bits : {9, 16, 24, 32}) {
    SCOPED_TRACE(bits);
    EXPECT_EQ(CreateOmnipaletteGdiPalette(bits), nullptr);
  }
  for (int32_t bits : {1, 4, 8}) {
    SCOPED_TRACE(bits);
    EXPECT_NE(CreateOmnipaletteGdiPalette(bits), nullptr);
  }
}

// The shares are whole numbers, and the part for 7/16 takes what the other three leave: 255 - 16 -
// 48 - 80 = 111. Negative errors are not mirrored: 16 splits into 1, 3, 5, 7 but -16 into 0, -2,
// -5, -9.
TEST(ColourMatcherTest, ErrorSharesSplitEveryErrorExactly) {
  Image dest;
  MakeOnOmnipalette(dest, 1, 1);
  ColourMatcher matcher;
  matcher.Prepare(dest);
  struct Case {
    int e, s1, s3, s5, s7;
  } cases[] = {
      {255, 16, 48, 80, 111}, {-255, -15, -47, -79, -114},
      {16, 1, 3, 5, 7},       {-16, 0, -2, -5, -9},  // truncation toward zero, not floor
      {0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.e);
    EXPECT_EQ(matcher.Share1(c.e), c.s1);
    EXPECT_EQ(matcher.Share3(c.e), c.s3);
    EXPECT_EQ(matcher.Share5(c.e), c.s5);
    EXPECT_EQ(matcher.Share7(c.e), c.s7);
  }
  // A unit lost or gained in any split would build up over a picture and shift its brightness, so
  // the sum is checked for the full range of a channel difference.
  for (int e = -255; e <= 255; ++e) {
    EXPECT_EQ(matcher.Share1(e) + matcher.Share3(e) + matcher.Share5(e) + matcher.Share7(e), e);
  }
}

TEST(ColourMatcherTest, MatchFindsNearestAndTiesGoToTheHighestIndex) {
  Image dest;
  MakeOnOmnipalette(dest, 1, 1);
  ColourMatcher matcher;
  matcher.Prepare(dest);
  EXPECT_EQ(matcher.Match(255, 255, 255), 255);
  EXPECT_EQ(matcher.Match(0, 0, 0), 0);
  EXPECT_EQ(matcher.Match(255, 0, 0), 249);
  EXPECT_EQ(matcher.Match(0, 0, 255), 252);

  // Two entries at the same distance from the asked colour, the rest far.
  for (int i = 0; i < 256; ++i) SetEntry(dest, i, {255, 0, 255});
  // Both greys differ from 20 by 10 in every channel, a squared distance of 300, while the filler
  // is over 100000 away. The higher index, 200, must win.
  SetEntry(dest, 3, {10, 10, 10});
  SetEntry(dest, 200, {30, 30, 30});
  // Answers already cached belong to the old entries, so a changed table needs a new Prepare.
  matcher.Prepare(dest);
  EXPECT_EQ(matcher.Match(20, 20, 20), 200);
}

// A cell covers eight values per channel, and its first lookup is stored for all later ones.
// Results therefore depend on the order of the calls, and dithering inherits that.
TEST(ColourMatcherTest, FirstColourOfACellAnswersForTheWholeCell) {
  Image dest;
  MakeOnOmnipalette(dest, 1, 1);
  ColourMatcher matcher;
  matcher.Prepare(dest);
  // 24..31 grey share one cell: 24 is entry 11, while 31 on its own is 12.
  EXPECT_EQ(matcher.Match(24, 24, 24), 11);
  EXPECT_EQ(matcher.Match(31, 31, 31), 11);
  // 24 / 8 and 31 / 8 are both 3, so both greys land in cell 3 * 1024 + 3 * 32 + 3 = 3171.
  EXPECT_EQ(matcher.cache[3 * 1024 + 3 * 32 + 3], 11);

  // Red picks the cell's high bits, blue the low ones.
  const int answer = matcher.Match(200, 8, 96);
  // 200, 8 and 96 divided by 8 give 25, 1 and 12, which is cell 25644. The cell with red and blue
  // exchanged, 12345, must still be empty.
  EXPECT_EQ(matcher.cache[25 * 1024 + 1 * 32 + 12], answer);
  EXPECT_EQ(matcher.cache[12 * 1024 + 1 * 32 + 25], ColourMatcher::kEmptyCell);

  // A new set-up starts with an empty cache.
  matcher.Prepare(dest);
  // With the cache emptied, 31 is now the first of its cell and gets its own nearest entry.
  EXPECT_EQ(matcher.Match(31, 31, 31), 12);
  EXPECT_EQ(matcher.Match(250, 250, 250), 255);
  // 250 and 255 both give 31 when divided by 8, so this lookup shares the cell filled just before.
  EXPECT_EQ(matcher.Match(255, 255, 250), 255);
}

// This search differs from Match in two ways: the lowest index wins a tie, and entry 255 is left
// out. White therefore gets 128, which is 255, 255, 240 and so 15 * 15 = 225 away. In 0xF0C8A4 the
// low byte 164 is red, then green 200 and blue 240, which is entry 9.
TEST(ColourMatcherTest, NearestColourSkipsEntry255AndTiesGoLowest) {
  Image image;
  MakeOnOmnipalette(image, 1, 1);
  struct Case {
    uint32_t colour;  // red in the low byte
    int index;
  } cases[] = {
      {0xFFFFFF, 128},  // 128, 151 and 173 tie at 225; 255 is never chosen
      {0x000000, 0},   {0x0000FF, 249}, {0x00FF00, 250}, {0xFF0000, 252}, {0xF0C8A4, 9},
  };
  for (const Case& c : cases)
    EXPECT_EQ(image.NearestColour(c.colour), c.index) << std::hex << c.colour;

  // With all entries equal the first one wins, where Match would give the last.
  for (int i = 0; i < 256; ++i) SetEntry(image, i, {7, 7, 7});
  EXPECT_EQ(image.NearestColour(0x070707), 0);
}

TEST(ColourMatcherTest, DitherDiffusesTheErrorFloydSteinbergStyle) {
  // Black at 0..254 (so black matches 254), white at 255; flat grey 100.
  Image source, dest;
  MakeFlat(source, 4, 4, {100, 100, 100});
  EXPECT_TRUE(dest.Create(8, 4, 4));
  SetEntry(dest, 255, {255, 255, 255});
  ColourMatcher matcher;
  // No Prepare is needed before this call. The first pixel, 100, goes to black and passes about
  // 7/16 of its error, some 44, to the right. The next is then near 144, closer to 255 than to 0,
  // hence 254 followed by 255 in the bottom row.
  matcher.Dither(source, dest);
  // Stored rows, bottom first, worked out independently from the diffusion
  // rules; a slot added to instead of started afresh, a missing carry, the
  // 3/16 and 5/16 parts swapped or rows taken top first all differ.
  const uint8_t expected[4][4] = {
      {254, 255, 254, 254}, {254, 255, 254, 255}, {254, 255, 254, 254}, {254, 254, 255, 254}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(dest.pixels.Data()[size_t(y) * 4 + x], expected[y][x])
          << "x " << x << " stored row " << y;
  // The cache is given up when the picture is done rather than kept in the matcher.
  EXPECT_TRUE(matcher.cache.empty());
}

// A colour that is in the table exactly leaves no error to spread, so every pixel must get the
// same index. Any stray index would mean that error appeared from nowhere or that the wrong entry
// was matched.
TEST(RemapTest, FlatOmnipaletteColourRemapsWithoutNoise) {
  const uint8_t* table = OmnipaletteTable();
  for (int index : {0, 9, 43, 100, 128, 187, 246, 250, 255}) {
    SCOPED_TRACE(index);
    const Bgr colour{table[index * 4], table[index * 4 + 1], table[index * 4 + 2]};
    Image image;
    MakeFlat(image, 7, 3, colour);
    // These are set to values a fresh picture would not have, so the checks at the end can tell
    // whether they were reset.
    image.name = "frame";
    image.keyGreen = 255;
    image.keyTolerance = 3;
    image.frameExtra = 9;
    image.RemapToOmnipalette();
    ASSERT_EQ(image.BitCount(), 8);
    ASSERT_EQ(image.Width(), 7);
    ASSERT_EQ(image.Height(), 3);
    ASSERT_EQ(image.RowBytes(), 8);
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 7; ++x) EXPECT_EQ(image.pixels.Data()[y * 8 + x], index);
      EXPECT_EQ(image.pixels.Data()[y * 8 + 7], 0);  // padding stays zero
    }
    EXPECT_EQ(std::memcmp(image.pixels.Colours(), table, kOmnipaletteBytes), 0);
    // A fresh picture: no name, keys and flags cleared, first is itself.
    EXPECT_FALSE(image.name.has_value());
    EXPECT_EQ(image.first, &image);
    EXPECT_EQ(image.keyGreen, 0);
    EXPECT_EQ(image.keyTolerance, 0);
    EXPECT_EQ(image.frameExtra, 0);
  }
}

// Depth alone decides: a picture that is already 8-bit keeps its pixels, table and name even
// though its table is not the Omnipalette.
TEST(RemapTest, EightBitPicturesAreLeftAlone) {
  for (bool keyed : {false, true}) {
    Image image;
    EXPECT_TRUE(image.Create(8, 3, 2));
    SetEntry(image, 5, {1, 2, 3});
    // Three pixels are padded to 4 bytes, so two rows make 8; padding is given values as well, to
    // catch any rewrite of the rows.
    for (int i = 0; i < 8; ++i) image.pixels.Data()[i] = uint8_t(i * 30);
    const std::vector<uint8_t> pixels(image.pixels.Data(), image.pixels.Data() + 8);
    const std::vector<uint8_t> table(image.pixels.Colours(), image.pixels.Colours() + 1024);
    image.name = "kept";
    keyed ? image.RemapToOmnipaletteKeyed() : image.RemapToOmnipalette();
    EXPECT_EQ(std::vector<uint8_t>(image.pixels.Data(), image.pixels.Data() + 8), pixels);
    EXPECT_EQ(std::vector<uint8_t>(image.pixels.Colours(), image.pixels.Colours() + 1024), table);
    EXPECT_EQ(image.name, "kept");
  }
}

// A 24-bit row of the given pixels.
void MakeRow(Image& image, const std::vector<Bgr>& row) {
  EXPECT_TRUE(image.Create(24, int32_t(row.size()), 1));
  for (size_t x = 0; x < row.size(); ++x) {
    uint8_t* p = image.PixelAt(int32_t(x), 0);
    p[0] = row[x].blue;
    p[1] = row[x].green;
    p[2] = row[x].red;
  }
}

// The tolerance applies to each channel separately and includes its limit. Blue 10 and green 245
// are both exactly 10 from the key and match; blue 11 alone is enough to fail, and so is green
// 240, which is 15 away.
TEST(RemapTest, KeyedRemapMakesWhiteAndKeyColoursTransparent) {
  struct Case {
    Bgr pixel;
    bool transparent;  // with key (blue 0, green 255, red 0), tolerance 10
  } cases[] = {
      {{255, 255, 255}, true},  {{8, 250, 3}, true},      {{8, 240, 3}, false},
      {{10, 245, 0}, true},  // both ends included
      {{11, 245, 0}, false},    {{0, 255, 11}, false},    {{0, 255, 0}, true},
      {{254, 254, 254}, false}, {{250, 250, 250}, false}, {{40, 90, 200}, false},
  };
  std::vector<Bgr> row;
  // Pixel x comes from case x, which the checks below rely on.
  for (const Case& c : cases) row.push_back(c.pixel);

  Image plain, keyed;
  MakeRow(plain, row);
  MakeRow(keyed, row);
  plain.keyGreen = keyed.keyGreen = 255;
  plain.keyTolerance = 0;  // the key is off
  keyed.keyTolerance = 10;
  plain.RemapToOmnipaletteKeyed();
  keyed.RemapToOmnipaletteKeyed();
  ASSERT_EQ(keyed.BitCount(), 8);
  ASSERT_EQ(plain.BitCount(), 8);
  EXPECT_EQ(keyed.pixels.Colours()[255 * 4 + 0], 255);  // entry 255 is white again
  EXPECT_EQ(keyed.pixels.Colours()[255 * 4 + 1], 255);
  EXPECT_EQ(keyed.pixels.Colours()[255 * 4 + 2], 255);

  for (size_t x = 0; x < row.size(); ++x) {
    SCOPED_TRACE(x);
    const bool white =
        cases[x].pixel.blue == 255 && cases[x].pixel.green == 255 && cases[x].pixel.red == 255;
    // Only pure white is 255 without a key: near-white does not dither
    // onto the transparent index.
    EXPECT_EQ(plain.pixels.Data()[x] == 255, white);
    // Pixels outside the key must match the unkeyed result index for index, even right after a
    // transparent one, so keying may not change the error passed along the row.
    if (cases[x].transparent)
      EXPECT_EQ(keyed.pixels.Data()[x], 255);
    else
      EXPECT_EQ(keyed.pixels.Data()[x], plain.pixels.Data()[x]);
  }
}

// Unlike the plain remap, this one carries over links, frame position, key and flags, so a frame
// can be converted while it sits in a sequence and its key still applies afterwards. Only the name
// is dropped, as in the plain remap.
TEST(RemapTest, KeyedRemapKeepsTheFramesPlaceAndKey) {
  Image other;
  Image image;
  MakeFlat(image, 2, 2, {10, 20, 30});
  image.name = "frame";
  image.next = &other;
  // Points away from the image itself, since a freshly created picture would have `first` set to
  // itself and hide a lost link.
  image.first = &other;
  image.frameIndex = 2;
  image.frameCount = 5;
  image.keyBlue = 1;
  image.keyGreen = 2;
  image.keyRed = 3;
  image.keyTolerance = 4;
  image.rotateInWidth = 1;
  image.frameExtra = 77;
  image.RemapToOmnipaletteKeyed();
  EXPECT_EQ(image.BitCount(), 8);
  EXPECT_FALSE(image.name.has_value());
  EXPECT_EQ(image.next, &other);
  EXPECT_EQ(image.first, &other);
  EXPECT_EQ(image.frameIndex, 2);
  EXPECT_EQ(image.frameCount, 5);
  EXPECT_EQ(image.keyBlue, 1);
  EXPECT_EQ(image.keyGreen, 2);
  EXPECT_EQ(image.keyRed, 3);
  EXPECT_EQ(image.keyTolerance, 4);
  EXPECT_EQ(image.rotateInWidth, 1);
  EXPECT_EQ(image.frameExtra, 77);
}

}  // namespace

/*
 * Checks how Image resizes, turns, mirrors and flips its pixels. Many tests stamp each pixel with
 * its own position through MakeTagged, run an operation and read the result back with Stored, so a
 * wrong pixel shows which source it came from. MarkFields and ExpectFieldsKept work as a pair
 * around an operation to show that the other fields survive it. The last tests use the separate
 * steps as the reference for the calls that combine them. Two row orders are in play: Stored
 * counts rows from the bottom, as they lie in memory, and PixelAt counts from the top.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "engine/imaging/image.h"
#include "engine/imaging/omnipalette.h"

namespace {

// A recognisable 24-bit colour for stored pixel (x, row): blue x, green row,
// red a marker that is never 255.
struct Px {
  // The order is that of the bytes in a stored pixel, which Stored relies on when it fills a Px
  // from three bytes in a row.
  uint8_t blue, green, red;
  bool operator==(const Px&) const = default;
};
// The casts keep the low eight bits, so positions 256 apart get the same tag: column 300 is tagged
// 44. A red of 7 keeps every tag different from kWhite.
Px Tag(int x, int row) { return {uint8_t(x), uint8_t(row), 7}; }
constexpr Px kWhite{255, 255, 255};

// Pixel at column x of stored row `row` (rows bottom first).
Px Stored(const Image& image, int x, int row) {
  // Rows are stepped by RowBytes and not by three times the width, because each row is padded to a
  // multiple of four bytes: 5 pixels take 15 bytes but the next row starts at 16.
  const uint8_t* p = image.pixels.Data() + size_t(row) * image.RowBytes() + size_t(x) * 3;
  return {p[0], p[1], p[2]};
}

// A 24-bit picture whose every pixel carries its own position.
void MakeTagged(Image& image, int32_t width, int32_t height) {
  // Works for 24-bit pictures only, since three bytes are written per pixel. The padding behind
  // each row is left as Create made it.
  EXPECT_TRUE(image.Create(24, width, height));
  for (int row = 0; row < height; ++row)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = image.pixels.Data() + size_t(row) * image.RowBytes() + size_t(x) * 3;
      const Px tag = Tag(x, row);
      p[0] = tag.blue;
      p[1] = tag.green;
      p[2] = tag.red;
    }
}

// Fills the fields that geometry must carry across a rebuild.
void MarkFields(Image& image, Image* other) {
  // The other picture serves only as an address to compare later, for both links. The field
  // rotateInWidth is not set here, because it changes what Rotate does; tests that need it set it
  // themselves.
  image.name = "frame";
  image.next = other;
  image.first = other;
  image.frameIndex = 3;
  image.frameCount = 6;
  image.keyBlue = 11;
  image.keyGreen = 12;
  image.keyRed = 13;
  image.keyTolerance = 14;
  image.frameExtra = 99;
}

void ExpectFieldsKept(const Image& image, const Image* other) {
  EXPECT_EQ(image.name, "frame");
  EXPECT_EQ(image.next, other);
  EXPECT_EQ(image.first, other);
  EXPECT_EQ(image.frameIndex, 3);
  EXPECT_EQ(image.frameCount, 6);
  EXPECT_EQ(image.keyBlue, 11);
  EXPECT_EQ(image.keyGreen, 12);
  EXPECT_EQ(image.keyRed, 13);
  EXPECT_EQ(image.keyTolerance, 14);
  EXPECT_EQ(image.frameExtra, 99);
}

// Whether two pictures have the same size, depth and pixel bytes.
bool SamePicture(const Image& a, const Image& b) {
  // The sizes must be compared first: memcmp reads the byte count of the first picture from both
  // buffers. Row padding takes part in the comparison, but colour tables do not, so two 8-bit
  // pictures with equal indices and different tables count as the same.
  return a.Width() == b.Width() && a.Height() == b.Height() && a.BitCount() == b.BitCount() &&
         a.ImageBytes() == b.ImageBytes() &&
         std::memcmp(a.pixels.Data(), b.pixels.Data(), size_t(a.ImageBytes())) == 0;
}

TEST(GeometryTest, DiagonalIsAnEvenSideNoLargerThanTheDiagonal) {
  // The diagonal is cut to a whole number and then down to an even one: 10 x 20 gives 22.36 and so
  // 22, 7 x 0 gives 7 and so 6, and 1 x 1 gives 1.41 and so 0. A one-pixel picture therefore has a
  // canvas of no side.
  struct Case {
    int32_t width, height, side;
  } cases[] = {{30, 40, 50}, {20, 20, 28}, {3, 3, 4}, {10, 20, 22},
               {1, 1, 0},    {0, 0, 0},    {7, 0, 6}, {4000, 3000, 5000}};
  for (const Case& c : cases)
    EXPECT_EQ(Image::Diagonal(c.width, c.height), c.side) << c.width << " x " << c.height;
}

TEST(ScaleTest, NearestNeighbourSamplingOfRowsAndColumns) {
  // Output i of n takes source ceil((i + 1) * from / n) - 1. From 5 to 7 columns, output 2 gives
  // ceil(15 / 7) - 1 = 2 and output 3 gives ceil(20 / 7) - 1 = 2, so column 2 shows twice. When
  // shrinking 4 to 2, the last source of each group is taken, not the first.
  struct Case {
    int32_t fromWidth, fromHeight, toWidth, toHeight;
    std::vector<int> columns;  // source column of each output column
    std::vector<int> rows;     // source stored row of each output row
  } cases[] = {
      {2, 1, 4, 1, {0, 0, 1, 1}, {0}},  // A A B B
      {2, 1, 3, 1, {0, 1, 1}, {0}},     // A B B
      {4, 1, 2, 1, {1, 3}, {0}},        // second and fourth
      {5, 1, 7, 1, {0, 1, 2, 2, 3, 4, 4}, {0}},
      {1, 3, 1, 2, {0}, {1, 2}},
      {2, 2, 3, 5, {0, 1, 1}, {0, 0, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.fromWidth << "x" << c.fromHeight << " to " << c.toWidth << "x" << c.toHeight);
    Image image;
    MakeTagged(image, c.fromWidth, c.fromHeight);
    EXPECT_TRUE(image.Scale(c.toWidth, c.toHeight));
    // The size checks stop the test on failure, because the loops below read pixels at the new
    // size and would run outside a smaller buffer.
    ASSERT_EQ(image.Width(), c.toWidth);
    ASSERT_EQ(image.Height(), c.toHeight);
    for (size_t row = 0; row < c.rows.size(); ++row)
      for (size_t x = 0; x < c.columns.size(); ++x)
        EXPECT_EQ(Stored(image, int(x), int(row)), Tag(c.columns[x], c.rows[row]))
            << "column " << x << " row " << row;
  }
}

// Pictures of a screen's size are made on several cores, in blocks of rows:
// every row and column still takes the source the accumulators give, up and
// down, and across the blocks' edges.
TEST(ScaleTest, LargePicturesSampleAsSmallOnes) {
  // The first pair enlarges and the second shrinks, each by factors that are not whole numbers.
  for (const auto& [from, to] : {std::pair{std::pair{300, 200}, std::pair{800, 700}},
                                 std::pair{std::pair{1000, 900}, std::pair{640, 580}}}) {
    SCOPED_TRACE(::testing::Message()
                 << from.first << "x" << from.second << " to " << to.first << "x" << to.second);
    Image image;
    MakeTagged(image, from.first, from.second);
    ASSERT_TRUE(image.Scale(to.first, to.second));
    // Keeps the cases large if someone edits the sizes: 800 x 700 makes 1,680,000 bytes and 640 x
    // 580 makes 1,113,600, both above 1,048,576.
    ASSERT_GE(size_t(image.ImageBytes()), size_t(1) << 20);
    // Output i of n shows source ceil((i + 1) from / n) - 1.
    auto source = [](int i, int n, int of) { return int((int64_t(i + 1) * of - 1) / n); };
    // Shrinking 1000 columns to 640, output 0 takes (1 * 1000 - 1) / 640 = source 1 and output 639
    // takes source 999. Tags repeat every 256 positions, so a source wrong by exactly that
    // distance would go unseen.
    for (int row = 0; row < to.second; ++row)
      for (int x = 0; x < to.first; ++x)
        ASSERT_EQ(Stored(image, x, row),
                  Tag(source(x, to.first, from.first), source(row, to.second, from.second)))
            << "column " << x << " row " << row;
  }
}

TEST(ScaleTest, RowsArePaddedWithZerosAndTheFormatFollowsTheNewSize) {
  Image image;
  MakeTagged(image, 5, 2);
  // Fills the source padding too, so that padding carried over from the old rows would show up as
  // 0xAB instead of the zeros expected below.
  std::memset(image.pixels.Data(), 0xAB, image.pixels.Bytes());
  EXPECT_TRUE(image.Scale(7, 3));
  // Seven pixels take 21 bytes, padded to 24. Bytes 0 to 20 must come from the source and 21 to 23
  // must be zero.
  ASSERT_EQ(image.RowBytes(), 24);
  ASSERT_GE(image.pixels.Bytes(), size_t(72));
  for (int row = 0; row < 3; ++row) {
    const uint8_t* line = image.pixels.Data() + row * 24;
    for (int i = 0; i < 21; ++i) EXPECT_EQ(line[i], 0xAB);
    for (int i = 21; i < 24; ++i) EXPECT_EQ(line[i], 0) << "row " << row;
  }
  EXPECT_EQ(image.Width(), 7);
  EXPECT_EQ(image.Height(), 3);
  EXPECT_EQ(image.ImageBytes(), 72);

  Image eight;
  EXPECT_TRUE(eight.Create(8, 3, 1));
  // An entry of the colour table is four bytes, so this marks the first byte of entry 9. Scaling
  // moves indices only and must leave the table as it is.
  eight.pixels.Colours()[4 * 9] = 42;
  eight.pixels.Data()[0] = 1;
  eight.pixels.Data()[1] = 2;
  eight.pixels.Data()[2] = 3;
  EXPECT_TRUE(eight.Scale(6, 1));
  ASSERT_EQ(eight.RowBytes(), 8);
  // Three indices stretched to six columns show each one twice, then two zero bytes pad the row to
  // 8.
  const uint8_t expected[8] = {1, 1, 2, 2, 3, 3, 0, 0};
  EXPECT_EQ(std::memcmp(eight.pixels.Data(), expected, 8), 0);
  EXPECT_EQ(eight.pixels.Colours()[4 * 9], 42);  // colour table kept
  EXPECT_EQ(eight.pixels.ColourCount(), 256);
}

TEST(ScaleTest, KeepsFieldsAndDropsRotationsUnlessTheSizeIsTheSame) {
  Image other;
  Image image;
  MakeTagged(image, 4, 4);
  ASSERT_TRUE(image.MakeRotations());
  MarkFields(image, &other);
  image.rotateInWidth = 1;

  // Scaling to the present size must leave the rotations in place, as they still match the pixels.
  EXPECT_TRUE(image.Scale(4, 4));
  EXPECT_NE(image.rotations[0], nullptr);

  // The new size has the same 16 pixels as 4 x 4, so a check of the area alone would wrongly treat
  // it as unchanged. The rotations were made from the old pixels and have to go.
  EXPECT_TRUE(image.Scale(2, 8));
  ExpectFieldsKept(image, &other);
  EXPECT_EQ(image.rotateInWidth, 1);
  for (const auto& slot : image.rotations) EXPECT_EQ(slot, nullptr);
}

TEST(ScaleTest, OtherBitCountsAreRefusedAndLeftAlone) {
  for (int32_t bits : {1, 4, 16}) {
    SCOPED_TRACE(bits);
    Image image;
    EXPECT_TRUE(image.Create(bits, 3, 3));
    image.pixels.Data()[0] = 0x5A;
    // Noted before the refused call, so that the checks below can tell whether the buffer was
    // replaced even though Scale returned false.
    const size_t bytes = image.pixels.Bytes();
    EXPECT_FALSE(image.Scale(6, 6));
    EXPECT_EQ(image.Width(), 3);
    EXPECT_EQ(image.Height(), 3);
    EXPECT_EQ(image.pixels.Bytes(), bytes);
    EXPECT_EQ(image.pixels.Data()[0], 0x5A);
  }
}

TEST(ScaleTest, DegenerateSizesLeaveAConsistentPicture) {
  Image image;
  MakeTagged(image, 3, 3);
  // A side of zero counts as success and leaves a picture without pixel bytes. It still has its
  // format, which is why the next call can grow it again.
  EXPECT_TRUE(image.Scale(0, 5));
  EXPECT_EQ(image.Width(), 0);
  EXPECT_EQ(image.ImageBytes(), 0);
  EXPECT_TRUE(image.Scale(4, 2));  // from nothing: all zero
  ASSERT_EQ(image.Width(), 4);
  ASSERT_EQ(image.pixels.Bytes(), size_t(image.ImageBytes()));
  for (size_t i = 0; i < image.pixels.Bytes(); ++i) EXPECT_EQ(image.pixels.Data()[i], 0);
  // Negative sides are taken as zero.
  EXPECT_TRUE(image.Scale(-3, -1));
  EXPECT_EQ(image.Width(), 0);
  EXPECT_EQ(image.Height(), 0);
  // A picture that was never created has no format to scale, so the call succeeds and changes
  // nothing, unlike the 24-bit picture of width zero above.
  Image empty;
  EXPECT_TRUE(empty.Scale(3, 3));
  EXPECT_TRUE(empty.Empty());
}

TEST(RotateTest, ZeroCentresThePictureOnAWhiteDiagonalCanvas) {
  Image other;
  Image image;
  MakeTagged(image, 30, 40);
  MarkFields(image, &other);
  // An angle of zero is no shortcut: the picture is still moved onto the square canvas, whose side
  // is Diagonal(30, 40) = 50.
  EXPECT_TRUE(image.Rotate(0));
  ASSERT_EQ(image.Width(), 50);
  ASSERT_EQ(image.Height(), 50);
  ASSERT_EQ(image.BitCount(), 24);
  for (int row = 0; row < 50; ++row)
    for (int x = 0; x < 50; ++x) {
      // The margins are (50 - 30) / 2 = 10 columns and (50 - 40) / 2 = 5 rows on each side.
      const bool inside = x >= 10 && x < 40 && row >= 5 && row < 45;
      ASSERT_EQ(Stored(image, x, row), inside ? Tag(x - 10, row - 5) : kWhite)
          << "column " << x << " row " << row;
    }
  ExpectFieldsKept(image, &other);
  EXPECT_EQ(image.rotateInWidth, 0);
}

TEST(RotateTest, NinetyTurnsClockwiseOnTheScreen) {
  Image image;
  MakeTagged(image, 3, 3);
  // Keeps the canvas at the picture's width of 3. Without it the side would be Diagonal(3, 3) = 4,
  // and the mapping below would not hold.
  image.rotateInWidth = 1;
  Image before;
  EXPECT_TRUE(image.CopyTo(&before, true));
  EXPECT_TRUE(image.Rotate(90));
  ASSERT_EQ(image.Width(), 3);
  ASSERT_EQ(image.Height(), 3);
  EXPECT_EQ(image.rotateInWidth, 1);
  // Top-down: the new (x, y) is the old (y, 2 - x).
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) {
      const uint8_t* now = image.PixelAt(x, y);
      const uint8_t* was = before.PixelAt(y, 2 - x);
      EXPECT_EQ(std::memcmp(now, was, 3), 0) << x << "," << y;
    }
  // The old bottom left corner lands at the top left. A turn the other way would bring the old top
  // right corner there, so this corner alone tells the direction.
  EXPECT_EQ(std::memcmp(image.PixelAt(0, 0), before.PixelAt(0, 2), 3), 0);
}

TEST(RotateTest, HalfTurnOnAnEvenSideShiftsByOnePixel) {
  // Rounding halves upward around the centre N / 2 puts column and row 0
  // outside the canvas; the rest is the old picture turned round.
  Image image;
  MakeTagged(image, 4, 4);
  image.rotateInWidth = 1;
  EXPECT_TRUE(image.Rotate(180));
  for (int row = 0; row < 4; ++row)
    for (int x = 0; x < 4; ++x) {
      // Output column 1 shows source column 3 and output column 3 shows source column 1. Output
      // column 0 would need source column 4, which does not exist, so it turns white, and source
      // column 0 is lost. Rows behave alike.
      const Px want = x == 0 || row == 0 ? kWhite : Tag(4 - x, 4 - row);
      EXPECT_EQ(Stored(image, x, row), want) << x << "," << row;
    }
}

TEST(RotateTest, AnglesReduceToOneTurn) {
  // Negative angles wrap upward: -450 + 720 = 270.
  struct Case {
    int32_t angle, same;
  } cases[] = {{-90, 270}, {360, 0}, {720, 0}, {-450, 270}, {405, 45}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    Image a, b;
    MakeTagged(a, 5, 3);
    MakeTagged(b, 5, 3);
    EXPECT_TRUE(a.Rotate(c.angle));
    EXPECT_TRUE(b.Rotate(c.same));
    EXPECT_TRUE(SamePicture(a, b));
  }
  // The loop above compares equal angles only, so it would also pass if every angle gave the same
  // picture. Opposite quarter turns must differ.
  Image left, right;
  MakeTagged(left, 5, 3);
  MakeTagged(right, 5, 3);
  EXPECT_TRUE(left.Rotate(-90));
  EXPECT_TRUE(right.Rotate(90));
  EXPECT_FALSE(SamePicture(left, right));
}

TEST(RotateTest, EightBitPictureEndsOnTheOmnipaletteWithBackground255) {
  Image image;
  EXPECT_TRUE(image.Create(8, 4, 2));
  std::memset(image.pixels.Data(), 7, image.pixels.Bytes());
  image.pixels.Colours()[0] = 99;  // a table that is not the Omnipalette
  EXPECT_TRUE(image.Rotate(0));
  ASSERT_EQ(image.Width(), 4);  // Diagonal(4, 2)
  ASSERT_EQ(image.Height(), 4);
  // The table is replaced but the indices are not matched to new colours: pixels of index 7 are
  // still 7 below.
  EXPECT_EQ(std::memcmp(image.pixels.Colours(), OmnipaletteTable(), kOmnipaletteBytes), 0);
  // The side is 4 and the picture has 2 rows, so (4 - 2) / 2 = 1 row of background lies below and
  // above it.
  for (int row = 0; row < 4; ++row)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(image.pixels.Data()[size_t(row) * 4 + x], row == 1 || row == 2 ? 7 : 255)
          << x << "," << row;
}

TEST(RotateTest, RotateInWidthCutsATallPictureToItsMiddle) {
  Image image;
  MakeTagged(image, 10, 20);
  // The canvas side becomes the width, 10, instead of Diagonal(10, 20) = 22. The picture stays
  // centred, so (20 - 10) / 2 = 5 rows are cut at each end and stored rows 5 to 14 remain.
  image.rotateInWidth = 1;
  EXPECT_TRUE(image.Rotate(0));
  ASSERT_EQ(image.Width(), 10);
  ASSERT_EQ(image.Height(), 10);
  for (int row = 0; row < 10; ++row)
    for (int x = 0; x < 10; ++x)
      ASSERT_EQ(Stored(image, x, row), Tag(x, row + 5)) << x << "," << row;
}

TEST(RotateTest, TinyAndEmptyPicturesDoNotBreak) {
  Image one;
  MakeTagged(one, 1, 1);
  EXPECT_TRUE(one.Rotate(30));  // a canvas of side 0
  EXPECT_EQ(one.Width(), 0);
  EXPECT_EQ(one.ImageBytes(), 0);
  // From here on the picture has no pixels. Each further operation must cope with that; mirror and
  // flip return nothing, so for them the test only shows that they come back.
  EXPECT_TRUE(one.Rotate(10));
  one.MirrorHorizontal();
  one.FlipVertical();
  Image empty;
  EXPECT_TRUE(empty.Rotate(90));
  empty.MirrorHorizontal();
  empty.FlipVertical();
  EXPECT_TRUE(empty.MakeRotations());
  EXPECT_TRUE(empty.Empty());
}

TEST(RotateTest, MakeRotationsFillsSixteenSlotsOf22Degrees) {
  // Slot k holds the picture turned by k * 22 degrees, so the last slot is at 330 and the step
  // from there back to slot 0 is 30 degrees, not 22.
  for (int32_t inWidth : {0, 1}) {
    SCOPED_TRACE(inWidth);
    Image image;
    MakeTagged(image, 20, 20);
    image.rotateInWidth = inWidth;
    ASSERT_TRUE(image.MakeRotations());
    const int32_t side = inWidth ? 20 : 28;
    for (const auto& slot : image.rotations) {
      ASSERT_NE(slot, nullptr);
      EXPECT_EQ(slot->Width(), side);
      EXPECT_EQ(slot->Height(), side);
      // A turned copy has no rotations of its own.
      for (const auto& inner : slot->rotations) EXPECT_EQ(inner, nullptr);
    }
    Image centred, turned;
    EXPECT_TRUE(image.CopyTo(&centred, true));
    EXPECT_TRUE(centred.Rotate(0));
    // Slot 0 is the result of Rotate(0), not a plain copy: with rotateInWidth off it is 28 pixels
    // wide, although the frame is 20.
    EXPECT_TRUE(SamePicture(*image.rotations[0], centred));
    EXPECT_TRUE(image.CopyTo(&turned, true));
    EXPECT_TRUE(turned.Rotate(15 * 22));
    EXPECT_TRUE(SamePicture(*image.rotations[15], turned));
    EXPECT_EQ(image.Width(), 20);  // the frame itself is untouched
  }
}

TEST(MirrorFlipTest, MirrorSwapsLeftForRight) {
  struct Case {
    // The widths cover a single pixel, even and odd counts, where the middle pixel stays in place,
    // and rows with and without padding: 3 pixels of 24 bits leave 3 spare bytes, 4 leave none.
    int32_t bits, width;
  } cases[] = {{24, 1}, {24, 4}, {24, 3}, {8, 4}, {8, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.bits << " bits, " << c.width);
    Image image;
    EXPECT_TRUE(image.Create(c.bits, c.width, 2));
    const int bpp = c.bits / 8;
    // Numbers every byte, padding included. The largest case has 24 bytes, so no value repeats and
    // any misplaced byte is noticed.
    for (size_t i = 0; i < image.pixels.Bytes(); ++i) image.pixels.Data()[i] = uint8_t(i + 1);
    Image before;
    EXPECT_TRUE(image.CopyTo(&before, true));
    Image other;
    MarkFields(image, &other);
    image.MirrorHorizontal();
    const size_t row = size_t(image.RowBytes());
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < c.width; ++x)
        EXPECT_EQ(
            std::memcmp(image.pixels.Data() + y * row + x * bpp,
                        before.pixels.Data() + y * row + (c.width - 1 - x) * bpp, size_t(bpp)),
            0)
            << x << "," << y;
      // Only pixels change places; the padding must stay at the end of its row. Reversing the
      // whole row, padding included, would fail here.
      for (size_t pad = size_t(c.width * bpp); pad < row; ++pad)
        EXPECT_EQ(image.pixels.Data()[y * row + pad], before.pixels.Data()[y * row + pad]);
    }
    ExpectFieldsKept(image, &other);
  }
}

TEST(MirrorFlipTest, FlipSwapsFirstAndLastRows) {
  // Odd heights keep their middle row where it is, and a height of 1 leaves the picture unchanged.
  for (int32_t height : {1, 2, 3, 4}) {
    SCOPED_TRACE(height);
    Image image;
    MakeTagged(image, 3, height);
    image.FlipVertical();
    for (int row = 0; row < height; ++row)
      for (int x = 0; x < 3; ++x) EXPECT_EQ(Stored(image, x, row), Tag(x, height - 1 - row));
  }
}

// The one-pass turns give what the steps give (copy, Scale, mirror, flip,
// Rotate), pixel for pixel, with the opaque runs of their own result; over
// both depths, scales up and down and none, thin and tall pictures, rows
// of more than two mask words, every mirror and flip and angles beyond one
// turn and below zero.
TEST(TurnedCopyTest, OnePassEqualsTheStepsAndFindsItsRuns) {
  struct Case {
    int32_t bits, width, height, toWidth, toHeight, rotateInWidth;
  };
  const Case cases[] = {{24, 7, 5, 7, 5, 0},     {24, 9, 4, 23, 11, 0},   {24, 16, 12, 5, 3, 0},
                        {24, 1, 9, 4, 1, 0},     {24, 6, 10, 6, 14, 1},   {8, 8, 6, 13, 9, 0},
                        {8, 11, 3, 3, 11, 0},    {8, 5, 5, 2, 1, 0},      {24, 40, 30, 57, 41, 0},
                        {8, 37, 29, 50, 44, 0},  {24, 30, 20, 30, 20, 1}, {24, 150, 61, 151, 67, 0},
                        {8, 131, 70, 131, 70, 0}};
  // A fixed seed gives the same pictures on each run, so a failure can be repeated.
  uint32_t seed = 12345;
  // The product wraps at 32 bits, which is well defined for unsigned numbers. The upper 16 bits
  // are returned because the low bits of such a generator repeat after very few steps.
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
  // Each turn is also made again in the storage of the one before it (of
  // another size, depth or angle), as the display recycles its pictures.
  auto reused = std::make_unique<Image>();
  for (const Case& c : cases) {
    Image frame;
    ASSERT_TRUE(frame.Create(c.bits, c.width, c.height));
    // Every third byte group white (or index 255): transparent runs to find;
    // some opaque ones white but for one byte (254), which only a test of
    // every byte tells apart.
    const int32_t bytes = c.bits / 8;
    for (int32_t row = 0; row < c.height; ++row)
      for (int32_t x = 0; x < c.width; ++x) {
        uint8_t* p = frame.pixels.Data() + size_t(row) * frame.RowBytes() + size_t(x) * bytes;
        // Kinds 0 and 1 are fully transparent, kind 2 has one byte at 254 and the rest at 255, and
        // kinds 3 to 5 take bytes from 0 to 254, which are opaque. With 8 bits the offWhite index
        // is always 0, so kind 2 is simply index 254.
        const uint32_t kind = next() % 6;
        const int32_t offWhite = int32_t(next() % uint32_t(bytes));
        for (int32_t k = 0; k < bytes; ++k)
          p[k] = kind < 2   ? 255
                 : kind < 3 ? uint8_t(k == offWhite ? 254 : 255)
                            : uint8_t(next() % 255);
      }
    Image other;
    MarkFields(frame, &other);
    frame.rotateInWidth = c.rotateInWidth;
    for (int32_t degrees : {0, 1, 45, 90, 133, 180, 271, 359, 725, -30}) {
      // Bit 0 of the mode mirrors and bit 1 flips, so the four values cover neither, each alone,
      // and both.
      for (int32_t mode = 0; mode < 4; ++mode) {
        const bool mirror = mode & 1, flip = mode & 2;
        SCOPED_TRACE(::testing::Message() << c.bits << " bits " << c.width << "x" << c.height
                                          << " to " << c.toWidth << "x" << c.toHeight << " at "
                                          << degrees << " mirror " << mirror << " flip " << flip);
        Image steps;
        EXPECT_TRUE(frame.CopyTo(&steps, true));
        EXPECT_TRUE(steps.Scale(c.toWidth, c.toHeight));
        // Taken after scaling but before the mirror and flip, because TurnedCopy does those and
        // the turn itself. ScaledTurnedCopy starts from the unscaled frame instead.
        Image scaled;
        EXPECT_TRUE(steps.CopyTo(&scaled, true));
        if (mirror) steps.MirrorHorizontal();
        if (flip) steps.FlipVertical();
        ASSERT_TRUE(steps.Rotate(degrees));
        for (const auto& made :
             {Image::TurnedCopy(scaled, mirror, flip, degrees),
              Image::ScaledTurnedCopy(frame, c.toWidth, c.toHeight, mirror, flip, degrees)}) {
          ASSERT_TRUE(made);
          EXPECT_TRUE(SamePicture(*made, steps));
          ExpectFieldsKept(*made, &other);
          ASSERT_TRUE(made->opaqueRuns);
          // Searches the finished pixels afresh, to compare with the runs that were stored while
          // the picture was made.
          const auto found = made->FindOpaqueRuns();
          EXPECT_EQ(made->opaqueRuns->rowStart, found->rowStart);
          // The counts must agree before the loop indexes both lists.
          ASSERT_EQ(made->opaqueRuns->runs.size(), found->runs.size());
          for (size_t k = 0; k < found->runs.size(); ++k) {
            EXPECT_EQ(made->opaqueRuns->runs[k].begin, found->runs[k].begin);
            EXPECT_EQ(made->opaqueRuns->runs[k].end, found->runs[k].end);
          }
        }
        ASSERT_TRUE(
            Image::ScaledTurnInto(*reused, frame, c.toWidth, c.toHeight, mirror, flip, degrees));
        EXPECT_TRUE(SamePicture(*reused, steps));
        ExpectFieldsKept(*reused, &other);
        // Reused storage may come from a larger picture, so both the image size and the buffer
        // size must match a fresh result, with nothing left over from the turn before.
        EXPECT_EQ(reused->ImageBytes(), steps.ImageBytes());
        EXPECT_EQ(reused->pixels.Bytes(), steps.pixels.Bytes());
        ASSERT_TRUE(reused->opaqueRuns);
        EXPECT_EQ(reused->opaqueRuns->rowStart, steps.FindOpaqueRuns()->rowStart);
      }
    }
  }
}

// Sizes the one pass does not take (none at all, below zero, a canvas of no
// side) give what the steps give.
TEST(TurnedCopyTest, ScaledTurnOfDegenerateSizesFollowsTheSteps) {
  Image frame;
  MakeTagged(frame, 6, 4);
  // The size 1 x 1 is valid in itself, but its canvas side is Diagonal(1, 1) = 0.
  for (const auto& [width, height] :
       {std::pair{0, 5}, std::pair{-3, 4}, std::pair{5, 0}, std::pair{1, 1}}) {
    SCOPED_TRACE(::testing::Message() << width << "x" << height);
    Image steps;
    EXPECT_TRUE(frame.CopyTo(&steps, true));
    EXPECT_TRUE(steps.Scale(width, height));
    const auto expected = Image::TurnedCopy(steps, true, false, 30);
    const auto made = Image::ScaledTurnedCopy(frame, width, height, true, false, 30);
    // Even a size without pixels must yield a picture object and not null, since both are
    // dereferenced below.
    ASSERT_TRUE(made && expected);
    EXPECT_EQ(made->Width(), expected->Width());
    EXPECT_EQ(made->Height(), expected->Height());
    EXPECT_EQ(made->ImageBytes(), expected->ImageBytes());
    EXPECT_TRUE(SamePicture(*made, *expected));
  }
}

}  // namespace

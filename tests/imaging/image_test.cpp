/*
 * Checks how a picture holds its pixels and how pictures are chained into sequences. An Image is
 * formatted, gets a colour table and bytes through its PixelBuffer, and is then read back as raw
 * stored rows, so padding and row order are tested along with the colours. Conversion tests feed
 * hand-built indexed rows through ConvertTo24Bit and compare bytes. Sequence tests hand frames to
 * a FrameList, which takes them over by unique_ptr and gives back plain pointers that stay usable
 * only while a list holds the frame.
 */
#include "engine/imaging/image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// An indexed picture built by hand: `table` holds blue, green, red triples,
// `rows` the stored rows (bottom first), each already padded.
void MakeIndexed(Image& image, int bits, int width, int height,
                 const std::vector<std::array<uint8_t, 3>>& table,
                 const std::vector<uint8_t>& rows) {
  // Release drops pixels, table and rotations but leaves links and keys, so a reused image keeps
  // those.
  image.Release();
  image.pixels.SetFormat(bits, width, height);
  std::vector<uint8_t> entries;
  // Each table entry takes four bytes, the last one zero: {1, 2, 3} and {10, 20, 30} become 1, 2,
  // 3, 0, 10, 20, 30, 0.
  for (const auto& entry : table) entries.insert(entries.end(), {entry[0], entry[1], entry[2], 0});
  image.pixels.SetColourTable(std::move(entries));
  // The size comes from `rows`, not from the format, so the caller must pass row bytes times
  // height. A failed ASSERT here leaves only this helper; the calling test goes on.
  ASSERT_TRUE(image.pixels.Allocate(rows.size(), true));
  std::memcpy(image.pixels.Data(), rows.data(), rows.size());
}

// The row counts from the bottom of the picture, and the result includes the padding bytes, so
// tests can check those too.
std::vector<uint8_t> StoredRow(const Image& image, int row) {
  const uint8_t* start = image.pixels.Data() + size_t(row) * image.RowBytes();
  return std::vector<uint8_t>(start, start + image.RowBytes());
}

// The static getters take a pointer and accept null, which lets callers ask about a picture that
// may not exist.
TEST(ImageStorageTest, AbsentImageAnswersZero) {
  const Image* none = nullptr;
  EXPECT_EQ(Image::Width(none), 0);
  EXPECT_EQ(Image::Height(none), 0);
  EXPECT_EQ(Image::BitCount(none), 0);
  EXPECT_EQ(Image::RowBytes(none), 0);
  EXPECT_EQ(Image::ImageBytes(none), 0);
}

// A row is width times bits, rounded up to whole bytes and then to a multiple of four. At 24 bits,
// width 5 needs 15 bytes and gets 16; at 1 bit, width 33 needs 5 bytes and gets 8, while width 32
// fits exactly in 4.
TEST(ImageStorageTest, RowBytesArePaddedToWords) {
  struct Case {
    int bits, width, rowBytes;
  } cases[] = {
      {24, 1, 4}, {24, 2, 8}, {24, 3, 12}, {24, 4, 12}, {24, 5, 16},
      {24, 0, 0}, {8, 1, 4},  {8, 4, 4},   {8, 5, 8},   {1, 1, 4},
      {1, 32, 4}, {1, 33, 8}, {4, 8, 4},   {4, 9, 8},   {24, 1000, 3000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PixelBuffer::RowBytesFor(c.bits, c.width), c.rowBytes)
        << c.bits << " bits, width " << c.width;
  }
  // A row that would not fit in 32 bits is refused, not wrapped.
  EXPECT_EQ(PixelBuffer::RowBytesFor(24, 0x7FFFFFFF), 0);
  // A negative width gives 0 as well, so 0 means either an empty row or a refused one.
  EXPECT_EQ(PixelBuffer::RowBytesFor(24, -5), 0);
}

// At 8 bits a row of 10 pixels is padded to 12 bytes, so ten rows take 120, and the table takes
// 256 entries of 4 bytes. At 24 bits 30 bytes become 32, there are 320 in all and no table.
TEST(ImageStorageTest, CreateSetsTheFormatAndClearsPixels) {
  struct Case {
    int bits;
    int rowBytes, imageBytes;
    size_t tableBytes;
  } cases[] = {
      {8, 12, 120, 1024},
      {24, 32, 320, 0},
  };
  for (const Case& c : cases) {
    Image image;
    // Set before Create so that the zero expected below proves Create resets the key, not just
    // that it starts at zero.
    image.keyRed = 9;
    EXPECT_TRUE(image.Create(c.bits, 10, 10));
    SCOPED_TRACE(c.bits);
    EXPECT_EQ(image.RowBytes(), c.rowBytes);
    EXPECT_EQ(image.ImageBytes(), c.imageBytes);
    EXPECT_EQ(image.pixels.Bytes(), size_t(c.imageBytes));
    EXPECT_EQ(image.pixels.Pitch(), c.rowBytes);
    EXPECT_EQ(image.BitCount(), c.bits);
    EXPECT_EQ(image.pixels.ColourTable().size(), c.tableBytes);
    EXPECT_EQ(image.pixels.ColourCount(), c.bits == 8 ? 256 : 0);
    EXPECT_EQ(image.pixels.Colours() != nullptr, c.bits == 8);
    // A newly created picture counts as the first of its own sequence, so `first` points to itself
    // rather than being null.
    EXPECT_EQ(image.first, &image);
    EXPECT_EQ(image.keyRed, 0);
    // The loop covers whole stored rows, padding included. ASSERT stops at the first byte that is
    // not zero instead of reporting hundreds.
    for (int i = 0; i < c.imageBytes; ++i) ASSERT_EQ(image.pixels.Data()[i], 0) << i;
  }
}

TEST(ImageStorageTest, CopyToKeepsLinksAndSharesOrCopiesPixels) {
  Image source;
  EXPECT_TRUE(source.Create(8, 3, 2));
  // Entry 7 starts at byte 28, and offset 2 within it is red. The pixel set next uses index 7, so
  // table and pixels are both marked.
  source.pixels.Colours()[4 * 7 + 2] = 200;
  source.pixels.Data()[0] = 7;
  source.name = "frog";
  Image other;
  // Links point to a third picture, so a copied link can be told apart from one reset to null or
  // to the copy itself.
  source.first = &other;
  source.next = &other;
  source.frameIndex = 2;
  source.keyTolerance = 5;
  source.rotateInWidth = 1;
  source.frameExtra = 77;
  source.rotations[0] = std::make_unique<Image>();
  EXPECT_TRUE(source.rotations[0]->Create(8, 1, 1));

  for (bool copyPixels : {true, false}) {
    SCOPED_TRACE(copyPixels);
    Image copy;
    EXPECT_TRUE(source.CopyTo(&copy, copyPixels));
    EXPECT_EQ(copy.first, &other);  // the source's first, not the copy
    EXPECT_EQ(copy.next, &other);
    EXPECT_EQ(copy.frameIndex, 2);
    EXPECT_EQ(copy.keyTolerance, 5);
    EXPECT_EQ(copy.rotateInWidth, 1);
    EXPECT_EQ(copy.frameExtra, 77);
    EXPECT_EQ(*copy.name, "frog");
    // The table is the copy's own even when the pixels are shared: Colours must point into the
    // copy's vector, not the source's.
    EXPECT_EQ(copy.pixels.ColourTable().size(), 1024u);
    EXPECT_EQ(copy.pixels.Colours(), copy.pixels.ColourTable().data());
    EXPECT_EQ(copy.pixels.Colours()[4 * 7 + 2], 200);
    EXPECT_EQ(copy.RowBytes(), source.RowBytes());
    // Rotations are left out of a copy, although the source has one in slot 0.
    EXPECT_EQ(copy.rotations[0], nullptr);
    EXPECT_EQ(copy.pixels.Data()[0], 7);
    // The addresses must be equal exactly when copyPixels is false. In that case a write through
    // either picture would show in both.
    EXPECT_EQ(copy.pixels.Data() == source.pixels.Data(), !copyPixels);
    EXPECT_EQ(copy.pixels.Bytes(), source.pixels.Bytes());
  }
}

// The layout the presenters and the fast loops rely on: stored row 0 is the
// bottom row, rows a pitch apart, top-down (x, y) inside them.
TEST(PixelBufferTest, RowsAreStoredBottomFirstAndSharedStorageKeepsItsOwnFormat) {
  Image image;
  // Three pixels take 9 bytes, padded to a pitch of 12. With height 2, y = 1 lies in stored row 2
  // - 1 - 1 = 0, and x = 2 starts 6 bytes into it.
  ASSERT_TRUE(image.Create(24, 3, 2));
  PixelBuffer& buffer = image.pixels;
  EXPECT_EQ(buffer.Pitch(), 12);
  EXPECT_EQ(buffer.Row(0), buffer.Data());
  EXPECT_EQ(buffer.Row(1), buffer.Data() + 12);
  EXPECT_EQ(buffer.PixelAt(2, 1), buffer.Row(0) + 6);  // bottom row
  EXPECT_EQ(buffer.PixelAt(0, 0), buffer.Row(1));      // top row
  EXPECT_TRUE(buffer.OwnsStorage());

  PixelBuffer other;
  // Twelve 8-bit pixels fill 12 bytes, the same as one padded row of the 24-bit picture, so this
  // format fits inside the shared bytes.
  other.SetFormat(8, 12, 1);
  other.ShareStorage(buffer);
  EXPECT_EQ(other.Data(), buffer.Data());
  EXPECT_EQ(other.Bytes(), buffer.Bytes());
  EXPECT_EQ(other.Depth(), 8);  // the format stays its own
  EXPECT_EQ(other.Width(), 12);
  // Owning means being the sole holder: sharing ends it for the original buffer too, and it
  // returns once the other holder lets go.
  EXPECT_FALSE(buffer.OwnsStorage());
  other.DropStorage();
  EXPECT_TRUE(buffer.OwnsStorage());
  EXPECT_FALSE(other.HasStorage());
  // Empty does not follow from missing storage. A buffer that dropped its bytes still has its
  // format, so HasStorage must be asked before reading pixels.
  EXPECT_FALSE(other.Empty());

  // Storage reused for a smaller picture counts only that picture's bytes.
  buffer.Limit(12);
  EXPECT_EQ(buffer.Bytes(), 12u);
  // Limit can only lower the count: 24 bytes went down to 12, and asking for 40 does not raise it
  // again.
  buffer.Limit(40);
  EXPECT_EQ(buffer.Bytes(), 12u);
}

// The table of a picture above 8 bits is never looked in.
TEST(PixelBufferTest, ColoursOnlyAtEightBitsAndFewer) {
  // The table is set once and stays in place across the format change; the depth decides whether
  // ColourCount and Colours show it.
  PixelBuffer buffer;
  buffer.SetColourTable(std::vector<uint8_t>(1024, 1));
  buffer.SetFormat(8, 1, 1);
  EXPECT_EQ(buffer.ColourCount(), 256);
  EXPECT_NE(buffer.Colours(), nullptr);
  buffer.SetFormat(24, 1, 1);
  EXPECT_EQ(buffer.ColourCount(), 0);
  EXPECT_EQ(buffer.Colours(), nullptr);
  buffer.SetFormat(4, 1, 1);
  // Seven bytes hold one whole entry of four; the three left over are not counted, so no lookup
  // runs past the end.
  buffer.SetColourTable(std::vector<uint8_t>(7, 1));  // a table read short
  EXPECT_EQ(buffer.ColourCount(), 1);
}

TEST(ImageConvertTest, OneBitRowsBecomeColourAndPadding) {
  // 10 pixels wide: 1011000001 then 0100000010 (MSB first), rows of 4 bytes.
  Image image;
  // 0xB0 0x40 is 10110000 01000000, whose first ten bits are the first row; 0x40 0x80 gives the
  // second the same way. The other six bits of the second byte are not pixels.
  MakeIndexed(image, 1, 10, 2, {{{0, 0, 0}}, {{255, 255, 255}}},
              {0xB0, 0x40, 0, 0, 0x40, 0x80, 0, 0});
  EXPECT_TRUE(image.ConvertTo24Bit());
  ASSERT_EQ(image.BitCount(), 24);
  ASSERT_EQ(image.RowBytes(), 32);
  EXPECT_EQ(image.pixels.Bytes(), 64u);
  // Listed in stored order, so the first string is the bottom row of the picture.
  const char* expected[] = {"1011000001", "0100000010"};
  for (int row = 0; row < 2; ++row) {
    std::vector<uint8_t> bytes = StoredRow(image, row);
    for (int x = 0; x < 10; ++x) {
      const uint8_t v = expected[row][x] == '1' ? 255 : 0;
      for (int k = 0; k < 3; ++k) EXPECT_EQ(bytes[x * 3 + k], v) << row << "," << x;
    }
    // Ten pixels use bytes 0 to 29; the last two only pad the row to 32 and must be zero.
    EXPECT_EQ(bytes[30], 0);
    EXPECT_EQ(bytes[31], 0);
  }
  EXPECT_EQ(image.ImageBytes(), 64);
  // The table goes away with the indexed format, since the pixels now carry their own colours.
  EXPECT_EQ(image.pixels.ColourTable().size(), 0u);
  EXPECT_EQ(image.pixels.ColourCount(), 0);
  EXPECT_EQ(image.pixels.Colours(), nullptr);
}

// Four-bit pixels are packed high half first: 0x20 0x10 reads as 2, 0, 1 and an unused 0. Both
// depths must therefore give entries 2, 0 and 1, followed by three bytes of padding.
TEST(ImageConvertTest, FourAndEightBitPixelsIndexTheTable) {
  const std::vector<std::array<uint8_t, 3>> table = {{{1, 2, 3}}, {{10, 20, 30}}, {{40, 50, 60}}};
  struct Case {
    int bits;
    std::vector<uint8_t> rows;  // pixels 2, 0, 1 in one stored row
  } cases[] = {
      {4, {0x20, 0x10, 0, 0}},
      {8, {2, 0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    Image image;
    MakeIndexed(image, c.bits, 3, 1, table, c.rows);
    EXPECT_TRUE(image.ConvertTo24Bit());
    ASSERT_EQ(image.BitCount(), 24);
    EXPECT_EQ(StoredRow(image, 0),
              (std::vector<uint8_t>{40, 50, 60, 1, 2, 3, 10, 20, 30, 0, 0, 0}));
  }
}

TEST(ImageConvertTest, IndexBeyondTheTableBecomesBlack) {
  // Two declared colours, pixel values 1 and 200.
  Image image;
  // Index 1 picks {7, 8, 9}. Index 200 has no entry among the two and becomes 0, 0, 0 rather than
  // whatever lies past the table; the last two zeros are padding.
  MakeIndexed(image, 8, 2, 1, {{{9, 9, 9}}, {{7, 8, 9}}}, {1, 200, 0, 0});
  EXPECT_TRUE(image.ConvertTo24Bit());
  EXPECT_EQ(StoredRow(image, 0), (std::vector<uint8_t>{7, 8, 9, 0, 0, 0, 0, 0}));
}

// A false result must leave depth and bytes as they were, so the caller still has a usable picture
// in its old format.
TEST(ImageConvertTest, UnsupportedBitCountIsRefusedAndLeftAlone) {
  Image image;
  MakeIndexed(image, 32, 1, 1, {}, {1, 2, 3, 4});
  EXPECT_FALSE(image.ConvertTo24Bit());
  EXPECT_EQ(image.BitCount(), 32);
  EXPECT_EQ(image.pixels.Bytes(), 4u);
  EXPECT_EQ(image.pixels.Data()[2], 3);
}

// True means nothing stands in the way, not that the picture is now 24-bit: a 16-bit one stays
// 16-bit, so code that needs three bytes a pixel must check BitCount.
TEST(ImageConvertTest, TwentyFourAndSixteenBitsNeedNothing) {
  for (int bits : {24, 16}) {
    SCOPED_TRACE(bits);
    Image image;
    MakeIndexed(image, bits, 1, 1, {}, {1, 2, 3, 4});
    EXPECT_TRUE(image.ConvertTo24Bit());
    EXPECT_EQ(image.BitCount(), bits);
    EXPECT_EQ(std::vector<uint8_t>(image.pixels.Data(), image.pixels.Data() + 4),
              (std::vector<uint8_t>{1, 2, 3, 4}));
  }
}

TEST(ImageSequenceTest, AppendLinksCopiesAndClearEmptiesTheList) {
  FrameList list;
  EXPECT_TRUE(list.Empty());
  EXPECT_EQ(list.Head(), nullptr);
  list.Clear();  // nothing to do
  // Null is passed through and adds no frame, so the result of a failed copy can be handed over
  // directly.
  EXPECT_EQ(list.Append(nullptr), nullptr);
  EXPECT_TRUE(list.Empty());

  Image frame;
  EXPECT_TRUE(frame.Create(24, 2, 2));
  frame.next = &frame;  // must not leak into the copies
  Image* frames[3];
  for (int i = 0; i < 3; ++i) {
    // The marker changes before each copy, so the values 1 and 3 read later show that every copy
    // has pixels of its own.
    frame.pixels.Data()[0] = uint8_t(i + 1);
    std::unique_ptr<Image> copy = frame.Copy();
    EXPECT_EQ(copy->next, nullptr);
    frames[i] = list.Append(std::move(copy));
  }
  ASSERT_EQ(list.Head(), frames[0]);
  EXPECT_FALSE(list.Empty());
  EXPECT_EQ(frames[0]->next, frames[1]);
  EXPECT_EQ(frames[1]->next, frames[2]);
  EXPECT_EQ(frames[2]->next, nullptr);
  EXPECT_EQ(frames[0]->pixels.Data()[0], 1);
  EXPECT_EQ(frames[2]->pixels.Data()[0], 3);
  EXPECT_NE(frames[2]->pixels.Data(), frame.pixels.Data());
  // The pointers in `frames` dangle after this call and are not used again.
  list.Clear();  // the sanitizer build checks all three go
  EXPECT_TRUE(list.Empty());
  EXPECT_EQ(list.Head(), nullptr);
}

TEST(ImageSequenceTest, AppendCutsTheLinkOfAFrameThatHadOne) {
  // Without the cut, the list would run on from its last frame into this local, which it does not
  // own.
  Image stray;
  auto frame = std::make_unique<Image>();
  EXPECT_TRUE(frame->Create(24, 1, 1));
  frame->next = &stray;
  FrameList list;
  Image* appended = list.Append(std::move(frame));
  EXPECT_EQ(appended->next, nullptr);
}

// Splice returns the first frame it moved, or null when there was none, and leaves the other list
// empty. The frames themselves stay where they are in memory, so pointers taken earlier remain
// good.
TEST(ImageSequenceTest, SpliceMovesEveryFrameBehindTheLastInOrder) {
  auto make = [](uint8_t marker) {
    auto frame = std::make_unique<Image>();
    EXPECT_TRUE(frame->Create(24, 1, 1));
    frame->pixels.Data()[0] = marker;
    return frame;
  };
  FrameList list, other, none;
  Image* a = list.Append(make(1));
  Image* b = other.Append(make(2));
  Image* c = other.Append(make(3));

  EXPECT_EQ(list.Splice(none), nullptr);  // nothing moved, nothing changed
  EXPECT_EQ(a->next, nullptr);
  EXPECT_EQ(list.Splice(other), b);
  EXPECT_TRUE(other.Empty());
  EXPECT_EQ(other.Head(), nullptr);
  EXPECT_EQ(list.Head(), a);
  EXPECT_EQ(a->next, b);
  EXPECT_EQ(b->next, c);
  EXPECT_EQ(c->next, nullptr);

  // Into an empty list: the first frame moved becomes the head; the moved
  // frames stay owned (the sanitizer build checks none leaks or goes twice).
  FrameList empty;
  EXPECT_EQ(empty.Splice(list), a);
  EXPECT_EQ(empty.Head(), a);
  EXPECT_TRUE(list.Empty());
  EXPECT_EQ(c->pixels.Data()[0], 3);
  // Appending after a splice must land behind c, the last frame moved, which shows that the list
  // knows its new end.
  Image* d = empty.Append(make(4));
  EXPECT_EQ(c->next, d);
}

// Copy duplicates the pixels and drops `next`, unlike CopyTo, which carries the link over. The
// copy can then be appended without dragging in the source's sequence, while the frame index and
// name stay.
TEST(ImageStorageTest, CopyIsAFullCopyOfNoSequence) {
  Image other;
  Image source;
  EXPECT_TRUE(source.Create(8, 3, 2));
  source.pixels.Colours()[4 * 7 + 1] = 99;
  source.pixels.Data()[1] = 7;
  source.name = "frog";
  source.next = &other;
  source.frameIndex = 4;
  source.rotations[2] = std::make_unique<Image>();
  EXPECT_TRUE(source.rotations[2]->Create(8, 1, 1));
  std::unique_ptr<Image> copy = source.Copy();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->next, nullptr);
  EXPECT_EQ(copy->frameIndex, 4);
  EXPECT_EQ(*copy->name, "frog");
  EXPECT_EQ(copy->pixels.Colours()[4 * 7 + 1], 99);
  EXPECT_EQ(copy->pixels.Data()[1], 7);
  EXPECT_NE(copy->pixels.Data(), source.pixels.Data());
  EXPECT_EQ(copy->rotations[2], nullptr);
  EXPECT_EQ(source.next, &other);  // the source keeps its link
}

TEST(ImageStorageTest, ReleaseFreesRotationsAndKeepsLinks) {
  Image image;
  EXPECT_TRUE(image.Create(24, 4, 4));
  Image other;
  image.next = &other;
  image.keyGreen = 3;
  image.rotations[5] = std::make_unique<Image>();
  EXPECT_TRUE(image.rotations[5]->Create(24, 2, 2));
  // A rotation can hold rotations of its own, so releasing the outer picture has to free the whole
  // nest.
  image.rotations[5]->rotations[1] = std::make_unique<Image>();
  EXPECT_TRUE(image.rotations[5]->rotations[1]->Create(24, 1, 1));
  image.Release();
  EXPECT_TRUE(image.Empty());
  EXPECT_FALSE(image.pixels.HasStorage());
  EXPECT_EQ(image.pixels.Bytes(), 0u);
  EXPECT_TRUE(image.pixels.ColourTable().empty());
  EXPECT_EQ(image.rotations[5], nullptr);
  // Links and keys survive, so a frame can be emptied and refilled while it stays in its sequence.
  // Create, in contrast, resets the key.
  EXPECT_EQ(image.next, &other);
  EXPECT_EQ(image.keyGreen, 3);
}

}  // namespace

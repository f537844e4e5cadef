#include "engine/imaging/bmp_reader.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/byte_stream.h"
#include "engine/core/services.h"
#include "engine/imaging/image.h"
#include "platform/headless/headless_host.h"

namespace {

// Writes a BMP image byte by byte; the fields default to a consistent file.
struct BmpBytes {
  uint16_t type = kBmpType;
  uint32_t headerSize = 40;
  int32_t width = 1;
  int32_t height = 1;
  uint16_t bitCount = 24;
  uint32_t compression = 0;
  int64_t sizeImage = -1;  // -1: the pixel bytes given
  uint32_t clrUsed = 0;
  std::vector<uint8_t> table;   // written right behind the header
  size_t gap = 0;               // bytes between table and pixels
  std::vector<uint8_t> pixels;  // written at the offset of bits

  std::vector<uint8_t> Build() const {
    std::vector<uint8_t> b;
    auto u16 = [&b](uint32_t v) {
      b.push_back(uint8_t(v));
      b.push_back(uint8_t(v >> 8));
    };
    auto u32 = [&b](uint32_t v) {
      for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
    };
    const uint32_t offBits = uint32_t(54 + table.size() + gap);
    u16(type);
    u32(offBits + uint32_t(pixels.size()));
    u32(0);
    u32(offBits);
    u32(headerSize);
    u32(uint32_t(width));
    u32(uint32_t(height));
    u16(1);
    u16(bitCount);
    u32(compression);
    u32(sizeImage < 0 ? uint32_t(pixels.size()) : uint32_t(sizeImage));
    u32(0);
    u32(0);
    u32(clrUsed);
    u32(0);
    b.insert(b.end(), table.begin(), table.end());
    b.insert(b.end(), gap, 0xEE);
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
  }
};

std::vector<uint8_t> Grey(int entries) {
  std::vector<uint8_t> t;
  for (int i = 0; i < entries; ++i) t.insert(t.end(), {uint8_t(i), uint8_t(i), uint8_t(i), 0});
  return t;
}

class BmpReaderTest : public ::testing::Test {
 protected:
  std::unique_ptr<Image> Load(const std::vector<uint8_t>& bytes, int64_t* end = nullptr) {
    MemoryStream stream(bytes);
    std::unique_ptr<Image> frame = Image::LoadBmp(stream, "pic.bmp", services);
    if (end) *end = stream.Tell();
    return frame;
  }
  void ExpectOneBox(BoxKind kind, const std::string& message) {
    ASSERT_EQ(host.boxes.size(), 1u) << message;
    EXPECT_EQ(host.boxes[0].kind, kind);
    EXPECT_EQ(host.boxes[0].title, kind == BoxKind::Error ? "Error" : "Information");
    EXPECT_EQ(host.boxes[0].text, message + " (pic.bmp)\n");
  }
  HeadlessHost host;
  Services services{host};
};

TEST_F(BmpReaderTest, EachRejectionHasItsMessageAndKind) {
  const std::string tooShort = "Invalid BMP File (too short)";
  auto with = [](auto change) {
    BmpBytes b;
    b.pixels = {1, 2, 3, 0};
    change(b);
    return b.Build();
  };
  std::vector<uint8_t> valid = with([](BmpBytes&) {});
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    BoxKind kind;
    std::string message;
  } cases[] = {
      {"one byte", {'B'}, BoxKind::Error, tooShort},
      {"not BM", with([](BmpBytes& b) { b.type = 0x5A4D; }), BoxKind::Error,
       "Invalid BMP File (wrong header)"},
      {"no header size", {'B', 'M', 0, 0, 0, 0}, BoxKind::Error, tooShort},
      {"OS/2", with([](BmpBytes& b) { b.headerSize = 12; }), BoxKind::Information,
       "Gambolix does not support OS/2-style bitmaps; please convert this file "
       "to Windows Bitmap format"},
      {"header 108", with([](BmpBytes& b) { b.headerSize = 108; }), BoxKind::Error,
       "Invalid BMP File (neither OS/2 nor Windows)"},
      {"short info header", std::vector<uint8_t>(valid.begin(), valid.begin() + 40), BoxKind::Error,
       tooShort},
      {"compressed", with([](BmpBytes& b) { b.compression = 1; }), BoxKind::Information,
       "Gambolix does not support compressed bitmaps; please decompress this file"},
      {"16 bits", with([](BmpBytes& b) { b.bitCount = 16; }), BoxKind::Error,
       "Invalid BMP File (wrong bitcount)"},
      {"32 bits", with([](BmpBytes& b) { b.bitCount = 32; }), BoxKind::Error,
       "Invalid BMP File (wrong bitcount)"},
      // Sizes that would ask for far more than the file holds, or overflow.
      {"20000 x 20000 in 58 bytes", with([](BmpBytes& b) { b.width = b.height = 20000; }),
       BoxKind::Error, tooShort},
      {"row overflows", with([](BmpBytes& b) { b.width = INT_MAX; }), BoxKind::Error, tooShort},
      {"rows x height overflow", with([](BmpBytes& b) {
         b.width = 65536;
         b.height = 65536;
         b.bitCount = 8;
       }),
       BoxKind::Error, tooShort},
      {"1-bit whose 24-bit form overflows", with([](BmpBytes& b) {
         b.width = 1 << 30;
         b.bitCount = 1;
       }),
       BoxKind::Error, tooShort},
      {"negative width", with([](BmpBytes& b) { b.width = -4; }), BoxKind::Error, tooShort},
      {"zero height", with([](BmpBytes& b) { b.height = 0; }), BoxKind::Error, tooShort},
      {"lowest height", with([](BmpBytes& b) { b.height = INT_MIN; }), BoxKind::Error, tooShort},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host.boxes.clear();
    EXPECT_EQ(Load(c.bytes), nullptr);
    ExpectOneBox(c.kind, c.message);
  }
}

TEST_F(BmpReaderTest, EveryCutOfAFileIsRefusedOrLoadedWithTheNotice) {
  BmpBytes b;
  b.bitCount = 8;
  b.width = 3;
  b.height = 2;
  b.clrUsed = 4;
  b.table = Grey(4);
  b.pixels = {1, 2, 3, 0, 3, 2, 1, 0};
  const std::vector<uint8_t> whole = b.Build();  // 54 + 16 + 8 bytes
  for (size_t n = 0; n <= whole.size(); ++n) {
    SCOPED_TRACE(n);
    host.boxes.clear();
    std::unique_ptr<Image> frame =
        Load(std::vector<uint8_t>(whole.begin(), whole.begin() + ptrdiff_t(n)));
    if (n < 54) {
      EXPECT_EQ(frame, nullptr);
      ExpectOneBox(BoxKind::Error, "Invalid BMP File (too short)");
    } else if (n < whole.size()) {
      ASSERT_NE(frame, nullptr);
      ExpectOneBox(BoxKind::Information, "BMP file may be incomplete (loaded it anyway)");
    } else {
      ASSERT_NE(frame, nullptr);
      EXPECT_TRUE(host.boxes.empty());
      EXPECT_EQ(frame->PixelAt(0, 0)[0], 3);  // top row: 3, 2, 1
    }
  }
}

TEST_F(BmpReaderTest, TwentyFourBitImageIsReadFromItsOwnStart) {
  // 3 x 2 pixels, 12 bytes per row, behind 5 bytes of some container.
  BmpBytes b;
  b.width = 3;
  b.height = 2;
  b.pixels = {1,  2,  3,  4,  5,  6,  7,  8,  9,  0, 0, 0,  // stored row 0 = bottom
              10, 11, 12, 13, 14, 15, 16, 17, 18, 0, 0, 0};
  std::vector<uint8_t> bytes = {9, 9, 9, 9, 9};
  const std::vector<uint8_t> image = b.Build();
  bytes.insert(bytes.end(), image.begin(), image.end());
  bytes.push_back(0x77);  // the container's next record
  MemoryStream stream(bytes);
  ASSERT_TRUE(stream.Seek(5));
  std::unique_ptr<Image> frame = Image::LoadBmp(stream, "pic.bmp", services);
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_EQ(stream.Tell(), 5 + 54 + 24);
  EXPECT_EQ(frame->BitCount(), 24);
  EXPECT_EQ(frame->RowBytes(), 12);
  EXPECT_EQ(*frame->name, "pic.bmp");
  // A frame of no sequence yet: the loader links and numbers it.
  EXPECT_EQ(frame->next, nullptr);
  EXPECT_EQ(frame->first, nullptr);
  EXPECT_EQ(frame->PixelAt(0, 0)[0], 10);
  EXPECT_EQ(frame->PixelAt(2, 1)[2], 9);
}

// The table read is as long as the colours used, or 2^bits when that is 0:
// its last entry reaches the frame, and a value past it shows black although
// the file holds a colour there.
TEST_F(BmpReaderTest, ColourTableSizeFollowsColoursUsedOrBitCount) {
  struct Case {
    uint16_t bits;
    uint32_t clrUsed;
    int fileEntries;              // grey entries the file holds
    std::vector<uint8_t> pixels;  // one row of two pixels
    uint8_t first, second;        // the grey each pixel shows
  } cases[] = {
      {1, 0, 2, {0x80, 0, 0, 0}, 1, 0},     // pixels 1, 0
      {4, 0, 16, {0xF0, 0, 0, 0}, 15, 0},   // pixels 15, 0
      {8, 0, 256, {255, 0, 0, 0}, 255, 0},  // pixels 255, 0
      {8, 16, 256, {15, 16, 0, 0}, 15, 0},  // 16 lies past the 16 used
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits * 1000 + c.clrUsed);
    BmpBytes b;
    b.bitCount = c.bits;
    b.clrUsed = c.clrUsed;
    b.width = 2;
    b.table = Grey(c.fileEntries);
    b.pixels = c.pixels;
    std::unique_ptr<Image> frame = Load(b.Build());
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_EQ(frame->BitCount(), 24);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(frame->PixelAt(0, 0)[k], c.first) << k;
      EXPECT_EQ(frame->PixelAt(1, 0)[k], c.second) << k;
    }
  }
}

TEST_F(BmpReaderTest, PixelsAreReadFromTheOffsetBehindAGap) {
  BmpBytes b;
  b.bitCount = 8;
  b.clrUsed = 4;
  b.table = Grey(4);
  b.gap = 6;
  b.pixels = {3, 0, 0, 0};
  std::unique_ptr<Image> frame = Load(b.Build());
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->PixelAt(0, 0)[1], 3);
}

TEST_F(BmpReaderTest, ShortPixelDataLoadsWithOneNoticeAndZeros) {
  BmpBytes b;
  b.width = 2;
  b.height = 2;
  b.sizeImage = 16;
  b.pixels = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8};  // stops in the top row
  std::unique_ptr<Image> frame = Load(b.Build());
  ASSERT_NE(frame, nullptr);
  ExpectOneBox(BoxKind::Information, "BMP file may be incomplete (loaded it anyway)");
  EXPECT_EQ(frame->PixelAt(0, 0)[1], 8);
  EXPECT_EQ(frame->PixelAt(0, 0)[2], 0);
  EXPECT_EQ(frame->PixelAt(1, 0)[0], 0);
}

// An image-size field of 0 means "the rows' own size" in an uncompressed
// picture: the pixels are read and the stream lands behind them, as it does
// behind any other picture. Short rows get the incomplete notice.
TEST_F(BmpReaderTest, ImageSizeZeroReadsTheRowsThemselves) {
  BmpBytes b;
  b.width = 2;
  b.height = 2;
  b.sizeImage = 0;
  b.pixels = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
  std::vector<uint8_t> bytes = b.Build();
  bytes.push_back(0xAB);  // the next record
  int64_t end = 0;
  std::unique_ptr<Image> frame = Load(bytes, &end);
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_EQ(end, 54 + 16);
  EXPECT_EQ(frame->PixelAt(0, 1)[0], 1);  // the bottom row is stored first
  EXPECT_EQ(frame->PixelAt(1, 0)[2], 12);

  bytes.resize(54 + 10);
  frame = Load(bytes, &end);
  ASSERT_NE(frame, nullptr);
  ExpectOneBox(BoxKind::Information, "BMP file may be incomplete (loaded it anyway)");
  EXPECT_EQ(frame->PixelAt(1, 0)[2], 0);  // not in the file: zero
}

TEST_F(BmpReaderTest, TopDownRowsAreTurnedRound) {
  BmpBytes b;
  b.height = -2;
  b.pixels = {1, 1, 1, 0, 2, 2, 2, 0};  // top row first
  std::unique_ptr<Image> frame = Load(b.Build());
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->Height(), 2);
  EXPECT_EQ(frame->PixelAt(0, 0)[0], 1);
  EXPECT_EQ(frame->PixelAt(0, 1)[0], 2);
}

}  // namespace

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "engine/imaging/image.h"
#include "engine/shell/byte_stream.h"
#include "engine/shell/services.h"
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
  void SetUp() override {
    BindServiceHost(&host);
    ClearExitRequest();
  }
  void TearDown() override {
    Image::FreeSequence(&head);
    BindServiceHost(nullptr);
  }
  Image* Load(const std::vector<uint8_t>& bytes, int64_t* end = nullptr) {
    MemoryStream stream(bytes);
    Image temp;
    Image* frame = temp.LoadBmp(stream, &head, "pic.bmp");
    tableBytes = temp.info ? temp.info->colourTable.size() : 0;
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
  Image* head = nullptr;
  size_t tableBytes = 0;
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
      {"short info header",
       std::vector<uint8_t>(valid.begin(), valid.begin() + 40), BoxKind::Error,
       tooShort},
      {"compressed", with([](BmpBytes& b) { b.compression = 1; }),
       BoxKind::Information,
       "Gambolix does not support compressed bitmaps; please decompress this file"},
      {"16 bits", with([](BmpBytes& b) { b.bitCount = 16; }), BoxKind::Error,
       "Invalid BMP File (wrong bitcount)"},
      {"32 bits", with([](BmpBytes& b) { b.bitCount = 32; }), BoxKind::Error,
       "Invalid BMP File (wrong bitcount)"},
      // Sizes that would ask for far more than the file holds, or overflow.
      {"20000 x 20000 in 58 bytes",
       with([](BmpBytes& b) { b.width = b.height = 20000; }), BoxKind::Error,
       tooShort},
      {"row overflows", with([](BmpBytes& b) { b.width = INT_MAX; }),
       BoxKind::Error, tooShort},
      {"rows x height overflow",
       with([](BmpBytes& b) { b.width = 65536; b.height = 65536; b.bitCount = 8; }),
       BoxKind::Error, tooShort},
      {"1-bit whose 24-bit form overflows",
       with([](BmpBytes& b) { b.width = 1 << 30; b.bitCount = 1; }),
       BoxKind::Error, tooShort},
      {"negative width", with([](BmpBytes& b) { b.width = -4; }), BoxKind::Error,
       tooShort},
      {"zero height", with([](BmpBytes& b) { b.height = 0; }), BoxKind::Error,
       tooShort},
      {"lowest height", with([](BmpBytes& b) { b.height = INT_MIN; }),
       BoxKind::Error, tooShort},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host.boxes.clear();
    EXPECT_EQ(Load(c.bytes), nullptr);
    ExpectOneBox(c.kind, c.message);
    EXPECT_EQ(head, nullptr);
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
    Image* frame = Load(std::vector<uint8_t>(whole.begin(), whole.begin() + ptrdiff_t(n)));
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
    Image::FreeSequence(&head);
  }
}

TEST_F(BmpReaderTest, TwentyFourBitImageIsReadFromItsOwnStart) {
  // 3 x 2 pixels, 12 bytes per row, behind 5 bytes of some container.
  BmpBytes b;
  b.width = 3;
  b.height = 2;
  b.pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0,  // stored row 0 = bottom
              10, 11, 12, 13, 14, 15, 16, 17, 18, 0, 0, 0};
  std::vector<uint8_t> bytes = {9, 9, 9, 9, 9};
  const std::vector<uint8_t> image = b.Build();
  bytes.insert(bytes.end(), image.begin(), image.end());
  bytes.push_back(0x77);  // the container's next record
  MemoryStream stream(bytes);
  stream.Seek(5);
  Image temp;
  Image* frame = temp.LoadBmp(stream, &head, "pic.bmp");
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_EQ(stream.Tell(), 5 + 54 + 24);
  EXPECT_EQ(head, frame);
  EXPECT_EQ(frame->RowBytes(), 12);
  EXPECT_EQ(*frame->name, "pic.bmp");
  EXPECT_EQ(frame->next, nullptr);
  EXPECT_EQ(frame->first, nullptr);  // until the loader numbers the sequence
  EXPECT_EQ(frame->PixelAt(0, 0)[0], 10);
  EXPECT_EQ(frame->PixelAt(2, 1)[2], 9);
}

TEST_F(BmpReaderTest, ColourTableSizeFollowsColoursUsedOrBitCount) {
  struct Case {
    uint16_t bits;
    uint32_t clrUsed;
    size_t tableBytes;
  } cases[] = {{1, 0, 8}, {4, 0, 64}, {8, 0, 1024}, {8, 16, 64}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits * 1000 + c.clrUsed);
    BmpBytes b;
    b.bitCount = c.bits;
    b.clrUsed = c.clrUsed;
    b.width = 2;
    b.table = Grey(int(c.tableBytes / 4));
    b.pixels = {uint8_t(1 << (8 - c.bits)), 0, 0, 0};  // pixel 0 = 1
    Image* frame = Load(b.Build());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(tableBytes, c.tableBytes);
    EXPECT_EQ(frame->BitCount(), 24);
    EXPECT_EQ(frame->PixelAt(0, 0)[0], 1);  // grey entry 1
    Image::FreeSequence(&head);
  }
}

TEST_F(BmpReaderTest, PixelsAreReadFromTheOffsetBehindAGap) {
  BmpBytes b;
  b.bitCount = 8;
  b.clrUsed = 4;
  b.table = Grey(4);
  b.gap = 6;
  b.pixels = {3, 0, 0, 0};
  Image* frame = Load(b.Build());
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->PixelAt(0, 0)[1], 3);
}

TEST_F(BmpReaderTest, ShortPixelDataLoadsWithOneNoticeAndZeros) {
  BmpBytes b;
  b.width = 2;
  b.height = 2;
  b.sizeImage = 16;
  b.pixels = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8};  // stops in the top row
  Image* frame = Load(b.Build());
  ASSERT_NE(frame, nullptr);
  ExpectOneBox(BoxKind::Information, "BMP file may be incomplete (loaded it anyway)");
  EXPECT_EQ(frame->PixelAt(0, 0)[1], 8);
  EXPECT_EQ(frame->PixelAt(0, 0)[2], 0);
  EXPECT_EQ(frame->PixelAt(1, 0)[0], 0);
}

TEST_F(BmpReaderTest, ImageSizeZeroReadsNothingAndStaysQuiet) {
  BmpBytes b;
  b.sizeImage = 0;
  b.pixels = {9, 9, 9, 0};
  int64_t end = 0;
  Image* frame = Load(b.Build(), &end);
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_EQ(end, 54);
  EXPECT_EQ(frame->PixelAt(0, 0)[0], 0);
}

TEST_F(BmpReaderTest, TopDownRowsAreTurnedRound) {
  BmpBytes b;
  b.height = -2;
  b.pixels = {1, 1, 1, 0, 2, 2, 2, 0};  // top row first
  Image* frame = Load(b.Build());
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->Height(), 2);
  EXPECT_EQ(frame->PixelAt(0, 0)[0], 1);
  EXPECT_EQ(frame->PixelAt(0, 1)[0], 2);
}

TEST_F(BmpReaderTest, NamedRecordsLoadInTurn) {
  auto record = [](const std::string& name, uint8_t value) {
    std::vector<uint8_t> r(4, 0);
    r[0] = uint8_t(name.size());
    for (char ch : name) r.push_back(uint8_t(ch));
    BmpBytes b;
    b.pixels = {value, value, value, 0};
    const std::vector<uint8_t> image = b.Build();
    r.insert(r.end(), image.begin(), image.end());
    return r;
  };
  std::vector<uint8_t> bytes = record(std::string("one\0junk", 8), 5);
  const size_t second = bytes.size();
  const std::vector<uint8_t> more = record("two", 6);
  bytes.insert(bytes.end(), more.begin(), more.end());

  MemoryStream stream(bytes);
  Image temp;
  Image* first = temp.LoadNamedBmp(stream, &head);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(stream.Tell(), int64_t(second));  // offset of bits + image size
  EXPECT_EQ(*first->name, "one");
  temp.Release();
  Image* next = temp.LoadNamedBmp(stream, &head);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(*next->name, "two");
  EXPECT_EQ(head, first);
  EXPECT_EQ(first->next, next);
  EXPECT_EQ(next->PixelAt(0, 0)[0], 6);
  EXPECT_EQ(stream.Tell(), int64_t(bytes.size()));
  EXPECT_TRUE(host.boxes.empty());
}

TEST_F(BmpReaderTest, NamedRecordRefusesOverlongNameAndShortRecord) {
  std::vector<uint8_t> tooLong = {1, 1, 0, 0};  // 257
  tooLong.resize(4 + 257 + 60, 'a');
  MemoryStream stream(tooLong);
  Image temp;
  EXPECT_EQ(temp.LoadNamedBmp(stream, &head), nullptr);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].kind, BoxKind::Error);
  EXPECT_EQ(host.boxes[0].text, "Invalid BMP File (name too long)\n");

  host.boxes.clear();
  const std::vector<uint8_t> cut = {5, 0, 0, 0, 'a', 'b'};
  MemoryStream cutStream(cut);
  Image temp2;
  EXPECT_EQ(temp2.LoadNamedBmp(cutStream, &head), nullptr);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, "Invalid BMP File (too short) (ab)\n");

  host.boxes.clear();
  const std::vector<uint8_t> noLength = {5, 0};
  MemoryStream noLengthStream(noLength);
  EXPECT_EQ(temp2.LoadNamedBmp(noLengthStream, &head), nullptr);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, "Invalid BMP File (too short)\n");
  EXPECT_EQ(head, nullptr);
}

}  // namespace

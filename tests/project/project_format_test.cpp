// The file-format layer on its own: the named picture records, the rules that
// decide whether a picture follows its slot's words, and the refusals that
// name the field and the offset.
#include "engine/project/project_format.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/byte_stream.h"
#include "engine/core/services.h"
#include "engine/imaging/image.h"
#include "platform/headless/headless_host.h"
#include "project/fixture_writer.h"

using namespace fixture;

namespace {

class ProjectFormatTest : public ::testing::Test {
 protected:
  HeadlessHost host;
  Services services{host};
};

TEST_F(ProjectFormatTest, NamedRecordsLoadInTurnUnderTheirNamesUpToAZero) {
  auto record = [](const std::string& name, uint32_t colour) {
    ByteWriter w;
    w.Str(name).Raw(SolidBmp24(1, 1, colour));
    return w.bytes;
  };
  Bytes bytes = record(std::string("one\0junk", 8), 0x050505);
  const size_t second = bytes.size();
  const Bytes more = record("two", 0x060606);
  bytes.insert(bytes.end(), more.begin(), more.end());

  MemoryStream stream(bytes);
  FormatReader reader(stream);
  std::unique_ptr<Image> first = LoadNamedBmp(reader, services);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(stream.Tell(), int64_t(second));  // offset of bits + image size
  EXPECT_EQ(*first->name, "one");
  std::unique_ptr<Image> next = LoadNamedBmp(reader, services);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(*next->name, "two");
  // Each record is a frame of its own; linking them is the loader's part.
  EXPECT_EQ(first->next, nullptr);
  EXPECT_EQ(first->PixelAt(0, 0)[0], 5);
  EXPECT_EQ(next->PixelAt(0, 0)[0], 6);
  EXPECT_EQ(stream.Tell(), int64_t(bytes.size()));
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_FALSE(reader.Error());
}

// A name the layout refuses is no picture's fault: nothing is shown, and the
// reader's error says where and why (the loader reports damage). A picture
// the BMP reader refuses shows the reader's box and leaves no error.
TEST_F(ProjectFormatTest, RefusedNamesAreTheLayoutsAndRefusedPicturesTheReaders) {
  struct Case {
    const char* what;
    Bytes bytes;
    const char* error;  // null: the picture's box instead
  };
  Bytes tooLong = ByteWriter().I32(257).bytes;
  tooLong.resize(4 + 257 + 60, 'a');
  const Case cases[] = {
      {"name of 257 bytes", tooLong,
       "r: at byte 4: frame name: a text of 257 bytes (at most 256 are allowed)"},
      {"name cut short",
       {5, 0, 0, 0, 'a', 'b'},
       "r: at byte 4: frame name: 5 bytes needed, 2 left (the file is truncated or damaged)"},
      {"no length",
       {5, 0},
       "r: at byte 0: frame name: 4 bytes needed, 2 left (the file is truncated or damaged)"},
      {"no BMP behind the name", ByteWriter().Str("ab").I32(0).bytes, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host.boxes.clear();
    MemoryStream stream(c.bytes);
    FormatReader reader(stream);
    EXPECT_EQ(LoadNamedBmp(reader, services), nullptr);
    if (c.error) {
      EXPECT_TRUE(host.boxes.empty());
      EXPECT_EQ(reader.Describe("r"), c.error);
    } else {
      EXPECT_FALSE(reader.Error());
      ASSERT_EQ(host.boxes.size(), 1u);
      EXPECT_EQ(host.boxes[0].text, "Invalid BMP File (wrong header) (ab)\n");
    }
  }
}

// The words of a picture slot, written and read back: the backdrop's present
// flag gates its words, a project that names its files never carries the
// picture, and the picture follows only when both words are 0.
TEST_F(ProjectFormatTest, PictureSlotWordsDecideWhetherThePictureFollows) {
  struct Case {
    PictureSlotKind kind;
    bool embedded;
    int32_t present, word1, word2;
    size_t wordsWritten;
    bool follows;
  } cases[] = {
      {PictureSlotKind::Backdrop, true, 0, 0, 0, 1, false},
      {PictureSlotKind::Backdrop, true, 1, 0, 0, 3, true},
      {PictureSlotKind::Backdrop, true, 1, 0, 7, 3, false},
      {PictureSlotKind::Backdrop, true, 1, 2, 0, 2, false},
      {PictureSlotKind::Backdrop, false, 1, 0, 0, 2, false},
      {PictureSlotKind::Preview, true, 0, 0, 0, 2, true},
      {PictureSlotKind::Preview, true, 0, 1, 0, 1, false},
      {PictureSlotKind::Preview, false, 0, 0, 0, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.kind) << " embedded " << c.embedded << " words "
                                    << c.present << c.word1 << c.word2);
    PictureSlotRecord slot;
    slot.name = "pic.bmp";
    slot.present = c.present;
    slot.word1 = c.word1;
    slot.word2 = c.word2;
    Bytes bytes;
    FormatWriter writer(bytes);
    EXPECT_EQ(WritePictureSlot(writer, c.kind, c.embedded, slot), c.follows);
    EXPECT_EQ(bytes.size(), 4 + slot.name.size() + 4 * c.wordsWritten);
    bytes.push_back(0xAB);  // what comes next must not be read

    MemoryStream stream(bytes);
    FormatReader reader(stream);
    PictureSlotRecord back;
    ASSERT_TRUE(ReadPictureSlot(reader, c.kind, c.embedded, back));
    EXPECT_EQ(back.name, "pic.bmp");
    EXPECT_EQ(back.follows, c.follows);
    EXPECT_EQ(stream.Remaining(), 1);
  }
}

// Counts are refused when the rest of the stream cannot hold that many of
// their least records; a refused frame count is reported where it was read.
TEST_F(ProjectFormatTest, CountsThatTheFileCannotHoldAreRefused) {
  {
    const Bytes bytes = ByteWriter().I32(3).Raw(Bytes(3 * 4 - 1, 0)).bytes;
    MemoryStream stream(bytes);
    FormatReader reader(stream);
    int32_t count = 0;
    EXPECT_FALSE(ReadActorCount(reader, false, count));
    EXPECT_EQ(reader.Describe("p"), "p: at byte 4: actor count 3 does not fit in the file");
  }
  {
    const Bytes fits = ByteWriter().I32(2).Raw(Bytes(2 * kLeastActorName, 0)).bytes;
    MemoryStream stream(fits);
    FormatReader reader(stream);
    int32_t count = 0;
    EXPECT_TRUE(ReadActorCount(reader, false, count));
    EXPECT_EQ(count, 2);
  }
  {
    ActorFields fields;
    fields.frameCount = 2;
    fields.name = "ant";
    Bytes bytes;
    FormatWriter writer(bytes);
    WriteActorFields(writer, fields);
    bytes.resize(bytes.size() + size_t(kLeastFrameRecord) * 2 - 1);
    MemoryStream stream(bytes);
    FormatReader reader(stream);
    ActorFields back;
    EXPECT_FALSE(ReadActorFields(reader, back));
    EXPECT_EQ(reader.Describe("a"), "a: at byte 4: frame count 2 does not fit in the file");
  }
}

}  // namespace

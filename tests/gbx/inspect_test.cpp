// `gbx inspect` reads outside input: damaged files are refused with the place
// and the field at fault, never read past their end.
#include "apps/gbx/inspect.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zip.h>

#include "apps/gbx/png_import.h"
#include "apps/gbx/project_writer.h"
#include "gbx_fixture.h"
#include "status_assert.h"

namespace {

using namespace gbxtest;

// Each test gets its own scratch directory with two pictures and two sounds, a manifest that uses
// them, and Pack to turn a manifest into file bytes. The lengths of these names are counted into
// byte offsets further down, so renaming a file or actor moves those offsets.
class InspectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::path(GBX_BINARY_DIR) / "tests" / "gbx-scratch" /
          ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Rows of 6 and 3 pixels take 18 and 9 bytes, neither a multiple of four, so both pictures
    // need the row padding of the BMP format. The values wrap at 256: i = 24 gives 264, stored as
    // 8.
    std::vector<uint8_t> bgr(6 * 4 * 3);
    for (size_t i = 0; i < bgr.size(); ++i) bgr[i] = uint8_t(i * 11);
    WriteBytes(dir / "a.bmp", Make24BitBmp(6, 4, bgr));
    WriteBytes(dir / "b.bmp", Make24BitBmp(3, 5, std::vector<uint8_t>(3 * 5 * 3, 77)));
    WriteBytes(dir / "tune.mid", {'M', 'T', 'h', 'd', 0, 0, 0, 6});
    WriteBytes(dir / "pop.wav", {'R', 'I', 'F', 'F', 1, 2, 3});
  }

  // A small project: two actors, two sounds, both pictures.
  Json SmallManifest() {
    return Json::parse(R"({
      "sounds": {"backgroundTrack": "tune.mid", "effect2": "pop.wav"},
      "backdrop": "b.bmp", "preview": "a.bmp",
      "show": {"actorCount": 4, "showType": 2},
      "actors": [
        {"name": "ant", "keyColour": "#FF00FF", "tolerance": 3, "frames": ["a.bmp", "b.bmp"]},
        {"name": "bee", "frames": ["b.bmp"]}]})");
  }

  // A second call with the same `files` overwrites the first output, so callers work on the
  // returned bytes. The checks are EXPECT because ASSERT returns without a value and does not
  // compile in a function that has a result.
  std::vector<uint8_t> Pack(const Json& json, bool files = false) {
    Manifest manifest;
    EXPECT_TRUE(Succeeded(ParseManifest(json, dir.string(), manifest)));
    PackOptions options;
    options.files = files;
    const fs::path out = dir / (files ? "files.apj" : "small.apj");
    EXPECT_TRUE(Succeeded(PackManifest(manifest, out.string(), options)));
    return ReadBytes(out);
  }

  fs::path dir;
};

TEST_F(InspectTest, EveryTruncationIsRefused) {
  for (bool files : {false, true}) {
    const std::vector<uint8_t> whole = Pack(SmallManifest(), files);
    Inspection inspection;
    ASSERT_TRUE(Succeeded(InspectBytes(whole, "small", dir.string(), inspection)));
    EXPECT_TRUE(inspection.notes.empty());
    for (size_t n = 0; n < whole.size(); ++n) {
      // The cut copy is a vector of its own, so its size ends at the cut. Lengths run from 0 to
      // one byte short of the whole.
      const std::vector<uint8_t> cut(whole.begin(), whole.begin() + ptrdiff_t(n));
      const Status read = InspectBytes(cut, "small", dir.string(), inspection);
      EXPECT_FALSE(read.Ok()) << "cut at " << n;
      // rfind from position 0 can match only at the start, so this tests a prefix; the offset and
      // field vary with the cut.
      EXPECT_EQ(read.Message().rfind("small: at byte ", 0), 0u) << read.Message();
    }
  }
}

// Damaged fields, each patched into the small project.
TEST_F(InspectTest, DamagedFieldsNameTheField) {
  const std::vector<uint8_t> whole = Pack(SmallManifest());
  Json noActors = SmallManifest();
  noActors["actors"] = Json::array();
  // A project without actors ends in its 4-byte actor count, and what comes before is the same in
  // both files, so the shorter file's size gives the place.
  const size_t actorCountAt = Pack(noActors).size() - 4;
  // The first sound's byte count: behind the header, two flags, four names
  // ("tune.mid", "", "pop.wav", ""), two flags and the slot word.
  const size_t soundCountAt = 6 + 8 + (4 + 8) + 4 + (4 + 7) + 4 + 8 + 4;
  const size_t firstActorAt = actorCountAt + 4;
  // The reported position lies behind the damaged field, which has been read by then: 4 bytes at
  // 14 give 18. The value 0xFFFFFFFF is read as the signed -1, so a check against the upper limit
  // alone would let it pass.
  struct Patch {
    size_t at;
    uint32_t value;
    int bytes;
    std::string error;
  } patches[] = {
      {0, 0x4321, 2, "at byte 2: magic: not 0x1234 (not a Gambolix file)"},
      {4, 3, 2, "at byte 6: file type 3 (1 project, 2 actor)"},
      {14, 256, 4, "at byte 18: szBackgroundTrack: a text of 256 bytes (at most 255 are allowed)"},
      {14, 0xFFFFFFFF, 4,
       "at byte 18: szBackgroundTrack: a text of -1 bytes (at most 255 are allowed)"},
      {soundCountAt, 0x7FFFFFFF, 4,
       "at byte " + std::to_string(soundCountAt + 4) + ": sound data: 2147483647 bytes needed, " +
           std::to_string(whole.size() - soundCountAt - 4) +
           " left (the file is truncated or damaged)"},
      {actorCountAt, 100000, 4,
       "at byte " + std::to_string(actorCountAt + 4) +
           ": actor count 100000 does not fit in the file"},
      {firstActorAt + 6, 0xFFFFFFFF, 4,
       "at byte " + std::to_string(firstActorAt + 10) +
           ": frame count -1 does not fit in the file"},
      {firstActorAt + 4, 1, 2,
       "at byte " + std::to_string(firstActorAt + 6) + ": actor file type: 1 (2 expected)"},
  };
  for (const Patch& patch : patches) {
    std::vector<uint8_t> bytes = whole;
    for (int i = 0; i < patch.bytes; ++i)
      bytes[patch.at + size_t(i)] = uint8_t(patch.value >> (8 * i));
    Inspection inspection;
    const Status read = InspectBytes(bytes, "p", "", inspection);
    EXPECT_FALSE(read.Ok());
    EXPECT_EQ(read.Message(), "p: " + patch.error);
  }
}

TEST_F(InspectTest, PicturesThePlayerCannotReadAreRefused) {
  const std::vector<uint8_t> whole = Pack(SmallManifest());
  Json noActors = SmallManifest();
  noActors["actors"] = Json::array();
  // The first frame's BMP: behind the actor header, the name "ant" and the
  // frame name "a.bmp".
  const size_t bmpAt = Pack(noActors).size() + 34 + 3 + 4 + 5 + 4;
  struct Patch {
    size_t at;  // from the start of the BMP
    uint32_t value;
    std::string reason;
  } patches[] = {
      {30, 1, "a compressed bitmap; save it uncompressed"},
      {28, 32, "32 bits per pixel; only 1, 4, 8 and 24 are read (a PNG is converted)"},
      {14, 12, "an OS/2 bitmap; save it as a Windows bitmap"},
      {34, 0x10000000, "the pixels run past the end"},
      {0, 0x4D43, "not a BMP picture (it does not start with \"BM\")"},
      {14, 108, "information header of 108 bytes; only the 40-byte Windows header is read"},
  };
  for (const Patch& patch : patches) {
    std::vector<uint8_t> bytes = whole;
    // Four bytes are written even where the BMP field has two: 0x4D43 puts 43 4D 00 00 at the
    // start, which reads "CM" and also overwrites half of the file size behind it.
    for (int i = 0; i < 4; ++i)
      bytes[bmpAt + patch.at + size_t(i)] = uint8_t(patch.value >> (8 * i));
    if (patch.at == 28) bytes[bmpAt + 30] = 0;  // bit count is 16 bits wide
    Inspection inspection;
    const Status read = InspectBytes(bytes, "p", "", inspection);
    EXPECT_FALSE(read.Ok());
    const std::string want =
        "p: at byte " + std::to_string(bmpAt) + ": frame picture: " + patch.reason;
    // The position is the start of the BMP, not the damaged field as in the test above. Only the
    // front of the message is compared, so more text may follow the reason.
    EXPECT_EQ(read.Message().substr(0, want.size()), want);
  }

  // What the player reads is read alike: a table of more than 256 colours is
  // read and ignored, and an offset of bits into the headers makes the player
  // take its pixels from there and end the picture early, so that the next
  // record is misread; the inspector reports that misreading.
  std::vector<uint8_t> manyColours = whole;
  manyColours[bmpAt + 46] = 1;
  manyColours[bmpAt + 47] = 1;  // 257
  Inspection inspection;
  EXPECT_TRUE(Succeeded(InspectBytes(manyColours, "p", "", inspection)));
  std::vector<uint8_t> earlyPixels = whole;
  // Byte 10 holds the offset of the pixels, 54 behind headers of 14 and 40 bytes. With 20 the
  // picture ends 34 bytes early, and its last bytes are taken for the next frame's name.
  earlyPixels[bmpAt + 10] = 20;
  const Status early = InspectBytes(earlyPixels, "p", "", inspection);
  EXPECT_FALSE(early.Ok());
  EXPECT_NE(early.Message().find(": frame name: "), std::string::npos) << early.Message();
}

TEST_F(InspectTest, ActorFileRoundTrip) {
  Json json = {{"actor", SmallManifest()["actors"][0]}};
  json["actor"]["version"] = -1;
  json["actor"]["rotateInWidth"] = 7;
  // 300 and -2 do not fit a pair of hex digits, so the colour is given as numbers and must come
  // back unclamped in the same form.
  json["actor"]["keyColour"] = Json{{"red", 300}, {"green", -2}, {"blue", 5}};
  Manifest manifest;
  ASSERT_TRUE(Succeeded(ParseManifest(json, dir.string(), manifest)));
  ASSERT_TRUE(Succeeded(PackManifest(manifest, (dir / "ant.act").string(), PackOptions{})));
  Inspection inspection;
  ASSERT_TRUE(Succeeded(InspectFile((dir / "ant.act").string(), inspection)));
  const Json shown = ManifestToJson(inspection.manifest);
  EXPECT_EQ(shown["actor"]["keyColour"], json["actor"]["keyColour"]);
  EXPECT_EQ(shown["actor"]["version"], -1);
  EXPECT_EQ(shown["actor"]["frames"].size(), 2u);
  ASSERT_TRUE(Succeeded(ExtractInspection(inspection, (dir / "x").string())));
  Manifest again;
  ASSERT_TRUE(Succeeded(LoadManifestFile((dir / "x" / "manifest.json").string(), again)));
  ASSERT_TRUE(Succeeded(PackManifest(again, (dir / "again.act").string(), PackOptions{})));
  // Equal bytes after packing, inspecting, extracting and packing again also cover what is not
  // compared above, such as rotateInWidth and the pixels.
  EXPECT_TRUE(ReadBytes(dir / "again.act") == ReadBytes(dir / "ant.act"));
}

// Names that are not UTF-8 survive as hex, byte for byte.
TEST_F(InspectTest, NonUtf8NamesRoundTrip) {
  Json json = SmallManifest();
  // Byte e4 would open a three-byte UTF-8 sequence, but the 2e behind it cannot continue one.
  // SetUp writes no file of this name, and packing must succeed all the same.
  json["sounds"]["effect3"] =
      Json{{"name", Json{{"hex", "4669736368e42e776176"}}}};  // "Fisch\xe4.wav"
  const std::vector<uint8_t> whole = Pack(json);
  Inspection inspection;
  ASSERT_TRUE(Succeeded(InspectBytes(whole, "p", "", inspection)));
  EXPECT_EQ(inspection.manifest.sounds[3].name, "Fisch\xe4.wav");
  const Json shown = ManifestToJson(inspection.manifest);
  EXPECT_EQ(shown["sounds"]["effect3"]["name"], json["sounds"]["effect3"]["name"]);
}

TEST_F(InspectTest, DamagedPackages) {
  // The first four bytes are a ZIP signature, so the data is taken for a package and refused by
  // the ZIP reader, not for a wrong project magic.
  std::vector<uint8_t> notZip = {'P', 'K', 3, 4, 9, 9, 9, 9, 9, 9, 9, 9};
  // A well-formed archive that lacks the project.
  std::vector<uint8_t> noProject;
  {
    zip_error_t zerror;
    zip_error_init(&zerror);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &zerror);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &zerror);
    ASSERT_NE(archive, nullptr);
    // zip_close gives up the archive's reference to the buffer. This extra one keeps the finished
    // bytes readable afterwards, and zip_source_free below returns it.
    zip_source_keep(buffer);
    // libzip does not copy this text and reads it only in zip_close, so it has to outlive that
    // call; the 0 passed with it means it is not freed.
    static const char kText[] = "not a project";
    zip_file_add(archive, "other.apj", zip_source_buffer(archive, kText, sizeof kText, 0), 0);
    ASSERT_EQ(zip_close(archive), 0);
    zip_stat_t stat;
    ASSERT_EQ(zip_source_stat(buffer, &stat), 0);
    ASSERT_EQ(zip_source_open(buffer), 0);
    noProject.resize(stat.size);
    ASSERT_EQ(zip_source_read(buffer, noProject.data(), stat.size), zip_int64_t(stat.size));
    zip_source_close(buffer);
    zip_source_free(buffer);
    zip_error_fini(&zerror);
  }
  Inspection inspection;
  const Status notRead = InspectBytes(notZip, "pkg", "", inspection);
  EXPECT_FALSE(notRead.Ok());
  EXPECT_EQ(notRead.Message().rfind("pkg: not a readable ZIP archive: ", 0), 0u)
      << notRead.Message();
  const Status empty = InspectBytes(noProject, "pkg", "", inspection);
  EXPECT_FALSE(empty.Ok());
  EXPECT_EQ(empty.Message(), "pkg: the package holds no readable \"GBXxxx.apj\"");
}

// A PNG's transparent pixels become the actor's key colour; elsewhere
// transparency is blended over black.
TEST(PngImportTest, TransparencyBecomesTheKeyColour) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = 3;
  image.height = 1;
  image.format = PNG_FORMAT_RGBA;
  const uint8_t rgba[] = {200, 100, 50, 255, 10, 20, 30, 0, 240, 120, 60, 128};
  png_alloc_size_t size = 0;
  ASSERT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, rgba, 0, nullptr));
  std::vector<uint8_t> png(size);
  ASSERT_TRUE(png_image_write_to_memory(&image, png.data(), &size, 0, rgba, 0, nullptr));
  png.resize(size);
  ASSERT_TRUE(IsPng(png));
  // With a key the clear pixel becomes FF00FF and the half transparent one keeps its full colour.
  // Without a key colours are scaled by alpha: 240 * 128 / 255 is about 120, and the clear pixel
  // turns black.
  struct Row {
    std::optional<uint32_t> key;
    std::vector<uint8_t> bgr;  // the three pixels as stored
  } rows[] = {
      {0xFF00FFu, {50, 100, 200, 255, 0, 255, 60, 120, 240}},
      {std::nullopt, {50, 100, 200, 0, 0, 0, 30, 60, 120}},
  };
  for (const Row& row : rows) {
    std::vector<uint8_t> bmp;
    ASSERT_TRUE(Succeeded(PngToBmp(png, row.key, bmp)));
    // Headers of 14 + 40 bytes, then one row of 9 bytes padded to 12. The comparison below leaves
    // out the three padding bytes.
    ASSERT_EQ(bmp.size(), 54u + 12u);
    EXPECT_EQ(std::vector<uint8_t>(bmp.begin() + 54, bmp.begin() + 63), row.bgr);
  }
}

}  // namespace

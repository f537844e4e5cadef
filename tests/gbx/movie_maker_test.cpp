// The movie maker's steps on files in memory: a movie made from a manifest
// and its files is the very file `gbx pack` writes of them on disk, and a
// movie opened and made again unchanged is the same file.
#include "apps/gbx/movie_maker.h"

#include <gtest/gtest.h>

#include "apps/gbx/project_writer.h"
#include "gbx_fixture.h"
#include "status_assert.h"

namespace {

using namespace gbxtest;

// The source files of the movies: a PNG actor with transparent pixels, a BMP
// actor of two frames, a PNG backdrop, an effect and a background track.
std::vector<NamedFile> SourceFiles(const fs::path& scratch) {
  RgbPicture fish{4, 3, std::vector<uint8_t>(4 * 3 * 3), std::vector<uint8_t>(4 * 3, 255)};
  for (size_t i = 0; i < fish.rgb.size(); ++i) fish.rgb[i] = uint8_t(i * 19);
  fish.alpha[0] = fish.alpha[5] = 0;
  RgbPicture back{8, 6, std::vector<uint8_t>(8 * 6 * 3, 40), {}};
  back.rgb[7] = 200;
  EXPECT_TRUE(Succeeded(WritePng((scratch / "fish.png").string(), fish)));
  EXPECT_TRUE(Succeeded(WritePng((scratch / "back.png").string(), back)));
  std::vector<uint8_t> crab(5 * 2 * 3);
  for (size_t i = 0; i < crab.size(); ++i) crab[i] = uint8_t(250 - i * 3);
  return {{"art/fish.png", ReadBytes(scratch / "fish.png")},
          {"art/crab-0.bmp", Make24BitBmp(5, 2, crab)},
          {"art/crab-1.bmp", Make24BitBmp(2, 3, std::vector<uint8_t>(2 * 3 * 3, 9))},
          {"art/back.png", ReadBytes(scratch / "back.png")},
          {"sounds/pop.wav", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}},
          {"sounds/tune.mid", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1}}};
}

// A manifest naming the source files; `top` holds the keys that differ
// between the cases ("embedded", "package").
std::string ManifestText(const Json& top) {
  Json j = Json::parse(R"({
    "sounds": {"backgroundTrack": "sounds/tune.mid", "effect2": "sounds/pop.wav"},
    "backdrop": "art/back.png",
    "show": {"actorCount": 12, "sizePercent": 150, "speed": 7, "showType": 3, "lifetime": 100,
             "resetInterval": 100, "backdropMode": 1, "backdropColour": "#204060",
             "rotateActors": true},
    "actors": [
      {"name": "fish", "keyColour": "#FF00FF", "frames": ["art/fish.png"]},
      {"name": "crab", "tolerance": 4, "frames": ["art/crab-0.bmp", "art/crab-1.bmp"]}]})");
  j.update(top);
  return j.dump(2);
}

struct MakeCase {
  const char* label;
  const char* top;  // the keys of the case
};

// The source files on disk and in memory, in a scratch folder of the test's own.
class MovieMakerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string label = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : label)
      if (c == '/') c = '-';
    dir = fs::path(GBX_BINARY_DIR) / "tests" / "gbx-scratch" / ("maker-" + label);
    fs::remove_all(dir);
    fs::create_directories(dir);
    sources = SourceFiles(dir);
    for (const NamedFile& file : sources) {
      WriteBytes(dir / file.name, file.bytes);
      memory.Add(file.name, file.bytes);
    }
  }

  fs::path dir;
  std::vector<NamedFile> sources;
  MemoryFiles memory;
};

class MovieFormTest : public MovieMakerTest, public ::testing::WithParamInterface<MakeCase> {};

TEST_P(MovieFormTest, MakesWhatPackWritesAndSavesAnOpenedMovieUnchanged) {
  const std::string text = ManifestText(Json::parse(GetParam().top));
  MadeMovie made;
  ASSERT_TRUE(Succeeded(MakeMovie(text, memory, made)));
  EXPECT_TRUE(made.warnings.empty());

  // `gbx pack` of the same manifest beside the same files.
  Manifest manifest;
  ASSERT_TRUE(Succeeded(ParseManifest(Json::parse(text), dir.string(), manifest)));
  ASSERT_TRUE(Succeeded(PackManifest(manifest, (dir / "packed").string(), PackOptions{})));
  const std::vector<uint8_t> packed = ReadBytes(dir / "packed");
  ASSERT_FALSE(packed.empty());
  EXPECT_TRUE(made.bytes == packed) << "the movie made in memory differs from gbx pack's";

  OpenedMovie opened;
  ASSERT_TRUE(Succeeded(OpenMovie(made.bytes, "made", opened)));
  EXPECT_TRUE(opened.notes.empty());
  MemoryFiles reopened;
  for (const NamedFile& file : opened.files) reopened.Add(file.name, file.bytes);
  MadeMovie again;
  ASSERT_TRUE(Succeeded(MakeMovie(opened.manifestText, reopened, again)));
  EXPECT_TRUE(again.bytes == made.bytes) << "the opened movie saved unchanged differs";
}

INSTANTIATE_TEST_SUITE_P(
    Forms, MovieFormTest,
    ::testing::Values(MakeCase{"project", "{}"}, MakeCase{"package", R"({"package": true})"},
                      MakeCase{"package_naming_files", R"({"package": true, "embedded": false})"}),
    [](const ::testing::TestParamInfo<MakeCase>& info) { return std::string(info.param.label); });

// What the page hands over that cannot make a movie is refused with the
// key at fault, never half made.
TEST_F(MovieMakerTest, RefusesWhatCannotBeMadeWithTheReason) {
  struct Refusal {
    std::string manifest;
    const char* says;
  };
  const Refusal refusals[] = {
      {"{\"show\": ", "not valid JSON"},
      {R"({"show": {"speed": "fast"}})", "show.speed: expected an integer"},
      {R"({"show": {"showType": 9}})", "show.showType is 9"},
      {R"({"actors": [{"name": "eel", "frames": ["art/eel.png"]}]})",
       "actors[0].frames[0].file: cannot read the picture \"art/eel.png\""},
      {R"({"actors": [{"name": "eel", "frames": ["sounds/pop.wav"]}]})",
       "actors[0].frames[0].file: \"sounds/pop.wav\": "},
      {ManifestText(Json{{"embedded", false}}), "save it as a package"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.manifest);
    MadeMovie made;
    const Status status = MakeMovie(r.manifest, memory, made);
    ASSERT_FALSE(status.Ok());
    EXPECT_NE(status.Message().find(r.says), std::string::npos) << status.Message();
    EXPECT_TRUE(made.bytes.empty());
  }
}

TEST_F(MovieMakerTest, WarnsAsPackDoes) {
  MadeMovie made;
  ASSERT_TRUE(
      Succeeded(MakeMovie(ManifestText(Json{{"show", {{"actorCount", 0}}}}), memory, made)));
  ASSERT_EQ(made.warnings.size(), 1u);
  EXPECT_NE(made.warnings[0].find("show.actorCount is 0"), std::string::npos);
}

TEST_F(MovieMakerTest, RefusesADamagedMovieWithTheReason) {
  MadeMovie made;
  ASSERT_TRUE(Succeeded(MakeMovie(ManifestText(Json{{"package", true}}), memory, made)));
  const std::vector<uint8_t> cut(made.bytes.begin(), made.bytes.begin() + made.bytes.size() / 2);
  const std::vector<uint8_t> noise = {'G', 'I', 'F', '8', '9', 'a', 0, 0};
  for (const std::vector<uint8_t>& bytes : {cut, noise}) {
    OpenedMovie opened;
    const Status status = OpenMovie(bytes, "movie.apj", opened);
    ASSERT_FALSE(status.Ok());
    EXPECT_EQ(status.Message().rfind("movie.apj", 0), 0u) << status.Message();
    EXPECT_TRUE(opened.files.empty());
  }
}

}  // namespace

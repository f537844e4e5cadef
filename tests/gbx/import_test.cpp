// Frames imported by `gbx pack` from the files artists keep them in: an
// animated GIF and an APNG (made here by ImageMagick and FFmpeg from frames
// the test draws, partial frames and disposal included), a sprite sheet and
// an Aseprite export (written here). The loaded actors must hold the frames
// drawn, pixel for pixel, transparency as the key colour; damaged and cut
// short files are refused with a message naming them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "apps/gbx/frame_import.h"
#include "apps/gbx/inspect.h"
#include "apps/gbx/manifest.h"
#include "apps/gbx/project_writer.h"
#include "gbx_fixture.h"
#include "status_assert.h"

namespace {

using namespace gbxtest;

// A drawn frame: top-down red, green, blue and opacity.
struct Drawn {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rgba;
};

// A few shapes in a few colours (so that a GIF palette keeps them exactly)
// over a transparent ground; `alphas` are the opacities the shapes take in
// turn, to try the import's threshold.
Drawn Draw(int32_t width, int32_t height, int seed, std::vector<uint8_t> alphas = {255}) {
  static const uint8_t kColours[][3] = {{200, 30, 30},  {30, 160, 40}, {20, 40, 210},
                                        {240, 220, 10}, {10, 10, 10},  {250, 250, 250}};
  Drawn d{width, height, std::vector<uint8_t>(size_t(width) * size_t(height) * 4, 0)};
  for (int s = 0; s < 3; ++s) {
    const int x0 = (seed * 3 + s * 5) % (width - 2), y0 = (seed * 2 + s * 3) % (height - 2);
    const int w = 2 + (seed + s) % (width / 2), h = 2 + (seed * 2 + s) % (height / 2);
    const uint8_t* c = kColours[(seed + s) % 6];
    const uint8_t alpha = alphas[size_t(s) % alphas.size()];
    for (int y = y0; y < std::min(height, y0 + h); ++y)
      for (int x = x0; x < std::min(width, x0 + w); ++x) {
        uint8_t* p = &d.rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
        p[0] = c[0], p[1] = c[1], p[2] = c[2], p[3] = alpha;
      }
  }
  return d;
}

void WriteDrawn(const fs::path& path, const Drawn& d) {
  RgbPicture picture;
  picture.width = d.width;
  picture.height = d.height;
  for (size_t i = 0; i < d.rgba.size(); i += 4) {
    picture.rgb.insert(picture.rgb.end(), &d.rgba[i], &d.rgba[i] + 3);
    picture.alpha.push_back(d.rgba[i + 3]);
  }
  ASSERT_TRUE(Succeeded(WritePng(path.string(), picture)));
}

// What the player must hold for a drawn frame: blue, green, red, keyed
// where the frame is less than half opaque (the loader turns the key colour
// into the white it draws through).
std::vector<uint8_t> Keyed(const Drawn& d) {
  std::vector<uint8_t> bgr;
  for (size_t i = 0; i < d.rgba.size(); i += 4) {
    const bool clear = d.rgba[i + 3] < 128;
    for (int c = 2; c >= 0; --c) bgr.push_back(clear ? 255 : d.rgba[i + size_t(c)]);
  }
  return bgr;
}

bool RunCommand(const std::string& command) { return std::system(command.c_str()) == 0; }

bool HaveProgram(const char* name) {
  return RunCommand(std::string("command -v ") + name + " >/dev/null 2>&1");
}

struct ExpectedActor {
  std::string name;
  std::vector<Drawn> frames;
};

class ImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = fs::path(GBX_BINARY_DIR) / "tests" / "gbx-scratch" / "import" / info->name();
    fs::remove_all(dir);
    fs::create_directories(dir);
  }

  // Packs `json` (embedded) and returns what the pack reported.
  Status Pack(const std::string& json, PackOutput& output) {
    Manifest manifest;
    if (Status s = ParseManifest(Json::parse(json), dir.string(), manifest); !s.Ok()) return s;
    if (Status s = BuildPack(manifest, PackOptions{}, output); !s.Ok()) return s;
    return WritePack((dir / "movie.apj").string(), output);
  }

  // The catalogue holds exactly these actors, in order, each frame keyed.
  void ExpectActors(const std::vector<ExpectedActor>& actors) {
    loaded = LoadShow(host, services, (dir / "movie.apj").string(), false);
    ASSERT_TRUE(loaded.loaded);
    size_t at = 0;
    for (const ExpectedActor& actor : actors) {
      SCOPED_TRACE("actor " + actor.name);
      const size_t first = at;
      for (size_t i = 0; i < actor.frames.size(); ++i, ++at) {
        SCOPED_TRACE("frame " + std::to_string(i));
        ASSERT_LT(at, loaded.catalogue.size());
        const LoadedFrame& frame = loaded.catalogue[at];
        EXPECT_EQ(frame.first, int(first));
        EXPECT_EQ(frame.frameCount, int32_t(actor.frames.size()));
        if (i == 0) {
          EXPECT_EQ(frame.name, actor.name);
        }
        ASSERT_EQ(frame.width, actor.frames[i].width);
        ASSERT_EQ(frame.height, actor.frames[i].height);
        EXPECT_TRUE(frame.bgr == Keyed(actor.frames[i])) << "the pixels differ";
      }
    }
    EXPECT_EQ(at, loaded.catalogue.size());
  }

  HeadlessHost host;
  Services services{host};
  fs::path dir;
  LoadedShow loaded;
};

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

TEST_F(ImportTest, AnimatedFilesGiveEveryFrameWhole) {
  if (!HaveProgram("convert") || !HaveProgram("ffmpeg"))
    GTEST_SKIP() << "needs ImageMagick's convert and ffmpeg";
  // Frames that share most of their pixels, so that both encoders store
  // later frames as changed boxes over earlier ones (GIF disposal, APNG
  // blending), and the decoders must put them back together.
  std::vector<Drawn> gif, apng;
  for (int i = 0; i < 3; ++i) {
    gif.push_back(Draw(20, 14, 1));
    Drawn change = Draw(20, 14, 4 + i);
    for (size_t p = 0; p < change.rgba.size(); p += 4)
      if (change.rgba[p + 3] && p < change.rgba.size() / 2)
        std::copy_n(&change.rgba[p], 4, &gif.back().rgba[p]);
    WriteDrawn(dir / ("g" + std::to_string(i + 1) + ".png"), gif.back());
    // The APNG's shapes are partly opaque: 60 takes the key, 200 does not.
    apng.push_back(Draw(18, 16, 2 + i % 2, {255, 60, 200}));
    WriteDrawn(dir / ("a" + std::to_string(i + 1) + ".png"), apng.back());
  }
  const std::string in = "'" + dir.string() + "/";
  ASSERT_TRUE(RunCommand("convert -delay 10 -dispose background " + in + "g1.png' " + in +
                         "g2.png' " + in + "g3.png' -layers Optimize -loop 0 " + in + "walk.gif'"));
  ASSERT_TRUE(RunCommand("ffmpeg -v error -y -framerate 10 -i " + in +
                         "a%d.png' -pix_fmt rgba -plays 0 " + "-f apng " + in + "swim.png'"));

  PackOutput output;
  const Status packed = Pack(R"({"backdrop": "walk.gif", "preview": "swim.png",
      "show": {"actorCount": 2}, "actors": [
      {"name": "walker", "keyColour": "#FF00FF", "frames": ["walk.gif"]},
      {"name": "swimmer", "keyColour": "#FF00FF", "frames": [{"file": "swim.png"}]}]})",
                             output);
#ifndef GBX_HAVE_FFMPEG
  ASSERT_FALSE(packed.Ok());
  EXPECT_NE(packed.Message().find("GIF/APNG import is not available in this build"),
            std::string::npos)
      << packed.Message();
  return;
#endif
  ASSERT_TRUE(Succeeded(packed));
  ExpectActors({{"walker", gif}, {"swimmer", apng}});
  Inspection inspection;
  ASSERT_TRUE(Succeeded(InspectFile((dir / "movie.apj").string(), inspection)));
  ASSERT_TRUE(inspection.manifest.backdrop.summary.has_value());
  EXPECT_EQ(inspection.manifest.backdrop.summary->width, 20);
  EXPECT_EQ(inspection.manifest.backdrop.summary->height, 14);
  ASSERT_TRUE(inspection.manifest.preview.summary.has_value());
  EXPECT_EQ(inspection.manifest.preview.summary->width, 18);
  EXPECT_EQ(inspection.manifest.preview.summary->height, 16);
  const std::string report = Joined(output.imported);
  EXPECT_NE(report.find("walk.gif: GIF, 3 frames of 20 x 14: the first is the backdrop"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("swim.png: APNG, 3 frames of 18 x 16, transparent pixels take the key "
                        "colour, durations 100 ms each kept"),
            std::string::npos)
      << report;
}

TEST_F(ImportTest, SheetIsCutRowByRow) {
  // Eight frames of 7 x 5 laid out four across and two down, after a margin
  // of 2 and 1 pixel apart; the sheet has a spare strip right and below.
  std::vector<Drawn> frames;
  Drawn sheet{2 + 4 * 8 + 3, 2 + 2 * 6 + 2, {}};
  sheet.rgba.assign(size_t(sheet.width) * size_t(sheet.height) * 4, 77);
  for (int i = 0; i < 8; ++i) {
    frames.push_back(Draw(7, 5, i));
    const int x0 = 2 + (i % 4) * 8, y0 = 2 + (i / 4) * 6;
    for (int y = 0; y < 5; ++y)
      std::copy_n(&frames.back().rgba[size_t(y) * 7 * 4], 7 * 4,
                  &sheet.rgba[(size_t(y0 + y) * size_t(sheet.width) + size_t(x0)) * 4]);
  }
  WriteDrawn(dir / "sheet.png", sheet);
  struct Case {
    const char* count;
    size_t frames;
  };
  for (const Case& c : {Case{"", 8}, Case{R"(, "count": 5)", 5}}) {
    SCOPED_TRACE(c.frames);
    PackOutput output;
    ASSERT_TRUE(Succeeded(
        Pack(std::string(R"({"actors": [{"name": "cut", "keyColour": "#FF00FF", "frames": [
        {"sheet": "sheet.png", "frame": [7, 5], "margin": 2, "spacing": 1)") +
                 c.count + "}]}]}",
             output)));
    ExpectActors({{"cut", std::vector<Drawn>(frames.begin(), frames.begin() + long(c.frames))}});
    EXPECT_EQ(Joined(output.imported), "sheet.png: sheet of 37 x 16, " + std::to_string(c.frames) +
                                           " frames of 7 x 5, transparent pixels take the key "
                                           "colour\n");
  }
}

// An Aseprite export of five frames of 12 x 9, each trimmed to the box of
// its opaque pixels and laid out side by side on the sheet; tag "idle" plays
// frames 0 and 1, "run" frames 2 to 4 there and back.
class AsepriteTest : public ImportTest, public ::testing::WithParamInterface<bool> {
 protected:
  Json Export(const std::vector<Drawn>& frames, const std::vector<int>& durations) {
    Json list = Json::array();
    int sheetWidth = 0;
    std::vector<std::array<int, 4>> boxes;
    for (const Drawn& f : frames) {
      int x0 = f.width, y0 = f.height, x1 = -1, y1 = -1;
      for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x)
          if (f.rgba[(size_t(y) * size_t(f.width) + size_t(x)) * 4 + 3])
            x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      boxes.push_back({x0, y0, x1 - x0 + 1, y1 - y0 + 1});
      sheetWidth += x1 - x0 + 2;
    }
    Drawn sheet{sheetWidth, 9, std::vector<uint8_t>(size_t(sheetWidth) * 9 * 4, 0)};
    int at = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
      const auto [x0, y0, w, h] = boxes[i];
      for (int y = 0; y < h; ++y)
        std::copy_n(&frames[i].rgba[(size_t(y0 + y) * 12 + size_t(x0)) * 4], size_t(w) * 4,
                    &sheet.rgba[(size_t(y) * size_t(sheetWidth) + size_t(at)) * 4]);
      list.push_back({{"filename", "hero " + std::to_string(i) + ".aseprite"},
                      {"frame", {{"x", at}, {"y", 0}, {"w", w}, {"h", h}}},
                      {"rotated", false},
                      {"trimmed", true},
                      {"spriteSourceSize", {{"x", x0}, {"y", y0}, {"w", w}, {"h", h}}},
                      {"sourceSize", {{"w", 12}, {"h", 9}}},
                      {"duration", durations[i]}});
      at += w + 1;
    }
    WriteDrawn(dir / "hero-sheet.png", sheet);
    Json framesJson = list;
    if (GetParam()) {  // json-hash: the same frames keyed by their names
      framesJson = Json::object();
      for (Json& f : list) framesJson[f["filename"].get<std::string>()] = f;
    }
    return {{"frames", framesJson},
            {"meta",
             {{"app", "https://www.aseprite.org/"},
              {"image", "hero-sheet.png"},
              {"format", "RGBA8888"},
              {"size", {{"w", sheetWidth}, {"h", 9}}},
              {"frameTags",
               {{{"name", "idle"}, {"from", 0}, {"to", 1}, {"direction", "forward"}},
                {{"name", "run"}, {"from", 2}, {"to", 4}, {"direction", "pingpong"}}}}}}};
  }
};

TEST_P(AsepriteTest, TagsBecomeActorsOfTrimmedFrames) {
  std::vector<Drawn> f;
  for (int i = 0; i < 5; ++i) f.push_back(Draw(12, 9, i + 1));
  // Idle's durations differ and are dropped; run's are whole multiples of
  // the shortest and kept by holding frame 3 for two steps.
  WriteBytes(dir / "hero.json", [&] {
    const std::string text = Export(f, {100, 150, 100, 200, 100}).dump(1);
    return std::vector<uint8_t>(text.begin(), text.end());
  }());
  PackOutput output;
  ASSERT_TRUE(Succeeded(Pack(R"({"actors": [
      {"name": "hero", "keyColour": "#FF00FF", "frames": [{"aseprite": "hero.json"}]},
      {"name": "runner", "keyColour": "#FF00FF", "frames": [{"aseprite": "hero.json", "tag": "run"}]}]})",
                             output)));
  const std::vector<Drawn> run = {f[2], f[3], f[3], f[4], f[3], f[3]};
  ExpectActors({{"hero-idle", {f[0], f[1]}}, {"hero-run", run}, {"runner", run}});
  const std::string report = Joined(output.imported);
  for (const char* line :
       {"hero.json: Aseprite export of hero-sheet.png, 5 frames of 12 x 9, transparent pixels "
        "take the key colour\n",
        "  tag \"idle\" (frames 1 to 2): actor \"hero-idle\", 2 frames, durations 100/150 ms "
        "dropped",
        "  tag \"run\" (frames 3 to 5): actor \"hero-run\", 6 frames, durations 100/200/100/200 ms "
        "kept as 1/2/1/2 steps",
        ", tag \"run\", durations 100/200/100/200 ms kept as 1/2/1/2 steps"})
    EXPECT_NE(report.find(line), std::string::npos) << line << "\nin\n" << report;
}

INSTANTIATE_TEST_SUITE_P(Layouts, AsepriteTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "json_hash" : "json_array"; });

TEST(HoldStepsTest, KeepsDurationsThatAreWholeSteps) {
  struct Case {
    std::vector<int32_t> durations;
    std::vector<int32_t> steps;  // empty: dropped
  };
  const Case cases[] = {
      {{80, 80, 80}, {1, 1, 1}}, {{100, 200, 100}, {1, 2, 1}}, {{50, 400}, {1, 8}}, {{50, 450}, {}},
      {{100, 150}, {}},          {{100, 0, 100}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(HoldSteps(c.durations), c.steps);
}

// Each kind of file cut short and damaged: refused, the message naming the
// file and the fault.
TEST_F(ImportTest, DamagedAndCutShortFilesAreRefused) {
  const bool animations = HaveProgram("convert") && HaveProgram("ffmpeg");
  if (animations) {
    for (int i = 1; i <= 2; ++i)
      WriteDrawn(dir / ("f" + std::to_string(i) + ".png"), Draw(9, 7, i));
    const std::string in = "'" + dir.string() + "/";
    ASSERT_TRUE(
        RunCommand("convert -delay 10 " + in + "f1.png' " + in + "f2.png' " + in + "a.gif'"));
    ASSERT_TRUE(RunCommand("ffmpeg -v error -y -framerate 10 -i " + in +
                           "f%d.png' -pix_fmt rgba -f apng " + in + "a.apng'"));
  }
  WriteDrawn(dir / "sheet.png", Draw(16, 8, 3));
  for (const auto& [name, x] : {std::pair<const char*, int>{"ok.json", 0}, {"far.json", 14}}) {
    const std::string text = R"({"frames": [{"frame": {"x": )" + std::to_string(x) +
                             R"(, "y": 0, "w": 4, "h": 4}, "duration": 100}],
                                 "meta": {"image": "sheet.png"}})";
    WriteBytes(dir / name, std::vector<uint8_t>(text.begin(), text.end()));
  }

  // Truncated: the first `keep` bytes (negative: all but that many); damaged:
  // the byte at `at` (negative: from the end) set to `value`.
  struct Case {
    const char* label;
    const char* source;
    const char* entry;  // the frame entry, with FILE for the damaged copy
    int keep = 0;
    int at = 0;
    uint8_t value = 0;
    const char* why = "";
    bool animation = false;
  };
  const Case cases[] = {
      {"gif_cut", "a.gif", R"("FILE")", -30, 0, 0, "truncated: the file ends inside", true},
      {"gif_damaged", "a.gif", R"("FILE")", 0, -1, 0x99, "damaged: a block begins with 0x99", true},
      {"apng_cut", "a.apng", R"("FILE")", -40, 0, 0, "truncated: the file ends", true},
      {"apng_damaged", "a.apng", R"("FILE")", 0, 100, 0x5A, "fails its checksum", true},
      {"sheet_cut", "sheet.png", R"({"sheet": "FILE", "frame": [4, 4]})", 60, 0, 0, "PNG", false},
      {"sheet_damaged", "sheet.png", R"({"sheet": "FILE", "frame": [4, 4]})", 0, 20, 0x7F, "PNG"},
      {"sheet_too_small", "sheet.png", R"({"sheet": "FILE", "frame": [20, 4]})", 0, 0, 0,
       "the sheet (16 x 8) holds no whole frame of 20 x 4"},
      {"aseprite_cut", "ok.json", R"({"aseprite": "FILE"})", 40, 0, 0, "not valid JSON"},
      {"aseprite_outside", "far.json", R"({"aseprite": "FILE"})", 0, 0, 0,
       "frame 0's box 4 x 4 at (14, 0) lies outside the sheet's 16 x 8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.animation && !animations) continue;
    std::vector<uint8_t> bytes = ReadBytes(dir / c.source);
    ASSERT_GT(bytes.size(), 70u);
    if (c.keep) bytes.resize(size_t(c.keep > 0 ? c.keep : int(bytes.size()) + c.keep));
    if (c.at || c.value) bytes[size_t(c.at >= 0 ? c.at : int(bytes.size()) + c.at)] = c.value;
    const std::string name = std::string(c.label) + fs::path(c.source).extension().string();
    WriteBytes(dir / name, bytes);
    std::string entry = c.entry;
    entry.replace(entry.find("FILE"), 4, name);
    PackOutput output;
    const Status packed = Pack(R"({"actors": [{"name": "a", "frames": [)" + entry + "]}]}", output);
    ASSERT_FALSE(packed.Ok());
    EXPECT_NE(packed.Message().find("actors[0].frames[0]: \"" + (dir / name).string() + "\": "),
              std::string::npos)
        << packed.Message();
#ifndef GBX_HAVE_FFMPEG
    if (c.animation) continue;
#endif
    EXPECT_NE(packed.Message().find(c.why), std::string::npos) << packed.Message();
  }
}

}  // namespace

// The player page in a real browser (Debian's Chromium, driven headless by
// drive_page.mjs): what its canvas holds after `hold=N` frames is what
// `gbx render` draws for the same movie, size, depth and frame, pixel for
// pixel; a package dropped on the page plays, a damaged one gives the
// desktop's message and the page plays on; the effects start at the frames
// where the show plays them natively; and the maths the shows call rounds in
// WebAssembly as it does here. The site comes from scripts/web-build.sh;
// without it, or without Chromium, the suite says SKIPPED.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "apps/gbx/png_writer.h"
#include "engine/core/exact_math.h"
#include "engine/core/numeric.h"
#include "engine/core/services.h"
#include "engine/imaging/image.h"
#include "engine/project/preview_picture.h"
#include "platform/headless/headless_device.h"
#include "shell/show_fixture.h"

using namespace show_fixture;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

const std::string kGbx = std::string(GBX_BINARY_DIR) + "/src/apps/gbx/gbx";
const std::string kDemoPackage = std::string(GBX_BINARY_DIR) + "/demo/demo-package.apj";
const std::string kSite = GBX_WEB_SITE;
const std::string kDriver = std::string(GBX_SOURCE_DIR) + "/tests/web/drive_page.mjs";
const std::string kPuppeteer = std::string(GBX_SOURCE_DIR) + "/web/node_modules/puppeteer-core";

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

int RunCommand(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The golden renders' lively show, started at once.
ProjectRecipe QuickLivelyShow(int32_t showType, int32_t backdropMode) {
  ProjectRecipe p = LivelyShow(showType, backdropMode);
  p.startDelay = 0;
  return p;
}

// One comparison of the canvas with a render.
struct Shot {
  std::string name;
  std::string movie;  // file name in the suite's movie folder
  int32_t width;
  int32_t height;
  int32_t bits;
  int32_t hold;
};

// The cases: the demo at every depth the page offers, every show type, XOR,
// the starfield, the 8- and 16-bit paths of a show on a picture.
std::vector<Shot> Shots() {
  std::vector<Shot> shots = {{"demo-32", "demo.apj", 320, 240, 32, 45},
                             {"demo-16", "demo.apj", 320, 240, 16, 45},
                             {"demo-8", "demo.apj", 320, 240, 8, 45}};
  for (int32_t type = 0; type <= 7; ++type) {
    const std::string name = "type" + std::to_string(type);
    shots.push_back({name, name + ".apj", 160, 120, 32, 60});
  }
  for (const char* name : {"xor-type0", "xor-type4", "stars"})
    shots.push_back({name, std::string(name) + ".apj", 160, 120, 32, 60});
  for (int32_t bits : {8, 16}) {
    shots.push_back({"type2-" + std::to_string(bits), "type2.apj", 160, 120, bits, 60});
    shots.push_back({"xor-type6-" + std::to_string(bits), "xor-type6.apj", 160, 120, bits, 60});
  }
  return shots;
}

std::string Query(const Shot& s) {
  return "movie=test/" + s.movie + "&size=" + std::to_string(s.width) + "x" +
         std::to_string(s.height) + "&bits=" + std::to_string(s.bits) +
         "&hold=" + std::to_string(s.hold) + "&bare=1";
}

// The render's frame `frame` (from 0) of `movie` as RGB pixels; the trace of
// the render beside it.
RgbPicture RenderedFrame(const std::string& movie, int32_t width, int32_t height, int32_t bits,
                         int32_t frame, const std::string& out) {
  fs::create_directories(out);
  const std::string command = kGbx + " render " + movie + " --size " + std::to_string(width) + "x" +
                              std::to_string(height) + " --bits " + std::to_string(bits) +
                              " --frames " + std::to_string(frame + 1) + " --out " + out +
                              " --trace " + out + "/trace.jsonl 2>" + out + "/stderr.txt";
  RgbPicture picture;
  if (RunCommand(command) != 0) return picture;
  char name[32];
  std::snprintf(name, sizeof name, "/frame%05d.png", frame);
  (void)ReadPng(out + name, picture);
  return picture;
}

// Pixels of the canvas (RGBA) that differ from `picture`; -1 when the sizes
// differ.
int64_t DifferentPixels(const std::string& rgba, int32_t width, int32_t height,
                        const RgbPicture& picture) {
  if (picture.width != width || picture.height != height ||
      rgba.size() != size_t(width) * size_t(height) * 4)
    return -1;
  int64_t differing = 0;
  for (size_t i = 0, j = 0; j < picture.rgb.size(); i += 4, j += 3) {
    if (uint8_t(rgba[i]) != picture.rgb[j] || uint8_t(rgba[i + 1]) != picture.rgb[j + 1] ||
        uint8_t(rgba[i + 2]) != picture.rgb[j + 2])
      ++differing;
  }
  return differing;
}

// The wave sounds the show plays natively, each with the frame it starts
// in, counted as the page counts them: the frames shown when it started.
std::vector<std::pair<int64_t, bool>> NativeWaves(const std::string& movie, int32_t width,
                                                  int32_t height, int32_t frames) {
  HeadlessHost host;
  host.screen = ScreenInfo{width, height, 32, false};
  host.timeSeconds = 0;
  HeadlessWindow window({movie, "/s"}, width, height);
  HeadlessPresenter presenter(width, height);
  HeadlessDevice device(width, height, 32);
  HeadlessAudio audio;
  PosixFiles files;
  Platform platform{host};
  platform.window = &window;
  platform.presenter = &presenter;
  platform.device = &device;
  platform.audio = &audio;
  platform.files = &files;
  SaverSession session(platform);
  session.projectPath = movie;
  std::vector<size_t> callsAtPass;  // audio calls made before each pass
  window.onIdlePass = [&](HeadlessWindow& w) {
    callsAtPass.push_back(audio.calls.size());
    if (int32_t(callsAtPass.size()) == frames) w.Post(WindowMessage{SaverMessage::Close, 0, 0});
  };
  (void)RunScreenSaver(session);
  std::vector<std::pair<int64_t, bool>> waves;
  for (size_t i = 0; i < audio.calls.size(); ++i) {
    if (audio.calls[i].kind != AudioCallKind::PlayWave) continue;
    int64_t frame = 0;
    while (frame < int64_t(callsAtPass.size()) && callsAtPass[size_t(frame)] <= i) ++frame;
    waves.emplace_back(frame, audio.calls[i].loop);
  }
  return waves;
}

// Every run of the page, made once for the suite: one browser for all.
class WebPlayerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    skip = new std::string;
    dir = new TempDir;
    if (!fs::exists(kSite + "/player-module.wasm")) {
      *skip = "no site in " + kSite + " (scripts/web-build.sh builds it)";
      return;
    }
    if (!fs::exists(kPuppeteer)) {
      *skip = "puppeteer-core is missing (npm ci in web/)";
      return;
    }
    const std::string movies = dir->File("movies");
    fs::create_directories(movies);
    fs::copy_file(kDemoPackage, movies + "/demo.apj");
    for (int32_t type = 0; type <= 7; ++type)
      dir->Write("movies/type" + std::to_string(type) + ".apj",
                 ProjectBytes(QuickLivelyShow(type, 3)));
    for (int32_t type : {0, 4, 6}) {
      ProjectRecipe recipe = QuickLivelyShow(type, type == 4 ? 2 : 3);
      recipe.xorMode = 1;
      dir->Write("movies/xor-type" + std::to_string(type) + ".apj", ProjectBytes(recipe));
    }
    ProjectRecipe stars = QuickLivelyShow(5, 0);
    stars.spinRate = 7;
    dir->Write("movies/stars.apj", ProjectBytes(stars));
    // A package cut short: its directory is gone.
    const std::string package = ReadAll(kDemoPackage);
    std::ofstream(movies + "/damaged.apj", std::ios::binary)
        << package.substr(0, package.size() / 2);

    json jobs = json::array();
    for (const Shot& s : Shots()) jobs.push_back({{"name", s.name}, {"query", Query(s)}});
    // Dropped on a page playing another movie: the package, a damaged one,
    // the package again.
    jobs.push_back({{"name", "drops"},
                    {"query", "movie=test/type1.apj&size=320x240&hold=45"},
                    {"drops", {"demo.apj", "damaged.apj", "demo.apj"}},
                    {"dropWaits", {"held", "failed", "held"}}});
    // The saver's behaviour: a move of 3 pixels from where the pointer was
    // first seen leaves the show on, one of 5 ends it.
    jobs.push_back({{"name", "saver"},
                    {"query", "movie=test/demo.apj&size=320x240&saver=1"},
                    {"wait", "playing"},
                    {"moves", {{100, 100}, {102, 101}, {103, 102}}}});
    // The maths on the inputs the shows gave it: the traced headings and
    // rotations (sin, cos) and positions (atan2), from renders of the
    // suite's movies.
    std::vector<double> angles;
    std::vector<std::pair<double, double>> points;
    for (const char* movie : {"demo.apj", "type2.apj", "type3.apj", "type4.apj", "type5.apj"}) {
      const std::string out = dir->File(std::string("trace-") + movie);
      (void)RenderedFrame(movies + "/" + movie, 320, 240, 32, 119, out);
      std::istringstream lines(ReadAll(out + "/trace.jsonl"));
      for (std::string line; std::getline(lines, line);) {
        const json traced = json::parse(line);
        for (const json& a : traced["instances"]) {
          // The shows turn degrees into radians before sin and cos.
          angles.push_back(a["heading"].get<double>() * kDegreesToRadians);
          angles.push_back(a["rotation"].get<double>() * kDegreesToRadians);
          points.emplace_back(a["y"].get<double>() - 120, a["x"].get<double>() - 160);
        }
      }
    }
    json calls = json::array();
    for (double x : angles) {
      calls.push_back({0, x, 0});
      calls.push_back({1, x, 0});
      calls.push_back({6, x, 0});
      calls.push_back({7, x, 0});
    }
    for (const auto& [y, x] : points) {
      calls.push_back({2, y, x});
      calls.push_back({8, y, x});
      calls.push_back({3, x * x + y * y, 0});
      calls.push_back({4, x, 0});
      calls.push_back({5, y, 0});
    }
    mathsCalls = new json(calls);
    jobs.push_back(
        {{"name", "maths"}, {"query", "movie=test/type0.apj&size=64x48&hold=1"}, {"maths", calls}});

    std::ofstream(dir->File("jobs.json")) << jobs.dump();
    const std::string log = dir->File("driver.log");
    const int status = RunCommand("node " + kDriver + " " + kSite + " " + movies + " " +
                                  dir->File("jobs.json") + " " + dir->path + " >" + log + " 2>&1");
    driverLog = new std::string(ReadAll(log));
    if (status == 77) *skip = *driverLog;
  }
  static void TearDownTestSuite() {
    delete dir;
    delete skip;
    delete driverLog;
    delete mathsCalls;
  }
  void SetUp() override {
    if (!skip->empty()) GTEST_SKIP() << "the browser tests are SKIPPED: " << *skip;
  }

  // What the driver wrote for job `name`; null when it wrote nothing.
  static json Record(const std::string& name) {
    const std::string text = ReadAll(dir->File(name + ".json"));
    return text.empty() ? json() : json::parse(text);
  }
  static std::string Canvas(const std::string& name) { return ReadAll(dir->File(name + ".rgba")); }

  static inline TempDir* dir = nullptr;
  static inline std::string* skip = nullptr;
  static inline std::string* driverLog = nullptr;
  static inline json* mathsCalls = nullptr;
};

TEST_F(WebPlayerTest, HeldCanvasIsTheRenderedFrame) {
  for (const Shot& s : Shots()) {
    SCOPED_TRACE(s.name);
    const json record = Record(s.name);
    ASSERT_FALSE(record.is_null()) << *driverLog;
    EXPECT_EQ(record["player"]["frame"], s.hold);
    EXPECT_EQ(record["errors"].size(), 0u) << record["errors"];
    const std::string movie = dir->File("movies/" + s.movie);
    const RgbPicture frame =
        RenderedFrame(movie, s.width, s.height, s.bits, s.hold - 1, dir->File("render-" + s.name));
    const std::string canvas = Canvas(s.name);
    EXPECT_EQ(DifferentPixels(canvas, s.width, s.height, frame), 0);
    if (s.name == "demo-32") {
      // The frame before differs: the comparison can fail.
      const RgbPicture before = RenderedFrame(movie, s.width, s.height, s.bits, s.hold - 2,
                                              dir->File("render-before-" + s.name));
      EXPECT_GT(DifferentPixels(canvas, s.width, s.height, before), 0);
    }
  }
}

TEST_F(WebPlayerTest, DroppedPackagePlaysAndDamagedOneSaysWhyAsTheDesktopDoes) {
  const json record = Record("drops");
  ASSERT_FALSE(record.is_null()) << *driverLog;
  ASSERT_EQ(record["steps"].size(), 3u);
  // Each drop replaced what played before it: the package after the first.
  EXPECT_EQ(record["steps"][1]["state"], "held");
  EXPECT_NE(record["steps"][1]["movie"], record["steps"][0]["movie"]);
  // The damaged package: the state after its drop, and its messages (the
  // first drops gave none), each in the words `gbx render` prints for it.
  EXPECT_EQ(record["steps"][2]["state"], "failed");
  EXPECT_EQ(record["steps"][1]["messages"].size(), 0u);
  const json& messages = record["player"]["messages"];
  ASSERT_FALSE(messages.empty());
  const std::string out = dir->File("render-damaged");
  (void)RenderedFrame(dir->File("movies/damaged.apj"), 320, 240, 32, 0, out);
  const std::string said = ReadAll(out + "/stderr.txt");
  // The page names the movie by its place in the page's memory.
  const std::string pagePath = record["steps"][2]["movie"];
  for (const json& message : messages) {
    std::string text = message["text"];
    if (const size_t at = text.find(pagePath); at != std::string::npos)
      text.replace(at, pagePath.size(), dir->File("movies/damaged.apj"));
    EXPECT_EQ(message["kind"], "error");
    EXPECT_NE(said.find(text), std::string::npos) << "page: " << text << "\ngbx render: " << said;
  }
  // The page played on: the package again, to the rendered frame.
  EXPECT_EQ(record["player"]["state"], "held");
  const RgbPicture frame =
      RenderedFrame(dir->File("movies/demo.apj"), 320, 240, 32, 44, dir->File("render-drop"));
  EXPECT_EQ(DifferentPixels(Canvas("drops"), 320, 240, frame), 0);
}

TEST_F(WebPlayerTest, EffectsStartAtTheFramesTheShowPlaysThem) {
  const json record = Record("demo-32");
  ASSERT_FALSE(record.is_null()) << *driverLog;
  std::vector<std::pair<int64_t, bool>> page;
  for (const json& call : record["player"]["sounds"])
    if (call["call"] == "wave")
      page.emplace_back(call["frame"].get<int64_t>(), call["loop"].get<bool>());
  const std::vector<std::pair<int64_t, bool>> native =
      NativeWaves(dir->File("movies/demo.apj"), 320, 240, 45);
  ASSERT_FALSE(native.empty());
  EXPECT_EQ(page, native);
  // The MIDI track starts with the show.
  const json& first = record["player"]["sounds"][0];
  EXPECT_EQ(first["call"], "midi");
  EXPECT_EQ(first["frame"], 0);
}

TEST_F(WebPlayerTest, SaverEndsOnAMovePastFourPixelsAndShowsThePreview) {
  const json record = Record("saver");
  ASSERT_FALSE(record.is_null()) << *driverLog;
  EXPECT_EQ(record["moveStates"], json({"playing", "playing", "ended"}));
  // The movie's preview picture, centred on a black canvas.
  HeadlessHost host;
  Services services(host);
  const std::unique_ptr<Image> preview = LoadPreviewPicture(dir->File("movies/demo.apj"), services);
  ASSERT_TRUE(preview);
  const RgbPicture picture = ToRgb(*preview);
  const std::string canvas = Canvas("saver");
  ASSERT_EQ(canvas.size(), size_t(320 * 240 * 4));
  const int32_t left = (320 - picture.width) / 2, top = (240 - picture.height) / 2;
  int64_t differing = 0;
  for (int32_t y = 0; y < 240; ++y) {
    for (int32_t x = 0; x < 320; ++x) {
      const bool inside =
          x >= left && y >= top && x < left + picture.width && y < top + picture.height;
      const uint8_t* want =
          inside ? &picture.rgb[(size_t(y - top) * size_t(picture.width) + size_t(x - left)) * 3]
                 : nullptr;
      const size_t at = (size_t(y) * 320 + size_t(x)) * 4;
      for (int c = 0; c < 3; ++c) {
        if (uint8_t(canvas[at + size_t(c)]) != (want ? want[c] : 0)) {
          ++differing;
          break;
        }
      }
    }
  }
  EXPECT_EQ(differing, 0);
}

// sqrt, floor and trunc are exact in both maths libraries (glibc's here,
// musl's in Emscripten); their sin, cos and atan2 are not correctly rounded
// and answer one unit in the last place apart on some of the shows' inputs
// (never so that a pixel moves: the canvases above). The engine's portable
// sin, cos and atan2 give the same doubles in both.
TEST_F(WebPlayerTest, MathsAgreesWithTheDesktopToTheLastPlace) {
  const json record = Record("maths");
  ASSERT_FALSE(record.is_null()) << *driverLog;
  const json& results = record["maths"];
  ASSERT_EQ(results.size(), mathsCalls->size());
  ASSERT_GT(results.size(), 1000u);
  std::map<int, std::pair<size_t, size_t>> apart;  // by function: calls, one place apart
  for (size_t i = 0; i < results.size(); ++i) {
    const json& call = (*mathsCalls)[i];
    const int fn = call[0];
    const double a = call[1], b = call[2];
    const double native = fn == 0   ? std::sin(a)
                          : fn == 1 ? std::cos(a)
                          : fn == 2 ? std::atan2(a, b)
                          : fn == 3 ? std::sqrt(a)
                          : fn == 4 ? std::floor(a)
                          : fn == 5 ? std::trunc(a)
                          : fn == 6 ? ExactSin(a)
                          : fn == 7 ? ExactCos(a)
                                    : ExactAtan2(a, b);
    const double browser = results[i].is_string() ? -0.0 : results[i].get<double>();
    const int64_t places = std::bit_cast<int64_t>(native) - std::bit_cast<int64_t>(browser);
    ++apart[fn].first;
    if (places == 0) continue;
    ++apart[fn].second;
    const bool exact = fn >= 3;
    EXPECT_TRUE(!exact && (places == 1 || places == -1))
        << "fn " << fn << " (" << a << ", " << b << "): native " << native << ", browser "
        << browser;
  }
  const char* names[] = {"sin",   "cos",          "atan2",        "sqrt",          "floor",
                         "trunc", "portable sin", "portable cos", "portable atan2"};
  for (const auto& [fn, counts] : apart) {
    EXPECT_GT(counts.first, 100u) << names[fn];
    std::printf("%s: %zu of %zu one place apart\n", names[fn], counts.second, counts.first);
  }
}

}  // namespace

// The desktop saver end to end: the built gambolix on an X server of the
// test's own (Xvfb), with real SDL and real X11, checked against `gbx render`
// of the same movie.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <tuple>

#include "desktop_harness.h"
#include "engine/imaging/image.h"
#include "engine/imaging/text_label.h"
#include "resources/saver_bitmap.h"
#include "shell/show_fixture.h"
#include "status_assert.h"

using namespace desktop;
namespace fs = std::filesystem;

namespace {

const std::string kSaver = GBX_SAVER_PROGRAM;
const std::string kGbx = GBX_TOOL_PROGRAM;
const std::string kDemo = std::string(GBX_BINARY_DIR) + "/demo/demo.apj";
const std::string kDemoAssets = std::string(GBX_BINARY_DIR) + "/demo/assets";
const std::string kHolding = "gambolix: holding frame";

// The exit code of a program that ended normally; -1 otherwise.
int ExitCodeOf(const std::optional<int>& status) {
  return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

class DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (FindProgram("Xvfb").empty())
      GTEST_SKIP() << "Xvfb is not installed: no X server to test on";
  }

  // An X server of `width` x `height` at `depth` bits.
  void StartServer(int32_t width, int32_t height, int32_t depth = 24) {
    server = std::make_unique<XServer>(width, height, depth);
    ASSERT_TRUE(server->Running()) << "Xvfb did not start";
    fs::create_directories(dir.File("tmp"));
    fs::create_directories(dir.File("config"));
  }

  // The environment of a saver: its display, a private temporary folder and
  // profile, and audio that needs no sound card.
  std::map<std::string, std::string> SaverEnv() const {
    return {{"DISPLAY", server->display},
            {"TMPDIR", dir.File("tmp")},
            {"XDG_CONFIG_HOME", dir.File("config")},
            {"SDL_AUDIODRIVER", "dummy"},
            {"XSCREENSAVER_WINDOW", ""},
            {"LSAN_OPTIONS", "suppressions=" GBX_SOURCE_DIR "/tests/desktop/sdl_leaks.supp"}};
  }

  // `gbx render` of the movie: frame `frame` (from 0), or the preview; with
  // `extra` options, and the backdrop fitted as the saver fits it by default.
  RgbPicture Render(const std::string& movie, int32_t width, int32_t height, int32_t bits,
                    int32_t frame, bool preview = false, const std::string& desktop = "",
                    const std::vector<std::string>& extra = {}) {
    std::vector<std::string> options = {"--backdrop-fit", "fill"};
    options.insert(options.end(), extra.begin(), extra.end());
    if (!desktop.empty()) options.insert(options.begin(), {"--desktop", desktop});
    const std::string out = dir.File("render" + std::to_string(renders++));
    const Rendered rendered =
        RenderWithGbx({kGbx, movie, width, height, bits, frame, preview, options, out});
    EXPECT_TRUE(rendered.failure.empty()) << rendered.failure;
    return rendered.picture;
  }

  // The root window as the X server holds it.
  RgbPicture Screenshot() {
    RgbPicture picture = CaptureScreen(server->display);
    EXPECT_GT(picture.width, 0) << "no screenshot of " << server->display;
    return picture;
  }

  // The part of `picture` at (x, y), width x height.
  static RgbPicture Crop(const RgbPicture& picture, int32_t x, int32_t y, int32_t width,
                         int32_t height) {
    RgbPicture part;
    part.width = width;
    part.height = height;
    for (int32_t row = y; row < y + height && row < picture.height; ++row) {
      const uint8_t* from = picture.rgb.data() + (size_t(row) * size_t(picture.width) + x) * 3;
      part.rgb.insert(part.rgb.end(), from, from + size_t(width) * 3);
    }
    return part;
  }

  void Xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {FindProgram("xdotool")};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_EQ(RunProgram(argv, {{"DISPLAY", server->display}}, dir.File("xdotool.log")), 0);
  }

  // The files left in the saver's temporary folder.
  std::vector<std::string> TemporaryFiles() const {
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(dir.File("tmp")))
      left.push_back(entry.path().string());
    return left;
  }

  // The maximum amplitude (0..1) of the captured sound from `start` seconds
  // on for `length` seconds.
  double Loudness(const std::string& capture, const std::string& start, const std::string& length) {
    const std::string stat = dir.File("stat.txt");
    fs::remove(stat);
    EXPECT_EQ(RunProgram({FindProgram("sox"), "-t", "raw", "-r", "44100", "-e", "signed", "-b",
                          "16", "-c", "2", capture, "-n", "trim", start, length, "stat"},
                         {}, stat),
              0)
        << ReadFile(stat);
    const std::string text = ReadFile(stat);
    const size_t at = text.find("Maximum amplitude:");
    if (at == std::string::npos) {
      ADD_FAILURE() << text;
      return 0;
    }
    return std::stod(text.substr(at + 18));
  }

  // A movie of one small actor over a solid colour with `track` (a file in
  // the test folder) as its looping background track.
  std::string MovieWithTrack(const std::string& track) {
    const std::string manifest = dir.File("movie.json");
    std::ofstream(manifest) << R"({ "version": 1, "embedded": true, "loopBackgroundTrack": true,
      "sounds": {"backgroundTrack": ")"
                            << dir.File(track) << R"("},
      "show": {"actorCount": 2, "showType": 0, "backdropMode": 2, "backdropColour": "#102030",
               "speed": 4, "lifetime": 100, "resetInterval": 100},
      "actors": [{"name": "star", "keyColour": "#FFFFFF", "tolerance": 0,
                  "frames": [")"
                            << kDemoAssets << R"(/star1.bmp"]}] })";
    const std::string movie = dir.File("movie.apj");
    EXPECT_EQ(RunProgram({kGbx, "pack", manifest, "-o", movie}, {}, dir.File("pack.log")), 0)
        << ReadFile(dir.File("pack.log"));
    return movie;
  }

  // starfield.apj and desktop.apj in the test's folder: the show fixture's
  // movie over the starfield and over the desktop copy.
  void WriteBackdropMovies() const {
    show_fixture::ProjectRecipe starfield;
    starfield.backdropMode = 0;
    show_fixture::ProjectRecipe desktopBackdrop;
    desktopBackdrop.backdropMode = 1;
    WriteFile(dir.File("starfield.apj"), show_fixture::ProjectBytes(starfield));
    WriteFile(dir.File("desktop.apj"), show_fixture::ProjectBytes(desktopBackdrop));
  }
  static void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  static void WritePicture(const std::string& path, const RgbPicture& picture) {
    ASSERT_TRUE(Succeeded(WritePng(path, picture)));
  }

  TempDir dir;
  std::unique_ptr<XServer> server;
  int renders = 0;
  int shots = 0;
};

// Full screen, found beside the saver by its own name: the screen is the
// render's frame, at the display's depth and on the 256-colour path, over a
// picture, over the starfield (single pixels on the screen) and over the
// desktop as it was before the saver appeared.
TEST_F(DesktopTest, FullScreenShowIsTheRenderedFrame) {
  StartServer(640, 480);
  WriteBackdropMovies();
  // The desktop the saver will find: the server's own root pattern.
  const RgbPicture before = Screenshot();
  WritePicture(dir.File("desktop.png"), before);
  struct Case {
    std::string movie;
    int32_t bits;
    std::string desktop;  // the picture that stands for the desktop in the render
  };
  const Case cases[] = {{kDemo, 32, ""},
                        {kDemo, 8, ""},
                        {dir.File("starfield.apj"), 32, ""},
                        {dir.File("starfield.apj"), 8, ""},
                        {dir.File("desktop.apj"), 32, dir.File("desktop.png")}};
  fs::create_symlink(kSaver, dir.File("Sea.scr"));
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.movie + " at " + std::to_string(c.bits) + " bits");
    // Sea.scr plays Sea.apj: the saver's name with "apj" for its last three.
    fs::remove(dir.File("Sea.apj"));
    fs::create_symlink(c.movie, dir.File("Sea.apj"));
    const std::string log = dir.File("saver" + std::to_string(n++) + ".log");
    Process saver({dir.File("Sea.scr"), "/s", "--hold-after-frames", "12", "--bits",
                   std::to_string(c.bits), "--no-boxes"},
                  SaverEnv(), log);
    ASSERT_TRUE(WaitForText(log, kHolding, 30)) << ReadFile(log);
    const RgbPicture shot = Screenshot();
    EXPECT_EQ(DifferentPixels(shot, Render(c.movie, 640, 480, c.bits, 11, false, c.desktop)), 0);
    // Another frame (and another desktop) differs: the comparison can fail.
    EXPECT_GT(DifferentPixels(shot, Render(c.movie, 640, 480, c.bits, 10)), 0);
    Xdotool({"key", "space"});
    EXPECT_EQ(ExitCodeOf(saver.Wait(10)), 0) << ReadFile(log);
  }
}

// --window WxH: the show in an ordinary window, centred, at that size; it is
// for watching, so a movement of the mouse leaves it open and a key ends it.
TEST_F(DesktopTest, OrdinaryWindowPlaysTheShow) {
  StartServer(640, 480);
  const std::string log = dir.File("saver.log");
  Process saver({kSaver, "--window", "320x200", "--hold-after-frames", "9", "--no-boxes", kDemo},
                SaverEnv(), log);
  ASSERT_TRUE(WaitForText(log, kHolding, 30)) << ReadFile(log);
  const RgbPicture shot = Screenshot();
  EXPECT_EQ(DifferentPixels(Crop(shot, 160, 140, 320, 200), Render(kDemo, 320, 200, 32, 8)), 0);

  Xdotool({"mousemove_relative", "--", "40", "30"});
  EXPECT_FALSE(saver.Wait(1).has_value()) << ReadFile(log);
  Xdotool({"key", "q"});
  EXPECT_EQ(ExitCodeOf(saver.Wait(10)), 0) << ReadFile(log);
}

// The device back-end, on SDL surfaces: by default on an X server of depth
// 16 (5-6-5 pixels), asked for on one of depth 24 (32-bit pixels, where memory
// is the default). The screen is the render's frame with the same back-end
// and depth, over a picture, over the starfield and over the desktop.
TEST_F(DesktopTest, DeviceBackEndShowsTheRenderedFrame) {
  WriteBackdropMovies();
  struct Case {
    int32_t depth;
    std::vector<std::string> options;
    int32_t renderBits;
    const char* said;
  };
  const Case cases[] = {{16, {}, 16, "gambolix: device back-end at 16 bits"},
                        {24, {"--backend", "device"}, 24, "gambolix: device back-end at 32 bits"}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE("depth " + std::to_string(c.depth));
    StartServer(640, 480, c.depth);
    WritePicture(dir.File("desktop.png"), Screenshot());
    for (const std::string& movie : {kDemo, dir.File("starfield.apj"), dir.File("desktop.apj")}) {
      SCOPED_TRACE(movie);
      const std::string log = dir.File("saver" + std::to_string(n++) + ".log");
      std::vector<std::string> argv = {kSaver, "/s",         "--hold-after-frames",
                                       "12",   "--no-boxes", "--verbose"};
      argv.insert(argv.end(), c.options.begin(), c.options.end());
      argv.push_back(movie);
      Process saver(argv, SaverEnv(), log);
      ASSERT_TRUE(WaitForText(log, kHolding, 30)) << ReadFile(log);
      EXPECT_NE(ReadFile(log).find(c.said), std::string::npos) << ReadFile(log);
      const RgbPicture shot = Screenshot();
      const std::string desktop = movie == dir.File("desktop.apj") ? dir.File("desktop.png") : "";
      EXPECT_EQ(DifferentPixels(shot, Render(movie, 640, 480, c.renderBits, 11, false, desktop)),
                0);
      // Another frame (and another desktop) differs: the comparison can fail.
      EXPECT_GT(DifferentPixels(shot, Render(movie, 640, 480, c.renderBits, 10)), 0);
      Xdotool({"key", "space"});
      EXPECT_EQ(ExitCodeOf(saver.Wait(10)), 0) << ReadFile(log);
    }
  }
}

// --scale 2: the show plays on a screen half the size each way and every
// pixel of it is a 2 x 2 block on the display, on both back-ends, through
// the palette, with the stars' single pixels and over the desktop copy (of a
// desktop of fine lines): the screen is `gbx render --scale 2`
// of the same frame (which the render suite holds to the logical render
// enlarged). A mouse movement counts in the show's pixels.
TEST_F(DesktopTest, ScaledShowIsTheScaledRender) {
  WriteBackdropMovies();
  struct Case {
    int32_t depth;
    std::vector<std::string> options;
    int32_t renderBits;
    std::string renderBackEnd;
    std::string movie;
  };
  const std::string starfield = dir.File("starfield.apj"), desktopMovie = dir.File("desktop.apj");
  const Case cases[] = {
      {24, {}, 32, "memory", kDemo},        {24, {"--bits", "8"}, 8, "memory", starfield},
      {24, {}, 32, "memory", desktopMovie}, {24, {"--backend", "device"}, 24, "device", starfield},
      {16, {}, 16, "device", kDemo},        {16, {}, 16, "device", desktopMovie},
  };
  // A desktop of fine lines 3 and 5 pixels apart, which a copy of every
  // other pixel shows otherwise than the desktop itself.
  const std::string xsetroot = FindProgram("xsetroot");
  int32_t depth = 0;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.movie + " at depth " + std::to_string(c.depth) + ", " + c.renderBackEnd);
    if (c.movie == desktopMovie && xsetroot.empty()) {
      std::printf("xsetroot is not installed: the scaled desktop copy is not checked\n");
      continue;
    }
    if (c.depth != depth) {
      StartServer(640, 480, c.depth);
      if (!xsetroot.empty()) {
        ASSERT_EQ(RunProgram({xsetroot, "-mod", "3", "5", "-fg", "#E0C020", "-bg", "#203060"},
                             {{"DISPLAY", server->display}}, dir.File("xsetroot.log")),
                  0);
      }
      WritePicture(dir.File("desktop.png"), Screenshot());
      depth = c.depth;
    }
    const std::string log = dir.File("scaled" + std::to_string(n++) + ".log");
    std::vector<std::string> argv = {
        kSaver, "/s", "--hold-after-frames", "12", "--no-boxes", "--verbose", "--scale", "2"};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.push_back(c.movie);
    Process saver(argv, SaverEnv(), log);
    ASSERT_TRUE(WaitForText(log, kHolding, 30)) << ReadFile(log);
    EXPECT_NE(ReadFile(log).find("gambolix: scale 2"), std::string::npos) << ReadFile(log);
    const RgbPicture shot = Screenshot();
    const std::string desktop = c.movie == desktopMovie ? dir.File("desktop.png") : "";
    const std::vector<std::string> scaled = {"--scale", "2", "--backend", c.renderBackEnd};
    EXPECT_EQ(
        DifferentPixels(shot, Render(c.movie, 640, 480, c.renderBits, 11, false, desktop, scaled)),
        0);
    // The unscaled frame differs: the comparison can fail.
    EXPECT_GT(DifferentPixels(shot, Render(c.movie, 640, 480, c.renderBits, 11, false, desktop,
                                           {"--backend", c.renderBackEnd})),
              0);
    if (n == 1) {
      // 3 pixels of the display are 1 of the show: no movement yet.
      Xdotool({"mousemove_relative", "--", "3", "0"});
      Xdotool({"mousemove_relative", "--", "3", "0"});
      EXPECT_FALSE(saver.Wait(1).has_value()) << "6 pixels ended the saver: " << ReadFile(log);
      Xdotool({"mousemove_relative", "--", "20", "0"});
    } else {
      Xdotool({"key", "space"});
    }
    EXPECT_EQ(ExitCodeOf(saver.Wait(10)), 0) << ReadFile(log);
  }
}

// Every device surface lost before frame 6, as when the device is reset: the
// frame restores them and shows the same picture as a render in which nothing
// was lost (the demo leaves no stamps), with no message and no crash.
TEST_F(DesktopTest, LostSurfacesAreRestoredWithinTheFrame) {
  struct Case {
    int32_t depth;
    std::vector<std::string> options;
    int32_t renderBits;
  };
  const Case cases[] = {{16, {}, 16}, {24, {"--backend", "device"}, 24}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE("depth " + std::to_string(c.depth));
    StartServer(640, 480, c.depth);
    const std::string log = dir.File("saver" + std::to_string(n++) + ".log");
    std::vector<std::string> argv = {
        kSaver, "/s", "--lose-surfaces-at", "6", "--hold-after-frames", "7", "--no-boxes"};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.push_back(kDemo);
    Process saver(argv, SaverEnv(), log);
    ASSERT_TRUE(WaitForText(log, kHolding, 30)) << ReadFile(log);
    const RgbPicture shot = Screenshot();
    EXPECT_EQ(DifferentPixels(shot, Render(kDemo, 640, 480, c.renderBits, 6, false, "",
                                           {"--lose-surfaces-at", "6"})),
              0);
    EXPECT_EQ(DifferentPixels(shot, Render(kDemo, 640, 480, c.renderBits, 6)), 0);
    Xdotool({"key", "space"});
    EXPECT_EQ(ExitCodeOf(saver.Wait(10)), 0) << ReadFile(log);
    // No box, and no line of the saver's but the one that says it holds.
    const std::string said = ReadFile(log);
    EXPECT_EQ(said.find("Error"), std::string::npos) << said;
    EXPECT_EQ(said.find("gambolix:"), said.rfind("gambolix:")) << said;
  }
}

// Unplugged with --battery-fps 0, the playing show's screen goes black;
// once the mains supply is back on line the show goes on from where it was
// and its picture is whole again, the same as a render that never blanked,
// on either back-end. The power source is a fake power-supply folder,
// read every two seconds; no frame is drawn while blank, so the held frame
// is the same whenever the readings fall.
TEST_F(DesktopTest, BatteryBlanksTheScreenAndMainsBringsTheWholeShowBack) {
  struct Case {
    int32_t depth;
    const char* backend;
    int32_t renderBits;
  };
  const Case cases[] = {{24, "memory", 32}, {16, "device", 16}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.backend) + " at depth " + std::to_string(c.depth));
    StartServer(320, 240, c.depth);
    const std::string supplies = dir.File("power" + std::to_string(n));
    fs::create_directories(supplies + "/AC");
    fs::create_directories(supplies + "/BAT0");
    std::ofstream(supplies + "/AC/type") << "Mains\n";
    std::ofstream(supplies + "/AC/online") << "1\n";
    std::ofstream(supplies + "/BAT0/type") << "Battery\n";
    const std::string log = dir.File("saver" + std::to_string(n++) + ".log");
    // 60 frames at 10 a second: the blank falls well inside them.
    Process saver({kSaver, "/s", "--battery-fps", "0", "--power-supplies", supplies, "--max-fps",
                   "10", "--hold-after-frames", "60", "--backend", c.backend, "--verbose",
                   "--no-sound", "--no-boxes", kDemo},
                  SaverEnv(), log);
    ASSERT_TRUE(WaitForText(log, "back-end at", 30)) << ReadFile(log);
    std::ofstream(supplies + "/AC/online") << "0\n";
    ASSERT_TRUE(WaitForText(log, "gambolix: on battery power: the screen blanked", 10))
        << ReadFile(log);
    RgbPicture black;
    black.width = 320;
    black.height = 240;
    black.rgb.assign(size_t(320) * 240 * 3, 0);
    EXPECT_EQ(DifferentPixels(Screenshot(), black), 0);
    EXPECT_EQ(ReadFile(log).find(kHolding), std::string::npos) << ReadFile(log);

    std::ofstream(supplies + "/AC/online") << "1\n";
    ASSERT_TRUE(WaitForText(log, kHolding, 30)) << ReadFile(log);
    EXPECT_NE(ReadFile(log).find("gambolix: on mains power"), std::string::npos) << ReadFile(log);
    const RgbPicture shot = Screenshot();
    EXPECT_EQ(DifferentPixels(shot, Render(kDemo, 320, 240, c.renderBits, 59)), 0);
    EXPECT_GT(DifferentPixels(shot, black), 0);
    Xdotool({"key", "space"});
    EXPECT_EQ(ExitCodeOf(saver.Wait(10)), 0) << ReadFile(log);
  }
}

// On battery the pace is the lower of the show's own rate and
// --battery-fps, as the saver says once it has read the power source.
TEST_F(DesktopTest, BatteryPaceIsTheLowerOfTheTwoRates) {
  struct Case {
    std::vector<std::string> options;
    const char* said;
  };
  const Case cases[] = {
      {{}, "gambolix: on battery power: at most 30 frames a second"},
      {{"--battery-fps", "5"}, "gambolix: on battery power: at most 5 frames a second"},
      {{"--battery-fps", "5", "--max-fps", "2"},
       "gambolix: on battery power: at most 2 frames a second"},
  };
  StartServer(160, 120);
  const std::string supplies = dir.File("power");
  fs::create_directories(supplies + "/ADP1");
  fs::create_directories(supplies + "/BAT1");
  std::ofstream(supplies + "/ADP1/type") << "Mains\n";
  std::ofstream(supplies + "/ADP1/online") << "0\n";
  std::ofstream(supplies + "/BAT1/type") << "Battery\n";
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    const std::string log = dir.File("saver" + std::to_string(n++) + ".log");
    std::vector<std::string> argv = {kSaver,   "--window",   "80x60",     "--power-supplies",
                                     supplies, "--no-sound", "--no-boxes"};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.push_back(kDemo);
    Process saver(argv, SaverEnv(), log);
    ASSERT_TRUE(WaitForText(log, "gambolix: on battery power", 30)) << ReadFile(log);
    EXPECT_NE(ReadFile(log).find(c.said), std::string::npos) << ReadFile(log);
    Xdotool({"key", "q"});
    EXPECT_EQ(ExitCodeOf(saver.Wait(10)), 0) << ReadFile(log);
  }
}

// A --window saver whose window is made larger: SDL gives it a new surface,
// and a frame later the window shows the show again, at its size, black
// beyond it; on either back-end.
TEST_F(DesktopTest, ResizedWindowIsWholeAgainAFrameLater) {
  struct Case {
    int32_t depth;
    const char* backend;
    int32_t renderBits;
  };
  const Case cases[] = {{24, "device", 24}, {24, "memory", 32}, {16, "device", 16}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.backend) + " at depth " + std::to_string(c.depth));
    StartServer(640, 480, c.depth);
    const std::string log = dir.File("saver" + std::to_string(n++) + ".log");
    // 100 frames at 25 a second leave four seconds for the resize.
    Process saver({kSaver, "--window", "320x200", "--max-fps", "25", "--hold-after-frames", "100",
                   "--backend", c.backend, "--no-boxes", kDemo},
                  SaverEnv(), log);
    const std::string found = dir.File("window" + std::to_string(n) + ".txt");
    ASSERT_EQ(RunProgram({FindProgram("xdotool"), "search", "--sync", "--name", "Gambolix"},
                         {{"DISPLAY", server->display}}, found),
              0);
    const std::string id = ReadFile(found).substr(0, ReadFile(found).find('\n'));
    Xdotool({"windowsize", id, "400", "260"});
    ASSERT_TRUE(WaitForText(log, kHolding, 30)) << ReadFile(log);
    const RgbPicture shot = Screenshot();
    // The window stays at (160, 140), where it was centred.
    EXPECT_EQ(
        DifferentPixels(Crop(shot, 160, 140, 320, 200), Render(kDemo, 320, 200, c.renderBits, 99)),
        0);
    RgbPicture black;
    for (const auto& [x, y, w, h] :
         {std::tuple{480, 140, 80, 260}, std::tuple{160, 340, 320, 60}}) {
      black.width = w;
      black.height = h;
      black.rgb.assign(size_t(w) * size_t(h) * 3, 0);
      EXPECT_EQ(DifferentPixels(Crop(shot, x, y, w, h), black), 0) << x << "," << y;
    }
    Xdotool({"key", "q"});
    EXPECT_EQ(ExitCodeOf(saver.Wait(10)), 0) << ReadFile(log);
  }
}

// --fps: the measured rate and the load over the show in the bottom-left
// corner, one line each, and nothing else of the picture changed.
TEST_F(DesktopTest, FrameRateLabelIsDrawnInTheCornerOnly) {
  StartServer(320, 200);
  const std::string log = dir.File("saver.log");
  Process saver(
      {kSaver, "--window", "320x200", "--fps", "--hold-after-frames", "40", "--no-boxes", kDemo},
      SaverEnv(), log);
  ASSERT_TRUE(WaitForText(log, kHolding, 30)) << ReadFile(log);
  const RgbPicture shot = Screenshot();
  const RgbPicture render = Render(kDemo, 320, 200, 32, 39);
  ASSERT_EQ(shot.width, 320);
  // At 200 pixels high the label is two lines of 7 dots of one pixel, 2
  // dots apart in a margin of one, 4 above the bottom, as wide as "load:
  // 9999.0%" at most.
  const int32_t top = 200 - 4 - 18;
  int64_t inside = 0, outside = 0;
  int64_t inkOfLine[2] = {0, 0};
  for (int32_t y = 0; y < 200; ++y) {
    for (int32_t x = 0; x < 320; ++x) {
      const size_t at = (size_t(y) * 320 + size_t(x)) * 3;
      if (std::equal(shot.rgb.begin() + at, shot.rgb.begin() + at + 3, render.rgb.begin() + at))
        continue;
      const bool inCorner = x < 4 + 13 * 6 + 1 && y >= top && y < 200 - 4;
      (inCorner ? inside : outside) += 1;
      const uint32_t colour =
          uint32_t(shot.rgb[at]) << 16 | uint32_t(shot.rgb[at + 1]) << 8 | shot.rgb[at + 2];
      if (inCorner && colour == kLabelInk) {
        if (y >= top + 1 && y < top + 8) ++inkOfLine[0];
        if (y >= top + 10 && y < top + 17) ++inkOfLine[1];
      }
    }
  }
  EXPECT_GT(inside, 40);
  EXPECT_EQ(outside, 0);
  EXPECT_GT(inkOfLine[0], 20);
  EXPECT_GT(inkOfLine[1], 20);
  Xdotool({"key", "q"});
  EXPECT_EQ(ExitCodeOf(saver.Wait(10)), 0) << ReadFile(log);
}

// --display names the X server to play on, whatever $DISPLAY says, as
// XScreenSaver's hacks take it.
TEST_F(DesktopTest, DisplayOptionNamesTheServer) {
  StartServer(160, 120);
  std::map<std::string, std::string> env = SaverEnv();
  env["DISPLAY"] = ":4093";  // no server there
  const std::string log = dir.File("saver.log");
  Process saver({kSaver, "--window", "80x60", "--display", server->display, "--hold-after-frames",
                 "1", "--no-sound", "--no-boxes", kDemo},
                env, log);
  ASSERT_TRUE(WaitForText(log, kHolding, 30)) << ReadFile(log);
  Xdotool({"key", "q"});
  EXPECT_EQ(ExitCodeOf(saver.Wait(10)), 0) << ReadFile(log);
}

// With no movie named, a start plays one movie of the user's library, the
// shuffle's round kept in the settings file: consecutive starts play every
// movie before any again, and a new round never begins with the last one. A
// folder without movies is refused with its name.
TEST_F(DesktopTest, LibraryFolderGivesOneOfItsMovies) {
  StartServer(160, 120);
  const std::string library = dir.File("data/gambolix/movies");
  fs::create_directories(library);
  fs::create_symlink(kDemo, library + "/Sea.APJ");
  fs::create_symlink(std::string(GBX_BINARY_DIR) + "/demo/demo-package.apj", library + "/pack");
  std::ofstream(library + "/notes.apj") << "not a movie";
  std::map<std::string, std::string> env = SaverEnv();
  env["XDG_DATA_HOME"] = dir.File("data");
  std::vector<std::string> played;
  for (int start = 0; start < 3; ++start) {
    const std::string log = dir.File("library" + std::to_string(start) + ".log");
    Process saver({kSaver, "--window", "80x60", "--hold-after-frames", "1", "--verbose",
                   "--no-sound", "--no-boxes"},
                  env, log);
    ASSERT_TRUE(WaitForText(log, kHolding, 30)) << ReadFile(log);
    const std::string text = ReadFile(log);
    const size_t at = text.find("gambolix: playing " + library + "/");
    ASSERT_NE(at, std::string::npos) << text;
    const std::string line = text.substr(at, text.find('\n', at) - at);
    played.push_back(line.substr(line.rfind('/') + 1));
    saver.Signal(SIGTERM);
    saver.Wait(5);
  }
  EXPECT_EQ(std::set<std::string>(played.begin(), played.begin() + 2),
            (std::set<std::string>{"Sea.APJ", "pack"}));
  EXPECT_NE(played[2], played[1]);

  fs::create_directories(dir.File("empty"));
  const std::string log = dir.File("empty.log");
  EXPECT_EQ(RunProgram({kSaver, "--window", "80x60", "--movie", dir.File("empty")}, env, log), 1);
  EXPECT_NE(ReadFile(log).find("gambolix: the folder " + dir.File("empty") + " holds no movie"),
            std::string::npos)
      << ReadFile(log);
}

// A session that moves on: every few frames the next movie of the library
// starts in the same window (never the one just played), and the replaced
// show leaves nothing behind: at most the current show's private folder
// exists while it plays, none once the saver has ended.
TEST_F(DesktopTest, SessionCyclesThroughTheLibrary) {
  StartServer(160, 120);
  const std::string library = dir.File("movies");
  fs::create_directories(library);
  fs::create_symlink(kDemo, library + "/Sea.APJ");
  fs::create_symlink(std::string(GBX_BINARY_DIR) + "/demo/demo-package.apj", library + "/pack");
  const std::string log = dir.File("cycle.log");
  Process saver({kSaver, "--window", "80x60", "--cycle-after-frames", "4", "--hold-after-frames",
                 "14", "--verbose", "--no-sound", "--no-boxes", library},
                SaverEnv(), log);
  ASSERT_TRUE(WaitForText(log, kHolding, 60)) << ReadFile(log);
  const std::string text = ReadFile(log);
  std::vector<std::string> played;
  for (size_t at = text.find("gambolix: playing "); at != std::string::npos;
       at = text.find("gambolix: playing ", at + 1)) {
    const std::string line = text.substr(at, text.find('\n', at) - at);
    played.push_back(line.substr(line.rfind('/') + 1));
  }
  // The start, then frames 4, 8 and 12.
  ASSERT_EQ(played.size(), 4u) << text;
  for (size_t i = 1; i < played.size(); ++i) EXPECT_NE(played[i], played[i - 1]) << text;
  size_t folders = 0;
  for (const auto& entry : fs::directory_iterator(dir.File("tmp")))
    folders += entry.path().filename().string().rfind("gambolix-", 0) == 0 ? 1 : 0;
  EXPECT_LE(folders, played.back() == "pack" ? 1u : 0u);
  EXPECT_EQ(text.find("error"), std::string::npos) << text;
  saver.Signal(SIGTERM);
  saver.Wait(5);
  EXPECT_TRUE(fs::is_empty(dir.File("tmp")));
}

// The default handling: a movement of more than 4 pixels ends the saver
// with code 0 and its temporary sound files go with it; 3 pixels do not.
TEST_F(DesktopTest, MouseMovementBeyondFourPixelsEndsTheSaver) {
  StartServer(320, 240);
  const std::string log = dir.File("saver.log");
  Process saver({kSaver, "-s", "--hold-after-frames", "5", "--no-boxes", kDemo}, SaverEnv(), log);
  ASSERT_TRUE(WaitForText(log, kHolding, 30)) << ReadFile(log);
  EXPECT_FALSE(TemporaryFiles().empty()) << "the demo's sounds are written while it plays";

  // Relative moves, from wherever the pointer is.
  Xdotool({"mousemove_relative", "--", "3", "0"});
  EXPECT_FALSE(saver.Wait(1).has_value()) << "3 pixels ended the saver: " << ReadFile(log);

  Xdotool({"mousemove_relative", "--", "10", "0"});
  EXPECT_EQ(ExitCodeOf(saver.Wait(10)), 0) << ReadFile(log);
  EXPECT_EQ(TemporaryFiles(), std::vector<std::string>{});
}

// The rest of the default handling: a key, a mouse button and the loss of
// focus end the saver with code 0, the temporary files gone.
TEST_F(DesktopTest, KeyButtonAndLostFocusEndTheSaver) {
  StartServer(320, 240);
  TestWindow other(server->display, 0, 0, 50, 50);
  ASSERT_NE(other.id(), 0u);
  const std::vector<std::vector<std::string>> inputs = {
      {"key", "Return"}, {"click", "1"}, {"windowfocus", std::to_string(other.id())}};
  for (const auto& input : inputs) {
    SCOPED_TRACE(input[0]);
    const std::string log = dir.File("saver-" + input[0] + ".log");
    Process saver({kSaver, "/s", "--hold-after-frames", "3", "--no-boxes", kDemo}, SaverEnv(), log);
    ASSERT_TRUE(WaitForText(log, kHolding, 30)) << ReadFile(log);
    Xdotool(input);
    EXPECT_EQ(ExitCodeOf(saver.Wait(10)), 0) << ReadFile(log);
    EXPECT_EQ(TemporaryFiles(), std::vector<std::string>{});
  }
}

// A movie that cannot be loaded is reported (on standard error with
// --no-boxes, or in a host's window) and ends the saver with status 1 and the
// show's exit code; a window id that names no window, and the lack of a
// display, are reported and fail.
TEST_F(DesktopTest, FailuresAreReported) {
  StartServer(320, 240);
  const std::string log = dir.File("missing.log");
  EXPECT_EQ(RunProgram({kSaver, "/s", "--no-boxes", dir.File("missing.apj")}, SaverEnv(), log), 1);
  EXPECT_NE(ReadFile(log).find("gambolix: the show ended on an error: Cannot open the screensaver "
                               "file: No such file or directory (" +
                               dir.File("missing.apj") + ")\n"),
            std::string::npos)
      << ReadFile(log);
  EXPECT_NE(
      ReadFile(log).find(
          "Error: Errors occurred while loading the screensaver file: program will terminate"),
      std::string::npos)
      << ReadFile(log);

  // In the host's window no box is shown (nobody could dismiss it): the text
  // goes to standard error and the saver ends.
  TestWindow window(server->display, 0, 0, 100, 80);
  const std::string hosted = dir.File("hosted.log");
  EXPECT_EQ(
      RunProgram({kSaver, "--window-id", std::to_string(window.id()), dir.File("missing.apj")},
                 SaverEnv(), hosted),
      1);
  EXPECT_NE(ReadFile(hosted).find("Error: Errors occurred while loading"), std::string::npos)
      << ReadFile(hosted);

  const std::string noWindow = dir.File("nowindow.log");
  EXPECT_EQ(RunProgram({kSaver, "/p", "0x7fffff", "--no-boxes", kDemo}, SaverEnv(), noWindow), 1);
  EXPECT_NE(ReadFile(noWindow).find("gambolix: there is no X window 0x7fffff"), std::string::npos)
      << ReadFile(noWindow);

  // /c starts the dialog program beside the saver; a saver without it says so.
  const std::string alone = dir.File("alone");
  std::filesystem::create_directory(alone);
  std::filesystem::copy_file(kSaver, alone + "/gambolix");
  const std::string noDialog = dir.File("nodialog.log");
  EXPECT_EQ(RunProgram({alone + "/gambolix", "/c", "--no-boxes"}, SaverEnv(), noDialog), 1);
  EXPECT_NE(ReadFile(noDialog).find("Cannot open the configuration dialog: No such file or "
                                    "directory (" +
                                    alone + "/gambolix-configure)"),
            std::string::npos)
      << ReadFile(noDialog);

  std::map<std::string, std::string> env = SaverEnv();
  env["DISPLAY"] = "";
  env["WAYLAND_DISPLAY"] = "";
  const std::string noDisplay = dir.File("nodisplay.log");
  EXPECT_EQ(RunProgram({kSaver, "/s", "--no-boxes", kDemo}, env, noDisplay), 1);
  EXPECT_NE(ReadFile(noDisplay).find("gambolix: no display"), std::string::npos)
      << ReadFile(noDisplay);
}

// /p ID: the preview picture in the test's window, or bitmap 102 stretched
// over it for a movie without one; drawn again whenever the window is
// exposed; the end of the window ends the preview.
TEST_F(DesktopTest, PreviewIsDrawnIntoTheGivenWindow) {
  StartServer(320, 240);
  WriteFile(dir.File("plain.apj"), show_fixture::ProjectBytes(show_fixture::ProjectRecipe{}));
  std::unique_ptr<Image> bitmap = LoadSaverBitmap();
  ASSERT_TRUE(bitmap);
  ASSERT_TRUE(bitmap->Scale(200, 150));
  struct Case {
    std::string movie;
    RgbPicture expected;
  };
  const Case cases[] = {{kDemo, Render(kDemo, 200, 150, 32, 0, true)},
                        {dir.File("plain.apj"), ToRgb(*bitmap)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.movie);
    TestWindow window(server->display, 20, 20, 200, 150);
    ASSERT_NE(window.id(), 0u);
    const std::string log = dir.File("saver.log");
    Process saver({kSaver, "/p", std::to_string(window.id()), "--hold-after-frames", "1",
                   "--no-boxes", c.movie},
                  SaverEnv(), log);
    ASSERT_TRUE(WaitForText(log, kHolding, 30)) << ReadFile(log);
    EXPECT_EQ(DifferentPixels(window.Capture(), c.expected), 0);

    window.Remap();
    bool repainted = false;
    for (int tries = 0; tries < 100 && !repainted; ++tries) {
      repainted = DifferentPixels(window.Capture(), c.expected) == 0;
      if (!repainted) saver.Wait(0.05);
    }
    EXPECT_TRUE(repainted) << "the exposed preview was not drawn again";

    window.Destroy();
    EXPECT_EQ(ExitCodeOf(saver.Wait(10)), 0) << ReadFile(log);
    fs::remove(log);
  }
}

// XScreenSaver's ways of naming the window (--window-id, $XSCREENSAVER_WINDOW
// with --root, and --root alone for the root window): the show plays in it at
// its size, and SIGTERM ends it at once without leaving its temporary files.
TEST_F(DesktopTest, ShowPlaysInTheHostsWindowUntilSigterm) {
  StartServer(640, 480);
  enum class Way { WindowId, Environment, Root };
  for (const Way way : {Way::WindowId, Way::Environment, Way::Root}) {
    SCOPED_TRACE(way == Way::WindowId      ? "--window-id"
                 : way == Way::Environment ? "$XSCREENSAVER_WINDOW"
                                           : "--root");
    TestWindow window(server->display, 50, 40, 320, 240);
    ASSERT_NE(window.id(), 0u);
    std::map<std::string, std::string> env = SaverEnv();
    std::vector<std::string> argv = {kSaver, "--hold-after-frames", "8", "--no-boxes"};
    if (way == Way::WindowId) {
      // The settings window's preview: the hack's own line ("--root" and the
      // movie), then its window appended at the end.
      argv.insert(argv.end(), {"--root", kDemo, "--window-id", std::to_string(window.id())});
    } else {
      if (way == Way::Environment) env["XSCREENSAVER_WINDOW"] = std::to_string(window.id());
      argv.insert(argv.end(), {"--root", kDemo});
    }
    if (way == Way::Root) window.Destroy();  // the root window must show the whole frame
    const std::string log = dir.File("saver" + std::to_string(int(way)) + ".log");
    Process saver(argv, env, log);
    ASSERT_TRUE(WaitForText(log, kHolding, 30)) << ReadFile(log);
    if (way == Way::Root) {
      EXPECT_EQ(DifferentPixels(Screenshot(), Render(kDemo, 640, 480, 32, 7)), 0);
    } else {
      EXPECT_EQ(DifferentPixels(window.Capture(), Render(kDemo, 320, 240, 32, 7)), 0);
    }
    EXPECT_FALSE(TemporaryFiles().empty());

    saver.Signal(SIGTERM);
    const std::optional<int> status = saver.Wait(5);
    ASSERT_TRUE(status.has_value()) << "SIGTERM did not end the saver";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM);
    EXPECT_EQ(TemporaryFiles(), std::vector<std::string>{});
  }
}

// Sound through SDL's disk driver: a wave and a MIDI background track are
// heard; with the setting off nothing is written or played; without an audio
// device the show plays silent.
TEST_F(DesktopTest, BackgroundTrackIsHeardUnlessSoundIsOff) {
  StartServer(320, 240);
  if (FindProgram("sox").empty()) GTEST_SKIP() << "sox is not installed";
  // The tracks, made here: a tone, and four notes as a MIDI file.
  ASSERT_EQ(RunProgram({FindProgram("sox"), "-n", "-r", "22050", "-c", "1", "-b", "16",
                        dir.File("tone.wav"), "synth", "2", "sine", "440"},
                       {}, dir.File("sox.log")),
            0);
  {
    std::vector<uint8_t> events;
    for (uint8_t key : {uint8_t(60), uint8_t(64), uint8_t(67), uint8_t(72)}) {
      // A quarter of a second each: the track lasts one second.
      for (uint8_t b : {uint8_t(0x00), uint8_t(0x90), key, uint8_t(100), uint8_t(0x81),
                        uint8_t(0x70), uint8_t(0x80), key, uint8_t(0)})
        events.push_back(b);
    }
    for (uint8_t b : {0x00, 0xFF, 0x2F, 0x00}) events.push_back(b);
    std::vector<uint8_t> file = {
        'M', 'T',  'h',  'd', 0,   0,   0,   6, 0, 0, 0,
        1,   0x01, 0xE0, 'M', 'T', 'r', 'k', 0, 0, 0, uint8_t(events.size())};
    file.insert(file.end(), events.begin(), events.end());
    std::ofstream(dir.File("notes.mid"), std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  }
  struct Case {
    const char* track;
    bool soundOn;
    const char* driver;  // SDL's audio driver; one that does not exist: no device;
                         // empty: the machine's own (ALSA's, where no card is)
  };
  const Case cases[] = {{"tone.wav", true, "disk"},
                        {"notes.mid", true, "disk"},
                        {"tone.wav", false, "disk"},
                        {"notes.mid", true, "none-such"},
                        {"notes.mid", true, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.track) + (c.soundOn ? " sound on, " : " sound off, ") + c.driver);
    const std::string movie = MovieWithTrack(c.track);
    fs::create_directories(dir.File("config/gambolix"));
    std::ofstream(dir.File("config/gambolix/gambolix.ini"))
        << "[EnableSound]\nSoundsOn=" << (c.soundOn ? "Y" : "N") << "\n";
    const std::string capture = dir.File("capture.raw");
    fs::remove(capture);
    std::map<std::string, std::string> env = SaverEnv();
    env["SDL_AUDIODRIVER"] = c.driver;
    env["SDL_DISKAUDIOFILE"] = capture;
    const std::string log = dir.File("sound.log");
    fs::remove(log);
    Process saver({kSaver, "/s", "--hold-after-frames", "60", "--no-boxes", movie}, env, log);
    ASSERT_TRUE(WaitForText(log, kHolding, 30)) << ReadFile(log);
    EXPECT_EQ(TemporaryFiles().empty(), !c.soundOn);
    saver.Wait(1.5);  // let the track play on while the picture holds
    Xdotool({"key", "Escape"});
    ASSERT_EQ(ExitCodeOf(saver.Wait(10)), 0) << ReadFile(log);
    // Without a device the show goes on silent, and ends as ever; the saver
    // says so once, and the audio library's own chatter stays away.
    if (!c.soundOn || std::string(c.driver) != "disk") {
      EXPECT_FALSE(fs::exists(capture)) << "audio was opened";
      const std::string said = ReadFile(log);
      const std::string silent = "gambolix: no audio device: playing silently\n";
      const size_t line = said.find(silent);
      if (std::string(c.driver) != "") {
        EXPECT_EQ(line != std::string::npos, c.soundOn) << said;
      }
      if (line != std::string::npos) {
        EXPECT_EQ(said.find("no audio device", line + silent.size()), std::string::npos) << said;
      }
      EXPECT_EQ(said.find("ALSA"), std::string::npos) << said;
      continue;
    }
    EXPECT_GT(Loudness(capture, "0", "1.0"), 0.01);
    // The one-second MIDI track is heard again: its end came back through
    // the saver's queue and started the next play.
    if (std::string(c.track) == "notes.mid") {
      EXPECT_GT(Loudness(capture, "1.6", "0.8"), 0.01);
    }
  }
}

// A killed show left a folder whose tree goes deeper than any walk: the next
// start reaches its frames at once (the clean-up runs beside the show and is
// bounded), takes what it can of the folder, and SIGTERM ends it at once.
TEST_F(DesktopTest, AStaleDeepFolderDelaysNoStart) {
  const fs::path dead = fs::path(dir.File("tmp")) / "gambolix-dead01";
  fs::create_directories(dead);
  fs::permissions(dead, fs::perms::owner_all, fs::perm_options::replace);
  std::ofstream(dead / ".lock") << "999999\n";
  for (const auto& [tree, levels] : {std::pair{"t0", 60}, std::pair{"t1", 300}}) {
    fs::path deep = dead / tree;
    for (int i = 0; i < levels; ++i) deep /= "d";
    fs::create_directories(deep);
    std::ofstream(deep / "f") << "f";
  }
  StartServer(640, 480);
  const std::string log = dir.File("saver.log");
  Process saver({kSaver, "--window", "320x200", "--hold-after-frames", "5", "--no-boxes", kDemo},
                SaverEnv(), log);
  ASSERT_TRUE(WaitForText(log, kHolding, 10)) << ReadFile(log);
  EXPECT_FALSE(fs::exists(dead / "t0"));
  EXPECT_TRUE(fs::exists(dead / ".lock"));  // still stale, for a later start
  saver.Signal(SIGTERM);
  const std::optional<int> status = saver.Wait(1);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM);
}

}  // namespace

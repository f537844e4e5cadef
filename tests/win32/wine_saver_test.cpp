// The Windows saver end to end: the cross-built gambolix.scr under Wine, on X
// servers of the test's own (Xvfb), checked against `gbx render` of the same
// movie, as the desktop saver is. One Wine prefix serves the whole suite; a
// machine without Wine skips it with the reason.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "desktop/desktop_harness.h"
#include "status_assert.h"

using namespace desktop;
namespace fs = std::filesystem;

namespace {

const std::string kGbx = GBX_TOOL_PROGRAM;
const std::string kDemo = std::string(GBX_BINARY_DIR) + "/demo/demo.apj";
const std::string kDemoAssets = std::string(GBX_BINARY_DIR) + "/demo/assets";
const std::string kHolding = "gambolix: holding frame";
constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;

int ExitCodeOf(const std::optional<int>& status) {
  return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

// One cross build: its saver and the test's preview host.
struct WindowsBuild {
  std::string arch;
  std::string saver;
  std::string previewHost;
  std::string tool;  // gbx.exe
};

std::vector<WindowsBuild> Builds() {
  std::vector<WindowsBuild> builds;
  std::stringstream dirs(GBX_WIN32_BUILD_DIRS);
  std::string dir;
  while (std::getline(dirs, dir, ',')) {
    if (dir.empty()) continue;
    builds.push_back(
        {fs::path(dir).filename().string(), dir + "/src/apps/gambolix_win32/gambolix.scr",
         dir + "/tests/win32/windows/preview_host.exe", dir + "/src/apps/gbx/gbx.exe"});
  }
  return builds;
}

// The Windows name of a file of this machine (Wine's drive Z: is the root).
std::string WindowsPath(const std::string& path) {
  std::string s = "Z:" + fs::absolute(path).string();
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

// The pixels of `picture` with each component cut to its top `bits` bits.
RgbPicture Quantised(const RgbPicture& picture, const int (&bits)[3]) {
  RgbPicture out = picture;
  for (size_t i = 0; i < out.rgb.size(); ++i)
    out.rgb[i] = uint8_t(out.rgb[i] & (0xFF << (8 - bits[i % 3])));
  return out;
}

// The first line of `text` that begins with `start` (without its line end);
// empty when none does.
std::string LineWith(const std::string& text, const std::string& start) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // Windows programs end their lines with "\r\n".
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind(start, 0) == 0) return line;
  }
  return std::string();
}

// The part `area` of `picture`.
RgbPicture Cropped(const RgbPicture& picture, const Rect& area) {
  RgbPicture out;
  out.width = area.Width();
  out.height = area.Height();
  for (int32_t y = area.top; y < area.bottom; ++y) {
    const size_t at = (size_t(y) * size_t(picture.width) + size_t(area.left)) * 3;
    if (y < 0 || y >= picture.height || area.left < 0 || area.right > picture.width) {
      out.rgb.insert(out.rgb.end(), size_t(area.Width()) * 3, 0x7F);  // cannot match
      continue;
    }
    out.rgb.insert(out.rgb.end(), picture.rgb.begin() + long(at),
                   picture.rgb.begin() + long(at + size_t(area.Width()) * 3));
  }
  return out;
}

// `picture` with each pixel an n x n block.
RgbPicture Enlarged(const RgbPicture& picture, int32_t n) {
  RgbPicture out;
  out.width = picture.width * n;
  out.height = picture.height * n;
  out.rgb.resize(size_t(out.width) * size_t(out.height) * 3);
  for (int32_t y = 0; y < out.height; ++y)
    for (int32_t x = 0; x < out.width; ++x)
      for (int c = 0; c < 3; ++c)
        out.rgb[(size_t(y) * size_t(out.width) + size_t(x)) * 3 + size_t(c)] =
            picture.rgb[(size_t(y / n) * size_t(picture.width) + size_t(x / n)) * 3 + size_t(c)];
  return out;
}

// Wine's prefix, made once for the suite, and the reason to skip when there
// can be none.
struct Wine {
  std::unique_ptr<TempDir> home;
  std::string prefix;
  std::string skip;     // Wine cannot be had here
  std::string failure;  // Wine is there but its prefix could not be made
};

Wine& TheWine() {
  static Wine wine;
  return wine;
}

class WineTest : public ::testing::Test {
 protected:
  // An X server of `depth` bits for the suite (0: the suite starts its own
  // and then StartWine), and Wine's server kept running on it meanwhile (a
  // Wine program's first start on a display brings up Wine's desktop there).
  static void StartSuite(int32_t depth) {
    Wine& wine = TheWine();
    if (FindProgram("wine").empty() || FindProgram("wineserver").empty()) {
      wine.skip =
          "Wine is not installed (scripts/setup.sh could not install it here): the "
          "Windows saver is not tested";
      return;
    }
    if (Builds().empty()) {
      wine.skip =
          "no Windows build was given (GBX_WIN32_BUILD_DIRS; scripts/test.sh makes "
          "them): the Windows saver is not tested";
      return;
    }
    if (FindProgram("Xvfb").empty()) {
      wine.skip = "Xvfb is not installed: no X server to test on";
      return;
    }
    if (depth == 0) return;  // the suite brings its own server
    server_ = new XServer(kWidth, kHeight, depth);
    display_ = server_->display;
    StartWine();
  }

  // Wine's prefix, once for the whole suite, and its server kept running on
  // the suite's display.
  static void StartWine() {
    Wine& wine = TheWine();
    if (!wine.home) {
      wine.home = std::make_unique<TempDir>();
      wine.prefix = wine.home->File("prefix");
      // Waves the saver plays land in a file: ALSA's file plugin in front of
      // its null device.
      std::ofstream(wine.home->File(".asoundrc"))
          << "pcm.!default {\n  type file\n  slave.pcm \"null\"\n  file \""
          << wine.home->File("sound.raw") << "\"\n  format \"raw\"\n}\n";
      const int booted =
          RunProgram({FindProgram("wineboot"), "-i"}, BaseEnv(), wine.home->File("wineboot.log"));
      if (booted != 0) wine.skip = "wineboot failed: " + ReadFile(wine.home->File("wineboot.log"));
      StoreScreenSettings({});
    }
    RunProgram({FindProgram("wineserver"), "-p"}, BaseEnv(), wine.home->File("wineserver.log"));
  }

  static void TearDownTestSuite() {
    Wine& wine = TheWine();
    if (wine.home && !display_.empty()) {
      RunProgram({FindProgram("wineserver"), "-k"}, BaseEnv(), wine.home->File("wineserver.log"));
      RunProgram({FindProgram("wineserver"), "-w"}, BaseEnv(), wine.home->File("wineserver.log"));
    }
    delete server_;
    server_ = nullptr;
    display_.clear();
  }

  void SetUp() override {
    if (!TheWine().skip.empty()) GTEST_SKIP() << TheWine().skip;
    ASSERT_TRUE(TheWine().failure.empty()) << TheWine().failure;
    ASSERT_FALSE(display_.empty()) << "the X server did not start";
  }

  static std::map<std::string, std::string> BaseEnv() {
    const Wine& wine = TheWine();
    std::map<std::string, std::string> env = {{"WINEPREFIX", wine.prefix},
                                              {"WINEDEBUG", "-all"},
                                              {"WINEDLLOVERRIDES", "mscoree,mshtml="},
                                              {"HOME", wine.home->path},
                                              {"GBX_DEBUG", ""}};
    if (!display_.empty()) env["DISPLAY"] = display_;
    return env;
  }

  // The saver of `build` as Sea.scr beside `movie` as Sea.apj, in a folder
  // of its own: the path of Sea.scr.
  std::string InstallSaver(const WindowsBuild& build, const std::string& movie) {
    const std::string folder = dir.File("savers-" + build.arch + std::to_string(installs++));
    fs::create_directories(folder);
    fs::copy_file(build.saver, folder + "/Sea.scr");
    fs::copy_file(movie, folder + "/Sea.apj");
    return folder + "/Sea.scr";
  }

  // `gbx render` of the movie: frame `frame` (from 0), or the preview.
  RgbPicture Render(const std::string& movie, int32_t width, int32_t height, int32_t bits,
                    int32_t frame, bool preview = false) {
    const std::string out = dir.File("render" + std::to_string(renders++));
    const Rendered rendered =
        RenderWithGbx({kGbx, movie, width, height, bits, frame, preview, {}, out});
    EXPECT_TRUE(rendered.failure.empty()) << rendered.failure;
    return rendered.picture;
  }

  RgbPicture Screenshot() {
    const std::string shot = dir.File("shot" + std::to_string(shots++) + ".png");
    EXPECT_EQ(RunProgram({FindProgram("import"), "-window", "root", "PNG24:" + shot},
                         {{"DISPLAY", display_}}, dir.File("import.log")),
              0)
        << ReadFile(dir.File("import.log"));
    RgbPicture picture;
    EXPECT_TRUE(Succeeded(ReadPng(shot, picture)));
    return picture;
  }

  void Xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {FindProgram("xdotool")};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_EQ(RunProgram(argv, {{"DISPLAY", display_}}, dir.File("xdotool.log")), 0)
        << ReadFile(dir.File("xdotool.log"));
  }

  // The saver's private folders left in Wine's temporary folders.
  static std::vector<std::string> SoundFolders() {
    std::vector<std::string> found;
    const fs::path users = fs::path(TheWine().prefix) / "drive_c" / "users";
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(users, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (it->path().filename().string().rfind("gambolix-", 0) == 0)
        found.push_back(it->path().string());
    }
    return found;
  }

  static std::string WinIni() {
    return (fs::path(TheWine().prefix) / "drive_c" / "windows" / "win.ini").string();
  }
  // The [EnableSound] SoundsOn value of Wine's win.ini; empty when none.
  static std::string StoredSoundSetting() { return StoredWinIni("EnableSound", "SoundsOn"); }
  // The value of `key` in `section` of win.ini; empty when not stored.
  static std::string StoredWinIni(const std::string& section, const std::string& key) {
    std::ifstream in(fs::path(TheWine().prefix) / "drive_c" / "windows" / "win.ini");
    std::string line, current;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty() && line[0] == '[') current = line;
      if (current == "[" + section + "]" && line.rfind(key + "=", 0) == 0)
        return line.substr(key.size() + 1);
    }
    return std::string();
  }

  // The one box of the saver's, once its text (which the saver also writes
  // on standard error) is there, dismissed with Return; then the saver's end:
  // its status in `status`.
  void DismissBox(Process& run, const std::string& log, const std::string& text,
                  std::optional<int>& status) {
    ASSERT_TRUE(WaitForText(log, text, 60)) << ReadFile(log);
    for (int i = 0; i < 40 && !status; ++i) {
      status = run.Wait(0.25);
      if (status) break;
      RunProgram({FindProgram("xdotool"), "search", "--onlyvisible", "--name", "^Gambolix$"},
                 {{"DISPLAY", display_}}, dir.File("search.log"));
      std::string id;
      std::istringstream(ReadFile(dir.File("search.log"))) >> id;
      if (id.empty()) continue;
      RunProgram({FindProgram("xdotool"), "windowfocus", id, "sleep", "0.2", "key", "Return"},
                 {{"DISPLAY", display_}}, dir.File("focus.log"));
      status = run.Wait(1);
    }
    ASSERT_TRUE(status.has_value()) << "the box was not dismissed: " << ReadFile(log);
  }

  // The folder of Wine's drive C: where `path` (a Windows path below C:\)
  // is on this machine.
  static fs::path OnDriveC(const std::string& path) {
    std::string unix = path.substr(3);
    for (char& c : unix)
      if (c == '\\') c = '/';
    return fs::path(TheWine().prefix) / "drive_c" / unix;
  }

  // The user's local application data folder in Wine's prefix.
  static fs::path LocalAppData() {
    std::error_code ec;
    for (const auto& user :
         fs::directory_iterator(fs::path(TheWine().prefix) / "drive_c" / "users", ec))
      if (user.path().filename() != "Public" && fs::is_directory(user.path() / "AppData" / "Local"))
        return user.path() / "AppData" / "Local";
    return fs::path();
  }

  // Replaces the [Screens] section of Wine's win.ini with `lines` (KEY=VALUE).
  // The backdrop is stretched unless a line says otherwise: the saver then
  // shows what `gbx render` draws by default.
  static void StoreScreenSettings(std::vector<std::string> lines) {
    bool fitGiven = false;
    for (const std::string& l : lines) fitGiven = fitGiven || l.rfind("BackdropFit=", 0) == 0;
    if (!fitGiven) lines.insert(lines.begin(), "BackdropFit=stretch");
    StoreSection("Screens", lines);
  }
  // Replaces section `section` of Wine's win.ini with `lines` (KEY=VALUE).
  static void StoreSection(const std::string& section, const std::vector<std::string>& lines) {
    const fs::path path = fs::path(TheWine().prefix) / "drive_c" / "windows" / "win.ini";
    const std::string header = "[" + section + "]";
    std::ifstream in(path);
    std::string line, kept;
    bool inSection = false;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty() && line[0] == '[') inSection = line == header;
      if (!inSection) kept += line + "\r\n";
    }
    in.close();
    kept += header + "\r\n";
    for (const std::string& l : lines) kept += l + "\r\n";
    std::ofstream(path, std::ios::binary) << kept;
  }

  std::string MotionMovie(int showType);
  // Packs manifestText (a manifest) into name.apj: the path of that movie.
  std::string PackedMovie(const std::string& name, const std::string& manifestText);
  // Plays saver full screen, expects its held frame to be expected, and ends
  // it with a click, which it must answer with status 0.
  void ExpectHeldFrame(const std::string& saver, const RgbPicture& expected,
                       const std::string& log);

  static XServer* server_;
  static std::string display_;  // the suite's X server
  TempDir dir;
  int installs = 0;
  int renders = 0;
  int shots = 0;
};

XServer* WineTest::server_ = nullptr;
std::string WineTest::display_;

// The GDI path: a 32-bit display, pictures presented through the window's
// device context.
class WineGdiTest : public WineTest {
 protected:
  static void SetUpTestSuite() { StartSuite(24); }
};

// The DirectDraw path: a 16-bit display, where the device back-end plays.
class WineDirectDrawTest : public WineTest {
 protected:
  static void SetUpTestSuite() { StartSuite(16); }
};

// /s, found beside the saver by its own name: the held frame is the
// render's, for the 32- and the 64-bit saver; a click ends it with 0.
TEST_F(WineGdiTest, FullScreenShowIsTheRenderedFrame) {
  const RgbPicture expected = Render(kDemo, kWidth, kHeight, 32, 11);
  for (const WindowsBuild& build : Builds()) {
    SCOPED_TRACE(build.arch);
    const std::string saver = InstallSaver(build, kDemo);
    const std::string log = dir.File("saver-" + build.arch + ".log");
    Process run({FindProgram("wine"), saver, "/s", "--hold-after-frames", "12"}, BaseEnv(), log);
    ASSERT_TRUE(WaitForText(log, kHolding, 60)) << ReadFile(log);
    const RgbPicture shot = Screenshot();
    EXPECT_EQ(DifferentPixels(shot, expected), 0);
    // Another frame differs: the comparison can fail.
    EXPECT_GT(DifferentPixels(shot, Render(kDemo, kWidth, kHeight, 32, 10)), 0);
    Xdotool({"click", "1"});
    EXPECT_EQ(ExitCodeOf(run.Wait(30)), 0) << ReadFile(log);
  }
}

// /s on a wide virtual desktop of Wine's (`explorer /desktop=NAME,WxH`), which
// Wine reports as one monitor of that size: the show plays there at that
// size, the held frame the render's; a click ends it.
TEST_F(WineGdiTest, WideVirtualDesktopPlaysOnItsOneMonitor) {
  constexpr int32_t kWide = 640, kLow = 200;
  std::map<std::string, std::string> env = BaseEnv();
  env["GBX_DEBUG"] = "1";
  StoreScreenSettings({});
  const std::string saver = InstallSaver(Builds().back(), kDemo);
  const std::string log = dir.File("wide.log");
  Process run({FindProgram("wine"), "explorer",
               "/desktop=wide," + std::to_string(kWide) + "x" + std::to_string(kLow), saver, "/s",
               "--hold-after-frames", "12"},
              env, log);
  ASSERT_TRUE(WaitForText(log, kHolding, 60)) << ReadFile(log);
  EXPECT_NE(ReadFile(log).find("show in window 0,0 640x200: stage 0,0 640x200 at scale 1"),
            std::string::npos)
      << ReadFile(log);
  EXPECT_EQ(DifferentPixels(Cropped(Screenshot(), Rect{0, 0, kWide, kLow}),
                            Render(kDemo, kWide, kLow, 32, 11)),
            0);
  Xdotool({"mousemove", "300", "100", "click", "1"});
  EXPECT_TRUE(run.Wait(30).has_value()) << ReadFile(log);
  // The virtual desktop's explorer outlives the show: the server goes with
  // it, so that the next test's saver has the X screen to itself.
  const std::string serverLog = TheWine().home->File("wineserver.log");
  RunProgram({FindProgram("wineserver"), "-k"}, BaseEnv(), serverLog);
  RunProgram({FindProgram("wineserver"), "-w"}, BaseEnv(), serverLog);
  RunProgram({FindProgram("wineserver"), "-p"}, BaseEnv(), serverLog);
  StoreScreenSettings({});
}

// /s moves on to the other movie installed beside the saver (the saver's
// own counts as played): after the cycle the new show starts from its first
// frame in the same window, so the held picture is the other movie's frame
// as many frames into it as have passed since, not the first show's.
TEST_F(WineGdiTest, FullScreenSessionMovesOnToTheMovieBesideIt) {
  // One cycle before the hold.
  constexpr int64_t kCycle = 7, kHold = 12;
  const std::string other = std::string(GBX_BINARY_DIR) + "/demo/demo-package.apj";
  const RgbPicture expected = Render(other, kWidth, kHeight, 32, kHold - kCycle - 1);
  const std::string saver = InstallSaver(Builds().front(), kDemo);
  fs::copy_file(other, fs::path(saver).parent_path() / "Lake.apj");
  // The round starts afresh: what earlier tests played is not this one's.
  StoreSection("State", {});
  const std::string log = dir.File("cycle.log");
  Process run({FindProgram("wine"), saver, "/s", "--cycle-after-frames", std::to_string(kCycle),
               "--hold-after-frames", std::to_string(kHold)},
              BaseEnv(), log);
  ASSERT_TRUE(WaitForText(log, kHolding, 60)) << ReadFile(log);
  const RgbPicture shot = Screenshot();
  EXPECT_EQ(DifferentPixels(shot, expected), 0);
  // Without the cycle it would show frame 11 of the first movie.
  EXPECT_GT(DifferentPixels(shot, Render(kDemo, kWidth, kHeight, 32, kHold - 1)), 0);
  Xdotool({"click", "1"});
  EXPECT_EQ(ExitCodeOf(run.Wait(30)), 0) << ReadFile(log);
}

// /p HWND: the preview is a child window of the saver's filling a window of
// the test's host program, with the preview picture drawn over all of it;
// the host window's end ends the preview with 0. (Wine shows nothing that a
// process draws into a child of another process's window, so what is drawn
// is told by the saver's trace rather than seen on the screen.)
TEST_F(WineGdiTest, PreviewIsDrawnIntoTheHostsWindow) {
  const WindowsBuild build = Builds().front();
  const std::string saver = InstallSaver(build, kDemo);
  const std::string log = dir.File("host.log");
  const std::string saverLog = dir.File("saver.log");
  const std::string done = dir.File("done");
  std::map<std::string, std::string> env = BaseEnv();
  env["GBX_DEBUG"] = "1";
  Process host({FindProgram("wine"), build.previewHost, WindowsPath(saver), "200", "150",
                WindowsPath(done), WindowsPath(saverLog)},
               env, log);
  ASSERT_TRUE(WaitForText(log, "preview window", 60)) << ReadFile(log);
  EXPECT_EQ(LineWith(ReadFile(log), "preview window"), "preview window 200 x 150") << ReadFile(log);
  ASSERT_TRUE(WaitForText(saverLog, "picture 200 x 150 drawn at 0, 0", 30)) << ReadFile(saverLog);
  // No show in the preview: no frame is drawn, no sound written.
  EXPECT_EQ(ReadFile(saverLog).find("UpdateDrawList"), std::string::npos) << ReadFile(saverLog);
  EXPECT_EQ(SoundFolders(), std::vector<std::string>{});
  std::ofstream(done) << "done\n";
  EXPECT_EQ(ExitCodeOf(host.Wait(60)), 0) << ReadFile(log);
  EXPECT_EQ(LineWith(ReadFile(log), "saver exit code"), "saver exit code 0") << ReadFile(log);
}

// gbx.exe (made for the last build given, the 64-bit one) renders the same
// pictures as the native tool, byte for byte.
TEST_F(WineGdiTest, WindowsToolRendersAsTheNativeOne) {
  const WindowsBuild build = Builds().back();
  ASSERT_TRUE(fs::exists(build.tool)) << build.tool << " was not built";
  const std::string windows = dir.File("windows"), native = dir.File("native");
  const std::vector<std::string> options = {"--size", "320x240", "--bits", "8", "--frames", "3"};
  std::vector<std::string> run = {FindProgram("wine"), build.tool, "render",
                                  WindowsPath(kDemo),  "--out",    WindowsPath(windows)};
  run.insert(run.end(), options.begin(), options.end());
  ASSERT_EQ(RunProgram(run, BaseEnv(), dir.File("gbx.log")), 0) << ReadFile(dir.File("gbx.log"));
  std::vector<std::string> here = {kGbx, "render", kDemo, "--out", native};
  here.insert(here.end(), options.begin(), options.end());
  ASSERT_EQ(RunProgram(here, {}, dir.File("native.log")), 0) << ReadFile(dir.File("native.log"));
  for (const char* frame : {"/frame00000.png", "/frame00002.png"}) {
    SCOPED_TRACE(frame);
    const std::string a = ReadFile(windows + frame), b = ReadFile(native + frame);
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, b);
  }
}

// A movie of show type `showType` whose actors turn, spin and rotate, on a
// plain colour: the path of its .apj.
std::string WineTest::MotionMovie(int showType) {
  std::ostringstream manifest;
  manifest << R"({ "version": 1, "embedded": true,
    "show": {"actorCount": 12, "sizePercent": 100, "showType": )"
           << showType << R"(, "backdropMode": 2, "backdropColour": "#102030",
             "speed": 4, "speedVariation": 20, "directionVariation": 40, "turnRate": 3,
             "spinRate": 5, "rotateActors": true, "faceTravel": true, "sizeVariation": 30,
             "lifetime": 100, "resetInterval": 100},
    "actors": [{"name": "fish", "keyColour": "#FF00FF", "tolerance": 40,
                "frames": [")"
           << kDemoAssets << "/fish1.bmp\", \"" << kDemoAssets << R"(/fish2.bmp"]},
               {"name": "star", "keyColour": "#FFFFFF", "tolerance": 0,
                "frames": [")"
           << kDemoAssets << R"(/star1.bmp"]}] })";
  return PackedMovie("type" + std::to_string(showType), manifest.str());
}

std::string WineTest::PackedMovie(const std::string& name, const std::string& manifestText) {
  const std::string manifest = dir.File(name + ".json");
  std::ofstream(manifest) << manifestText;
  const std::string movie = dir.File(name + ".apj");
  EXPECT_EQ(RunProgram({kGbx, "pack", manifest, "-o", movie}, {}, dir.File("pack.log")), 0)
      << ReadFile(dir.File("pack.log"));
  return movie;
}

void WineTest::ExpectHeldFrame(const std::string& saver, const RgbPicture& expected,
                               const std::string& log) {
  Process run({FindProgram("wine"), saver, "/s", "--hold-after-frames", "12"}, BaseEnv(), log);
  const bool held = WaitForText(log, kHolding, 60);
  if (held) {
    EXPECT_EQ(DifferentPixels(Screenshot(), expected), 0);
  }
  Xdotool({"click", "1"});
  EXPECT_EQ(ExitCodeOf(run.Wait(30)), 0) << ReadFile(log);
  EXPECT_TRUE(held) << ReadFile(log);
}

// A show of rotating actors (show type 6, whose actors the x87 unit's
// precision put thousands of pixels elsewhere in the 32-bit saver) holds the
// render's frame in the 32- and the 64-bit saver.
TEST_F(WineGdiTest, RotatingShowIsTheRenderedFrame) {
  const std::string movie = MotionMovie(6);
  ASSERT_FALSE(HasFailure());
  const RgbPicture expected = Render(movie, kWidth, kHeight, 32, 11);
  for (const WindowsBuild& build : Builds()) {
    SCOPED_TRACE(build.arch);
    const std::string saver = InstallSaver(build, movie);
    const std::string log = dir.File("rotating-" + build.arch + ".log");
    Process run({FindProgram("wine"), saver, "/s", "--hold-after-frames", "12"}, BaseEnv(), log);
    ASSERT_TRUE(WaitForText(log, kHolding, 60)) << ReadFile(log);
    EXPECT_EQ(DifferentPixels(Screenshot(), expected), 0);
    Xdotool({"click", "1"});
    EXPECT_EQ(ExitCodeOf(run.Wait(30)), 0) << ReadFile(log);
  }
}

// Every motion behaviour traces the same doubles in both Windows builds as in
// the native tool, over a show long enough for a last-place difference in a
// sine or an arc tangent to have moved an actor (the engine computes those
// itself: the systems' maths libraries round some inputs differently).
TEST_F(WineGdiTest, WindowsToolsTraceTheNativeMotion) {
  ASSERT_EQ(Builds().size(), 2u) << "the 32- and the 64-bit build are compared";
  for (const WindowsBuild& build : Builds())
    ASSERT_TRUE(fs::exists(build.tool)) << build.tool << " was not built";
  for (int showType = 0; showType < 7; ++showType) {
    SCOPED_TRACE(testing::Message() << "show type " << showType);
    const std::string name = "type" + std::to_string(showType);
    const std::string movie = MotionMovie(showType);
    ASSERT_FALSE(HasFailure());
    const std::vector<std::string> shown = {"--size", "320x240", "--frames",
                                            "300",    "--every", "300"};
    const std::string nativeTrace = dir.File(name + "-native.jsonl");
    std::vector<std::string> here = {
        kGbx, "render", movie, "--out", dir.File(name + "-native"), "--trace", nativeTrace};
    here.insert(here.end(), shown.begin(), shown.end());
    ASSERT_EQ(RunProgram(here, {}, dir.File("native.log")), 0) << ReadFile(dir.File("native.log"));
    const std::string expected = ReadFile(nativeTrace);
    ASSERT_FALSE(expected.empty());
    for (const WindowsBuild& build : Builds()) {
      const std::string trace = dir.File(name + "-" + build.arch + ".jsonl");
      std::vector<std::string> there = {
          FindProgram("wine"), build.tool,        "render",
          WindowsPath(movie),  "--out",           WindowsPath(dir.File(name + "-" + build.arch)),
          "--trace",           WindowsPath(trace)};
      there.insert(there.end(), shown.begin(), shown.end());
      ASSERT_EQ(RunProgram(there, BaseEnv(), dir.File("gbx.log")), 0)
          << build.arch << ": " << ReadFile(dir.File("gbx.log"));
      const std::string traced = ReadFile(trace);
      const auto parted =
          std::mismatch(expected.begin(), expected.end(), traced.begin(), traced.end());
      EXPECT_TRUE(traced == expected)
          << build.arch << ": the trace parts from the native one at line "
          << std::count(expected.begin(), parted.first, '\n') + 1;
    }
  }
}

// Sound: Wine has no MIDI output device, so the demo's MIDI track takes the
// path of a machine without one (no notice window, the track never
// repeated, nothing heard) while the show plays on; a wave track plays
// through sndPlaySoundW (the call answers TRUE) and reaches the sound device.
TEST_F(WineGdiTest, MidiFailsQuietlyAndWavesPlay) {
  std::map<std::string, std::string> env = BaseEnv();
  env["GBX_DEBUG"] = "1";
  {
    const std::string saver = InstallSaver(Builds().front(), kDemo);
    const std::string log = dir.File("midi.log");
    Process run({FindProgram("wine"), saver, "/s", "--hold-after-frames", "12"}, env, log);
    ASSERT_TRUE(WaitForText(log, kHolding, 60)) << ReadFile(log);
    const std::string text = ReadFile(log);
    // No MIDI output: the track is played once into nothing, with no notice
    // asked for (none could come), and the show goes on.
    EXPECT_EQ(LineWith(text, "midiOutGetNumDevs"), "midiOutGetNumDevs: 0") << text;
    const std::string play = LineWith(text, "MCI MCI_PLAY");
    EXPECT_NE(play.find("without a notice"), std::string::npos) << text;
    EXPECT_EQ(LineWith(text, "MCI MCI_PLAY with a notice"), "") << text;
    Xdotool({"click", "1"});
    EXPECT_EQ(ExitCodeOf(run.Wait(30)), 0) << text;
  }
  // A movie whose looping background track is a wave.
  std::ostringstream manifest;
  manifest << R"({ "version": 1, "embedded": true, "loopBackgroundTrack": true,
    "sounds": {"backgroundTrack": ")"
           << kDemoAssets << R"(/chime.wav"},
    "show": {"actorCount": 2, "showType": 0, "backdropMode": 2, "backdropColour": "#102030",
             "speed": 4, "lifetime": 100, "resetInterval": 100},
    "actors": [{"name": "star", "keyColour": "#FFFFFF", "tolerance": 0,
                "frames": [")"
           << kDemoAssets << R"(/star1.bmp"]}] })";
  const std::string movie = PackedMovie("wave", manifest.str());
  ASSERT_FALSE(HasFailure());
  const std::string capture = TheWine().home->File("sound.raw");
  fs::remove(capture);
  const std::string saver = InstallSaver(Builds().front(), movie);
  const std::string log = dir.File("wave.log");
  Process run({FindProgram("wine"), saver, "/s", "--hold-after-frames", "60"}, env, log);
  ASSERT_TRUE(WaitForText(log, kHolding, 60)) << ReadFile(log);
  run.Wait(2);  // a moment of the track
  Xdotool({"click", "1"});
  EXPECT_EQ(ExitCodeOf(run.Wait(30)), 0) << ReadFile(log);
  const std::string text = ReadFile(log);
  const std::string played = LineWith(text, "sndPlaySoundW");
  EXPECT_NE(played.find("temp1.wav: 1"), std::string::npos) << text;
  std::error_code ec;
  EXPECT_GT(fs::file_size(capture, ec), 0u) << "nothing reached the sound device";
  const std::vector<char> bytes = [&] {
    std::ifstream in(capture, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
  }();
  int peak = 0;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    peak = std::max(peak, std::abs(int(int16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8))));
  EXPECT_GT(peak, 1000) << "the captured sound is silent";
}

// The last of the suite: Wine keeps the pointer where the test moved it and
// a key that closed a window pressed (its release went to the window as it
// went), which a later saver would take for the user's input.
// The default handling: a movement of 3 pixels leaves the show running, one
// of 10 pixels ends it with 0; the temporary sound folder goes with it.
TEST_F(WineGdiTest, MouseMovementBeyondFourPixelsEndsTheSaver) {
  const std::string saver = InstallSaver(Builds().front(), kDemo);
  const std::string log = dir.File("saver.log");
  Process run({FindProgram("wine"), saver, "/s", "--hold-after-frames", "5"}, BaseEnv(), log);
  ASSERT_TRUE(WaitForText(log, kHolding, 60)) << ReadFile(log);
  ASSERT_EQ(SoundFolders().size(), 1u) << "the demo's sounds are written while it plays";
  EXPECT_TRUE(fs::exists(SoundFolders().front() + "/temp2.wav"));

  Xdotool({"mousemove_relative", "--", "3", "0"});
  EXPECT_FALSE(run.Wait(2).has_value()) << "3 pixels ended the saver: " << ReadFile(log);
  Xdotool({"mousemove_relative", "--", "10", "0"});
  EXPECT_EQ(ExitCodeOf(run.Wait(30)), 0) << ReadFile(log);
  EXPECT_EQ(SoundFolders(), std::vector<std::string>{});
}

// A show a key ended, and at once the next one, in a tight loop: each
// reaches its first frames (the key left pressed by the one before is not a
// new press) and ends on its own key with 0.
TEST_F(WineGdiTest, ShowStartedRightAfterAKeyPlays) {
  const std::string saver = InstallSaver(Builds().back(), kDemo);
  for (int run = 0; run < 4; ++run) {
    SCOPED_TRACE(run);
    const std::string log = dir.File("restart" + std::to_string(run) + ".log");
    Process show({FindProgram("wine"), saver, "/s", "--hold-after-frames", "3"}, BaseEnv(), log);
    ASSERT_TRUE(WaitForText(log, kHolding, 60)) << ReadFile(log);
    Xdotool(
        {"search", "--onlyvisible", "--name", "^Gambolix$", "windowfocus", "--sync", "key", "x"});
    ASSERT_EQ(ExitCodeOf(show.Wait(30)), 0) << ReadFile(log);
  }
}

// A saver without the movie named after it falls back to the movie library:
// the movie or folder chosen in the settings, %LOCALAPPDATA%\Gambolix\movies,
// the movies installed beside it (the demo); each plays the render's frame.
TEST_F(WineGdiTest, MissingMovieFallsBackToTheLibrary) {
  const RgbPicture expected = Render(kDemo, kWidth, kHeight, 32, 11);
  const fs::path library = LocalAppData() / "Gambolix" / "movies";
  ASSERT_FALSE(LocalAppData().empty()) << "Wine's prefix has no local application data folder";
  const std::string chosen = dir.File("chosen");
  struct Place {
    const char* name;
    std::string folder;    // where the demo is put
    std::string setting;   // the [Movie] Path stored
    std::string besideAs;  // the demo's name beside the saver (empty: none)
  } places[] = {
      {"chosen folder", chosen, WindowsPath(chosen), ""},
      {"chosen file", chosen, WindowsPath(chosen + "/Calm.apj"), ""},
      {"library", library.string(), "", ""},
      {"beside", "", "", "demo.apj"},
  };
  for (const Place& place : places) {
    SCOPED_TRACE(place.name);
    const std::string folder = dir.File(std::string("alone-") + place.name);
    fs::create_directories(folder);
    fs::copy_file(Builds().back().saver, folder + "/Gone.scr");
    if (!place.folder.empty()) {
      fs::create_directories(place.folder);
      fs::copy_file(kDemo, place.folder + "/Calm.apj", fs::copy_options::overwrite_existing);
    }
    if (!place.besideAs.empty()) fs::copy_file(kDemo, folder + "/" + place.besideAs);
    StoreSection("Movie", place.setting.empty()
                              ? std::vector<std::string>{}
                              : std::vector<std::string>{"Path=" + place.setting});
    const std::string log = dir.File(std::string("fallback-") + place.name + ".log");
    ExpectHeldFrame(folder + "/Gone.scr", expected, log);
    fs::remove_all(place.folder.empty() ? folder : place.folder);
  }
  StoreSection("Movie", {});
}

// Only when no movie is anywhere does the user see a box: one, naming each
// place looked at; once it is dismissed the saver ends with status 1.
TEST_F(WineGdiTest, NoMovieAnywhereIsOneBox) {
  const std::string folder = dir.File("alone");
  fs::create_directories(folder);
  fs::copy_file(Builds().front().saver, folder + "/Gone.scr");
  const std::string log = dir.File("missing.log");
  Process run({FindProgram("wine"), folder + "/Gone.scr", "/s"}, BaseEnv(), log);
  std::optional<int> status;
  DismissBox(run, log, "There is no movie to play", status);
  if (HasFatalFailure()) return;
  EXPECT_EQ(ExitCodeOf(status), 1) << ReadFile(log);
  const std::string text = ReadFile(log);
  for (const std::string& named :
       {WindowsPath(folder) + "\\Gone.apj", std::string("Gambolix\\movies"),
        WindowsPath(folder) + "\\*.apj"})
    EXPECT_NE(text.find(named), std::string::npos) << named << " is not named:\n" << text;
  // Nothing else was said: no second box, no load error.
  EXPECT_EQ(text.find("Cannot open"), std::string::npos) << text;
  EXPECT_EQ(text.find("Errors occurred"), std::string::npos) << text;
}

// A movie in a folder outside the code page, beside its saver or chosen in
// the settings, and one under a path of more than 300 characters, chosen in
// the settings (Windows starts no program from so deep a folder), play as
// any other: the held frame is the render's.
TEST_F(WineGdiTest, MovieInAnyFolderPlays) {
  const RgbPicture expected = Render(kDemo, kWidth, kHeight, 32, 11);
  std::string deep = "C:";
  for (int i = 0; deep.size() < 300; ++i) deep += "\\" + std::string(50, char('a' + i));
  const struct {
    std::string saverFolder;  // the movie beside it as Sea.apj, unless chosen
    std::string chosen;       // the movie chosen in the settings
  } cases[] = {{"C:\\日本語", ""},
               {"C:\\short", "C:\\日本語\\Sea.apj"},  // named in win.ini, in UTF-8
               {"C:\\short", deep + "\\Sea.apj"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chosen.empty() ? c.saverFolder : c.chosen);
    const std::string movie = c.chosen.empty() ? c.saverFolder + "\\Sea.apj" : c.chosen;
    fs::create_directories(OnDriveC(c.saverFolder));
    fs::create_directories(OnDriveC(movie).parent_path());
    fs::copy_file(Builds().back().saver, OnDriveC(c.saverFolder + "\\Sea.scr"),
                  fs::copy_options::overwrite_existing);
    fs::copy_file(kDemo, OnDriveC(movie), fs::copy_options::overwrite_existing);
    StoreSection("Movie", c.chosen.empty() ? std::vector<std::string>{}
                                           : std::vector<std::string>{"Path=" + c.chosen});
    const std::string log = dir.File("folder" + std::to_string(c.chosen.size()) + ".log");
    ExpectHeldFrame(c.saverFolder + "\\Sea.scr", expected, log);
  }
  StoreSection("Movie", {});
}

// /c: the dialog from resource 2003 opens with the box checked (no setting
// stored yet); clearing it and pressing OK stores "N" in win.ini. Then the
// box is checked again each time and the dialog left without OK: Esc, the
// Cancel button, the close box (Alt+F4): "N" stays.
TEST_F(WineGdiTest, ConfigureDialogStoresTheSoundSetting) {
  const std::string saver = InstallSaver(Builds().front(), kDemo);
  // The focus order of the template: OK, the box, Cancel.
  const std::vector<std::vector<const char*>> openings = {
      {"Tab", "space", "Return"},
      {"Tab", "space", "Escape"},
      {"Tab", "space", "Tab", "space"},
      {"Tab", "space", "alt+F4"},
  };
  for (const std::vector<const char*>& keys : openings) {
    SCOPED_TRACE(keys.back());
    const std::string before = ReadFile(WinIni());
    const std::string log = dir.File("dialog.log");
    Process run({FindProgram("wine"), saver, "/c"}, BaseEnv(), log);
    std::string id;
    for (int i = 0; i < 300 && id.empty(); ++i) {
      RunProgram({FindProgram("xdotool"), "search", "--name", "About Gambolix Screensavers"},
                 {{"DISPLAY", display_}}, dir.File("search.log"));
      std::istringstream(ReadFile(dir.File("search.log"))) >> id;
      if (id.empty()) run.Wait(0.1);
    }
    ASSERT_FALSE(id.empty()) << "no dialog appeared: " << ReadFile(log);
    EXPECT_FALSE(run.Wait(1).has_value()) << "the dialog closed by itself: " << ReadFile(log);
    Xdotool({"windowfocus", "--sync", id});
    for (const char* key : keys) {
      run.Wait(0.3);
      Xdotool({"key", key});
    }
    EXPECT_EQ(ExitCodeOf(run.Wait(30)), 0) << ReadFile(log);
    EXPECT_EQ(StoredSoundSetting(), "N");
    // Left without OK, the dialog has not written win.ini at all.
    if (keys.back() != std::string("Return")) {
      EXPECT_EQ(ReadFile(WinIni()), before);
    }
  }
}

// /c:HWND: the dialog of a settings window closes, storing nothing, when that
// window goes (the test's host program stands for the Display settings).
TEST_F(WineGdiTest, ConfigureDialogClosesWithItsOwner) {
  const WindowsBuild build = Builds().back();
  const std::string saver = InstallSaver(build, kDemo);
  const std::string log = dir.File("owner.log"), done = dir.File("owner-done");
  const std::string before = ReadFile(WinIni());
  Process host({FindProgram("wine"), build.previewHost, WindowsPath(saver), "200", "150",
                WindowsPath(done), WindowsPath(dir.File("owned.log")), "/c"},
               BaseEnv(), log);
  ASSERT_TRUE(WaitForText(log, "dialog window", 60)) << ReadFile(log);
  EXPECT_EQ(LineWith(ReadFile(log), "dialog window"), "dialog window") << ReadFile(log);
  EXPECT_FALSE(host.Wait(1).has_value()) << "the dialog closed by itself: " << ReadFile(log);
  std::ofstream(done) << "done\n";
  EXPECT_EQ(ExitCodeOf(host.Wait(60)), 0) << ReadFile(log);
  EXPECT_EQ(LineWith(ReadFile(log), "saver exit code"), "saver exit code 0") << ReadFile(log);
  EXPECT_EQ(ReadFile(WinIni()), before);
}

// /c: the session band follows Cancel in the focus order. Minutes typed
// there are stored under OK; minutes out of range are refused with a box,
// and the dialog left with Esc after it stores nothing. The movie's path,
// last in the focus order, is stored under OK as typed.
TEST_F(WineGdiTest, ConfigureDialogStoresTheSessionAndTheMovie) {
  const std::string saver = InstallSaver(Builds().front(), kDemo);
  struct Opening {
    std::vector<std::vector<const char*>> steps;  // each an xdotool command
    const char* cycle;                            // stored afterwards
    const char* quiet;
    const char* movie;
  } openings[] = {
      {{{"key", "Tab"}, {"key", "Tab"}, {"key", "Tab"}, {"type", "15"}, {"key", "Return"}},
       "15",
       "0",
       ""},
      {{{"key", "Tab"},
        {"key", "Tab"},
        {"key", "Tab"},
        {"key", "Tab"},
        {"type", "1441"},
        {"key", "Return"},
        {"key", "Return"},  // the box that refuses it
        {"key", "Escape"}},
       "15",
       "0",
       ""},
      // The movie's path comes last in the focus order.
      {{{"key", "Tab"},
        {"key", "Tab"},
        {"key", "Tab"},
        {"key", "Tab"},
        {"key", "Tab"},
        {"key", "Tab"},
        {"type", "C:\\Movies"},
        {"key", "Return"}},
       "15",
       "0",
       "C:\\Movies"},
  };
  for (const Opening& o : openings) {
    SCOPED_TRACE(o.steps.size());
    const std::string log = dir.File("dialog.log");
    Process run({FindProgram("wine"), saver, "/c"}, BaseEnv(), log);
    std::string id;
    for (int i = 0; i < 300 && id.empty(); ++i) {
      RunProgram({FindProgram("xdotool"), "search", "--name", "About Gambolix Screensavers"},
                 {{"DISPLAY", server_->display}}, dir.File("search.log"));
      std::istringstream(ReadFile(dir.File("search.log"))) >> id;
      if (id.empty()) run.Wait(0.1);
    }
    ASSERT_FALSE(id.empty()) << "no dialog appeared: " << ReadFile(log);
    EXPECT_FALSE(run.Wait(1).has_value()) << "the dialog closed by itself: " << ReadFile(log);
    Xdotool({"windowfocus", "--sync", id});
    for (const std::vector<const char*>& step : o.steps) {
      run.Wait(0.5);
      Xdotool({step[0], step[1]});
    }
    EXPECT_EQ(ExitCodeOf(run.Wait(30)), 0) << ReadFile(log);
    EXPECT_EQ(StoredWinIni("Movie", "CycleMinutes"), o.cycle);
    EXPECT_EQ(StoredWinIni("Movie", "QuietAfterMinutes"), o.quiet);
    EXPECT_EQ(StoredWinIni("Movie", "Path"), o.movie);
  }
  StoreSection("Movie", {});
}

// /s on a 16-bit display plays through DirectDraw: the held frame is the
// render's at 16 bits (compared at the display's 5-6-5 precision), for the
// 32- and the 64-bit saver.
TEST_F(WineDirectDrawTest, FullScreenShowIsTheRenderedFrame) {
  std::map<std::string, std::string> env = BaseEnv();
  env["GBX_DEBUG"] = "1";
  const int bits565[3] = {5, 6, 5};
  const RgbPicture expected = Quantised(Render(kDemo, kWidth, kHeight, 16, 11), bits565);
  for (const WindowsBuild& build : Builds()) {
    SCOPED_TRACE(build.arch);
    const std::string saver = InstallSaver(build, kDemo);
    const std::string log = dir.File("saver-" + build.arch + ".log");
    Process run({FindProgram("wine"), saver, "/s", "--hold-after-frames", "12"}, env, log);
    ASSERT_TRUE(WaitForText(log, kHolding, 60)) << ReadFile(log);
    EXPECT_NE(ReadFile(log).find("Created DX surface"), std::string::npos)
        << "the device back-end did not play";
    EXPECT_EQ(DifferentPixels(Quantised(Screenshot(), bits565), expected), 0);
    Xdotool({"click", "1"});
    EXPECT_EQ(ExitCodeOf(run.Wait(30)), 0) << ReadFile(log);
  }
}

// Surfaces lost to another program before frame 6 (the test hook overwrites
// their memory) are restored and redrawn: frame 11 shows no fault.
TEST_F(WineDirectDrawTest, LostSurfacesAreRestoredWithoutAVisibleFault) {
  std::map<std::string, std::string> env = BaseEnv();
  env["GBX_DEBUG"] = "1";
  const int bits565[3] = {5, 6, 5};
  const std::string saver = InstallSaver(Builds().front(), kDemo);
  const std::string log = dir.File("saver.log");
  Process run({FindProgram("wine"), saver, "/s", "--hold-after-frames", "12",
               "--lose-surfaces-at-frame", "6"},
              env, log);
  ASSERT_TRUE(WaitForText(log, kHolding, 60)) << ReadFile(log);
  EXPECT_NE(ReadFile(log).find("Attempting to restore lost objects"), std::string::npos)
      << "no surface was lost";
  EXPECT_EQ(DifferentPixels(Quantised(Screenshot(), bits565),
                            Quantised(Render(kDemo, kWidth, kHeight, 16, 11), bits565)),
            0);
  Xdotool({"click", "1"});
  EXPECT_EQ(ExitCodeOf(run.Wait(30)), 0) << ReadFile(log);
}

// At scale 2 the device back-end plays on a primary surface of half the
// size, enlarged onto the screen: the held frame is the half-size render
// with each pixel a 2 x 2 block.
TEST_F(WineDirectDrawTest, ScaledShowIsTheHalfSizeRenderEnlarged) {
  std::map<std::string, std::string> env = BaseEnv();
  env["GBX_DEBUG"] = "1";
  const int bits565[3] = {5, 6, 5};
  StoreScreenSettings({"Scale=2"});
  const std::string saver = InstallSaver(Builds().front(), kDemo);
  const std::string log = dir.File("saver.log");
  Process run({FindProgram("wine"), saver, "/s", "--hold-after-frames", "12"}, env, log);
  ASSERT_TRUE(WaitForText(log, kHolding, 60)) << ReadFile(log);
  EXPECT_NE(ReadFile(log).find("Created DX surface"), std::string::npos)
      << "the device back-end did not play";
  const RgbPicture half = Quantised(Render(kDemo, kWidth / 2, kHeight / 2, 16, 11), bits565);
  EXPECT_EQ(DifferentPixels(Quantised(Screenshot(), bits565), Enlarged(half, 2)), 0);
  Xdotool({"click", "1"});
  EXPECT_EQ(ExitCodeOf(run.Wait(30)), 0) << ReadFile(log);
  StoreScreenSettings({});
}

// The 256-colour path: an 8-bit display (Wine with a colour map of its own,
// where every free entry can be had).
class WinePaletteTest : public WineTest {
 protected:
  static void SetUpTestSuite() {
    StartSuite(8);
    if (TheWine().home && TheWine().skip.empty()) PrivateColourMap(true);
  }
  static void TearDownTestSuite() {
    if (TheWine().home && TheWine().skip.empty()) PrivateColourMap(false);
    WineTest::TearDownTestSuite();
  }
  static void PrivateColourMap(bool on) {
    const std::string key = "HKCU\\Software\\Wine\\X11 Driver";
    const std::vector<std::string> args =
        on ? std::vector<std::string>{FindProgram("wine"), "reg", "add", key, "/v",
                                      "PrivateColorMap",   "/d",  "Y",   "/f"}
           : std::vector<std::string>{FindProgram("wine"), "reg", "delete", key, "/v",
                                      "PrivateColorMap",   "/f"};
    RunProgram(args, BaseEnv(), TheWine().home->File("reg.log"));
  }
};

// The saver's calls realise its palette whole: realised in front, every one
// of 236 colours of its own is in the system palette. Wine then draws none
// of them (neither an 8-bit picture by index nor a pixel by palette index
// reads back as its colour; the screen shows the system's twenty colours
// alone), which is why the 256-colour show under Wine shows grey, purple and
// black, and why it is not compared with the render here. Should Wine come
// to draw them, this test says so.
TEST_F(WinePaletteTest, RealisedPaletteIsHeldButWineDrawsOnlyTheSystemColours) {
  const std::string probe =
      fs::path(Builds().back().previewHost).parent_path().string() + "/palette_probe.exe";
  const std::string log = dir.File("probe.log");
  ASSERT_EQ(RunProgram({FindProgram("wine"), probe}, BaseEnv(), log), 0) << ReadFile(log);
  const std::string text = ReadFile(log);
  EXPECT_EQ(LineWith(text, "realised"), "realised 256") << text;
  EXPECT_EQ(LineWith(text, "held"), "held 236") << text;
  EXPECT_EQ(LineWith(text, "drawn"), "drawn 0")
      << "Wine draws realised colours now: compare the 256-colour show with the render\n"
      << text;
  EXPECT_EQ(LineWith(text, "set"), "set 0") << text;
}

// Two monitors without hardware: the X server's dummy driver with a
// 1920x1080 output at 0,0 (the primary) and a 2560x1440 one at 1920,0.
// Xvfb cannot give two monitors; where this server cannot start, the suite
// is skipped with the reason.
constexpr const char* kTwoMonitorsConfig = R"(Section "ServerFlags"
    Option "AutoAddDevices" "false"
    Option "AutoEnableDevices" "false"
    Option "DontVTSwitch" "true"
EndSection
Section "Device"
    Identifier "dummydev"
    Driver     "dummy"
    VideoRam   256000
    Option     "Monitor-DUMMY0" "monA"
    Option     "Monitor-DUMMY1" "monB"
EndSection
Section "Monitor"
    Identifier  "monA"
    HorizSync   5.0 - 1000.0
    VertRefresh 5.0 - 200.0
    Option      "ReducedBlanking" "true"
    Modeline "1920x1080" 148.50 1920 2008 2052 2200 1080 1084 1089 1125 +hsync +vsync
    Option      "PreferredMode" "1920x1080"
    Option      "Position" "0 0"
    Option      "Primary" "true"
EndSection
Section "Monitor"
    Identifier  "monB"
    HorizSync   5.0 - 1000.0
    VertRefresh 5.0 - 200.0
    Option      "ReducedBlanking" "true"
    Modeline "2560x1440" 241.50 2560 2608 2640 2720 1440 1443 1448 1481 +hsync -vsync
    Option      "PreferredMode" "2560x1440"
    Option      "Position" "1920 0"
    Option      "Enable" "true"
EndSection
Section "Screen"
    Identifier   "screen0"
    Device       "dummydev"
    Monitor      "monA"
    DefaultDepth 24
    SubSection "Display"
        Depth   24
        Virtual 4480 1440
    EndSubSection
EndSection
Section "ServerLayout"
    Identifier "layout0"
    Screen     "screen0"
EndSection
)";

class DummyXServer {
 public:
  DummyXServer() {
    const std::string xorg = FindProgram("Xorg");
    if (xorg.empty()) {
      failure = "Xorg is not installed: no two-monitor X server";
      return;
    }
    int number = 60;
    for (; number < 100; ++number) {
      const std::string n = std::to_string(number);
      if (!fs::exists("/tmp/.X11-unix/X" + n) && !fs::exists("/tmp/.X" + n + "-lock")) break;
    }
    const std::string config = folder_.File("xorg.conf");
    std::ofstream(config) << kTwoMonitorsConfig;
    const std::string name = ":" + std::to_string(number);
    log_ = folder_.File("xorg.log");
    process_ = std::make_unique<Process>(
        std::vector<std::string>{xorg, name, "-config", config, "-noreset", "-ac", "-nolisten",
                                 "tcp", "-logfile", log_},
        std::map<std::string, std::string>{}, folder_.File("xorg.out"));
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
    for (int i = 0; i < 200 && !fs::exists(socket) && process_->Running(); ++i) process_->Wait(0.1);
    if (!fs::exists(socket)) {
      failure =
          "the X server's dummy driver did not start (is xserver-xorg-video-dummy "
          "installed?): " +
          ReadFile(folder_.File("xorg.out"));
      return;
    }
    display = name;
  }
  ~DummyXServer() {
    if (process_ && process_->Running()) {
      process_->Signal(SIGTERM);
      process_->Wait(10);
    }
  }

  std::string display;
  std::string failure;

 private:
  TempDir folder_;
  std::string log_;
  std::unique_ptr<Process> process_;
};

// The saver on that desk: one show per monitor, each at its own size and
// scale, or one stage spanning both, as win.ini's [Screens] section says.
class WineMonitorsTest : public WineTest {
 protected:
  static void SetUpTestSuite() {
    StartSuite(0);
    if (!TheWine().skip.empty()) return;
    dummy_ = new DummyXServer();
    if (!dummy_->failure.empty()) {
      skip_ = dummy_->failure;
      return;
    }
    display_ = dummy_->display;
    StartWine();
  }
  static void TearDownTestSuite() {
    WineTest::TearDownTestSuite();
    delete dummy_;
    dummy_ = nullptr;
  }
  void SetUp() override {
    if (!skip_.empty()) GTEST_SKIP() << skip_;
    WineTest::SetUp();
  }

  static DummyXServer* dummy_;
  static std::string skip_;
};

DummyXServer* WineMonitorsTest::dummy_ = nullptr;
std::string WineMonitorsTest::skip_;

constexpr Rect kLeftMonitor{0, 0, 1920, 1080};
constexpr Rect kRightMonitor{1920, 0, 4480, 1440};

// What one monitor of the desk shows: the part `part` of the render of the
// movie at `size` (logical pixels), enlarged `scale` times; or, with no
// size, black.
struct MonitorShows {
  Rect monitor;
  int32_t width = 0, height = 0;
  Rect part;
  int32_t scale = 1;
};

// Frame 11 held on both monitors is what `gbx render` makes of the layout:
// each monitor its own show at its own size, or at a scale, or one stage
// over both (each monitor showing its part of it), or the show on one
// monitor and the other black. A click on the right-hand monitor ends every
// show with 0.
TEST_F(WineMonitorsTest, EachMonitorShowsWhatTheRenderOfItsLayoutShows) {
  struct Case {
    const char* name;
    std::vector<std::string> settings;
    size_t shows;  // shows held
    std::vector<MonitorShows> monitors;
  };
  const Case cases[] = {
      {"one show per monitor",
       {},
       2,
       {{kLeftMonitor, 1920, 1080, {0, 0, 1920, 1080}, 1},
        {kRightMonitor, 2560, 1440, {0, 0, 2560, 1440}, 1}}},
      {"at scale 2",
       {"Scale=2"},
       2,
       {{kLeftMonitor, 960, 540, {0, 0, 960, 540}, 2},
        {kRightMonitor, 1280, 720, {0, 0, 1280, 720}, 2}}},
      {"one stage spanning both",
       {"Span=1"},
       1,
       {{kLeftMonitor, 4480, 1440, kLeftMonitor, 1},
        {kRightMonitor, 4480, 1440, kRightMonitor, 1}}},
      {"the second monitor alone",
       {"Monitors=2"},
       1,
       {{kLeftMonitor, 0, 0, {}, 1}, {kRightMonitor, 2560, 1440, {0, 0, 2560, 1440}, 1}}},
  };
  std::map<std::string, std::string> env = BaseEnv();
  env["GBX_DEBUG"] = "1";
  const WindowsBuild build = Builds().back();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StoreScreenSettings(c.settings);
    const std::string saver = InstallSaver(build, kDemo);
    const std::string log = dir.File("saver" + std::to_string(installs) + ".log");
    Process run({FindProgram("wine"), saver, "/s", "--hold-after-frames", "12"}, env, log);
    bool held = WaitForText(log, kHolding, 60);
    for (int i = 0; held && i < 100; ++i) {
      const std::string text = ReadFile(log);
      size_t count = 0;
      for (size_t at = text.find(kHolding); at != std::string::npos;
           at = text.find(kHolding, at + 1))
        ++count;
      if (count >= c.shows) break;
      run.Wait(0.2);
    }
    ASSERT_TRUE(held) << ReadFile(log);
    run.Wait(1);  // the last frame reaches the screen
    const RgbPicture shot = Screenshot();
    ASSERT_EQ(shot.width, 4480) << "the dummy server's screen is not the two monitors";
    for (const MonitorShows& m : c.monitors) {
      SCOPED_TRACE(testing::Message() << "monitor at " << m.monitor.left);
      RgbPicture expected;
      if (m.width > 0) {
        expected = Enlarged(Cropped(Render(kDemo, m.width, m.height, 32, 11), m.part), m.scale);
      } else {
        expected.width = m.monitor.Width();
        expected.height = m.monitor.Height();
        expected.rgb.assign(size_t(expected.width) * size_t(expected.height) * 3, 0);
      }
      EXPECT_EQ(DifferentPixels(Cropped(shot, m.monitor), expected), 0) << ReadFile(log);
    }
    Xdotool({"mousemove", "3000", "700", "click", "1"});
    EXPECT_EQ(ExitCodeOf(run.Wait(30)), 0) << ReadFile(log);
  }
  StoreScreenSettings({});
}

// The movies beside the saver: the left monitor plays the saver's own, the
// right one the other, each its render's frame 11.
TEST_F(WineMonitorsTest, EachMonitorPlaysAnotherMovieOfTheSaversFolder) {
  StoreScreenSettings({});
  StoreSection("State", {});
  // Another movie: stars on a plain colour.
  std::ostringstream manifest;
  manifest << R"({ "version": 1, "embedded": true,
    "show": {"actorCount": 6, "showType": 0, "backdropMode": 2, "backdropColour": "#102030",
             "speed": 4, "lifetime": 100, "resetInterval": 100},
    "actors": [{"name": "star", "keyColour": "#FFFFFF", "tolerance": 0,
                "frames": [")"
           << kDemoAssets << R"(/star1.bmp"]}] })";
  const std::string other = PackedMovie("stars", manifest.str());
  ASSERT_FALSE(HasFailure());
  const WindowsBuild build = Builds().back();
  const std::string saver = InstallSaver(build, kDemo);
  fs::copy_file(other, fs::path(saver).parent_path() / "Lake.apj");
  const std::string log = dir.File("two-movies.log");
  Process run({FindProgram("wine"), saver, "/s", "--hold-after-frames", "12"}, BaseEnv(), log);
  bool held = WaitForText(log, kHolding, 60);
  for (int i = 0; held && i < 100; ++i) {
    const std::string text = ReadFile(log);
    if (text.find(kHolding) != text.rfind(kHolding)) break;
    run.Wait(0.2);
  }
  ASSERT_TRUE(held) << ReadFile(log);
  run.Wait(1);  // the last frame reaches the screen
  const RgbPicture shot = Screenshot();
  ASSERT_EQ(shot.width, 4480) << "the dummy server's screen is not the two monitors";
  EXPECT_EQ(DifferentPixels(Cropped(shot, kLeftMonitor), Render(kDemo, 1920, 1080, 32, 11)), 0);
  const RgbPicture right = Cropped(shot, kRightMonitor);
  EXPECT_EQ(DifferentPixels(right, Render(other, 2560, 1440, 32, 11)), 0);
  // The other movie is another picture: the comparison can fail.
  EXPECT_GT(DifferentPixels(right, Render(kDemo, 2560, 1440, 32, 11)), 0);
  Xdotool({"mousemove", "3000", "700", "click", "1"});
  EXPECT_EQ(ExitCodeOf(run.Wait(30)), 0) << ReadFile(log);
  StoreSection("State", {});
}

// No movie anywhere, on both monitors: its one box comes once, not once per
// monitor, and the saver ends with 1.
TEST_F(WineMonitorsTest, MissingMovieIsReportedOnce) {
  StoreScreenSettings({});
  const std::string folder = dir.File("alone");
  fs::create_directories(folder);
  fs::copy_file(Builds().back().saver, folder + "/Gone.scr");
  const std::string log = dir.File("missing.log");
  Process run({FindProgram("wine"), folder + "/Gone.scr", "/s"}, BaseEnv(), log);
  std::optional<int> status;
  const std::string said = "There is no movie to play";
  DismissBox(run, log, said, status);
  if (HasFatalFailure()) return;
  EXPECT_EQ(ExitCodeOf(status), 1) << ReadFile(log);
  // Its one box says it, once for all the monitors.
  const std::string text = ReadFile(log);
  int times = 0;
  for (size_t at = text.find(said); at != std::string::npos; at = text.find(said, at + 1)) ++times;
  EXPECT_EQ(times, 1) << text;
}

}  // namespace

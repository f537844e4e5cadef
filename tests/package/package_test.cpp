// The Debian package end to end: `cpack -G DEB` in the build folder, its
// dependencies as dpkg-shlibdeps found them, its files unpacked into a scratch
// root and run from there; and, where the test may install it (as root, with
// XScreenSaver's settings program at hand), the package installed with
// dpkg -i, its hack started by xscreensaver-settings from the installed XML
// on an X server of the test's own, and the package removed again.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "desktop/desktop_harness.h"
#include "status_assert.h"

using namespace desktop;
namespace fs = std::filesystem;

namespace {

const std::string kBinary = GBX_BINARY_DIR;
const std::string kSource = GBX_SOURCE_DIR;
const std::string kVersion = GBX_VERSION;

// `argv`'s standard output and error, and its status in `status`.
std::string Output(const std::vector<std::string>& argv, const TempDir& dir, int& status) {
  const std::string log = dir.File("out.log");
  fs::remove(log);
  status = RunProgram(argv, {}, log);
  return ReadFile(log);
}

class PackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"cpack", "dpkg-deb", "dpkg-shlibdeps"})
      if (FindProgram(tool).empty()) GTEST_SKIP() << tool << " is not installed: no package";
    // The package is made afresh from the build, into a folder of the test's.
    int status = 0;
    const std::string out =
        Output({FindProgram("cpack"), "--config", kBinary + "/CPackConfig.cmake", "-G", "DEB", "-B",
                dir.File("pkg")},
               dir, status);
    ASSERT_EQ(status, 0) << out;
    for (const auto& entry : fs::directory_iterator(dir.File("pkg")))
      if (entry.path().extension() == ".deb") deb = entry.path().string();
    ASSERT_FALSE(deb.empty()) << out;
  }

  TempDir dir;
  std::string deb;
};

// The package's fields and files, and the programs run from a scratch root:
// both versions, a 10-frame render of the installed demo that shows it moving,
// binaries without debug information, the hack finding the installed library
// beside itself, the installed XML as written and manual pages that name every
// option.
TEST_F(PackageTest, PackageInstallsIntoAScratchRootAndRunsFromThere) {
  int status = 0;
  const std::string info = Output({FindProgram("dpkg-deb"), "--info", deb}, dir, status);
  ASSERT_EQ(status, 0) << info;
  EXPECT_NE(info.find("Package: gambolix"), std::string::npos) << info;
  EXPECT_NE(info.find("Version: " + kVersion), std::string::npos) << info;
  // Found by dpkg-shlibdeps from the binaries, with versions.
  for (const char* library : {"libsdl2-2.0-0 (>=", "libsdl2-mixer-2.0-0 (>=", "libzip4 (>=",
                              "libgtk-3-0 (>=", "libpng16-16 (>=", "libc6 (>="})
    EXPECT_NE(info.find(library), std::string::npos) << library << "\n" << info;

  const std::string root = dir.File("root");
  ASSERT_EQ(Output({FindProgram("dpkg-deb"), "-x", deb, root}, dir, status), "");
  ASSERT_EQ(status, 0);
  const std::string gbx = root + "/usr/bin/gbx";
  const std::string hack = root + "/usr/libexec/xscreensaver/gambolix";
  const std::string dialog = root + "/usr/libexec/xscreensaver/gambolix-configure";
  const std::string demo = root + "/usr/share/gambolix/movies/demo.apj";
  const std::string xml = root + "/usr/share/xscreensaver/config/gambolix.xml";
  for (const std::string& file :
       {gbx, hack, dialog, demo, xml, root + "/usr/share/man/man6/gambolix.6",
        root + "/usr/share/man/man1/gbx.1", root + "/usr/share/doc/gambolix/copyright"})
    EXPECT_TRUE(fs::is_regular_file(file)) << file;

  EXPECT_EQ(Output({gbx, "--version"}, dir, status), "gbx " + kVersion + "\n");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Output({hack, "--version"}, dir, status), "gambolix " + kVersion + "\n");
  EXPECT_EQ(status, 0);
  // The saver is on the PATH too, as a relative link to the hack.
  const std::string bin = root + "/usr/bin";
  const std::map<std::string, std::string> path = {{"PATH", bin + ":/usr/bin:/bin"}};
  EXPECT_TRUE(fs::is_symlink(bin + "/gambolix"));
  EXPECT_EQ(fs::read_symlink(bin + "/gambolix"), "../libexec/xscreensaver/gambolix");
  const std::string log = dir.File("path.log");
  EXPECT_EQ(RunProgram({"/bin/sh", "-c", "command -v gambolix && gambolix --version"}, path, log),
            0);
  EXPECT_EQ(ReadFile(log), bin + "/gambolix\ngambolix " + kVersion + "\n");

  const std::string frames = dir.File("frames");
  const std::string render = Output(
      {gbx, "render", demo, "--size", "320x240", "--frames", "10", "--out", frames}, dir, status);
  ASSERT_EQ(status, 0) << render;
  RgbPicture first, last;
  ASSERT_TRUE(Succeeded(ReadPng(frames + "/frame00000.png", first)));
  ASSERT_TRUE(Succeeded(ReadPng(frames + "/frame00009.png", last)));
  EXPECT_EQ(first.width, 320);
  EXPECT_GT(DifferentPixels(first, last), 0) << "the installed demo does not move";

  if (!FindProgram("readelf").empty()) {
    for (const std::string& program : {gbx, hack, dialog}) {
      const std::string sections = Output({FindProgram("readelf"), "-S", program}, dir, status);
      EXPECT_EQ(status, 0);
      EXPECT_NE(sections.find(".text"), std::string::npos) << program;
      EXPECT_EQ(sections.find(".debug_info"), std::string::npos) << program << " has debug info";
    }
  }

  EXPECT_EQ(ReadFile(xml), ReadFile(kSource + "/src/apps/gambolix/gambolix.xml"));
  // The package installs under /usr, whatever the build's own prefix: its
  // manual page names the files there.
  const std::string hackPage = ReadFile(root + "/usr/share/man/man6/gambolix.6");
  for (const char* file :
       {"/usr/share/gambolix/movies/demo.apj", "/usr/share/xscreensaver/config/gambolix.xml"})
    EXPECT_NE(hackPage.find(std::string(".I ") + file + "\n"), std::string::npos) << file;

  // Every option the programs' help names is in their manual page.
  struct Manual {
    std::vector<std::string> help;
    std::string page;
  };
  const Manual manuals[] = {
      {{hack, "--help"}, root + "/usr/share/man/man6/gambolix.6"},
      {{gbx, "render", "--help"}, root + "/usr/share/man/man1/gbx.1"},
      {{gbx, "pack", "--help"}, root + "/usr/share/man/man1/gbx.1"},
      {{gbx, "inspect", "--help"}, root + "/usr/share/man/man1/gbx.1"},
  };
  for (const Manual& m : manuals) {
    const std::string help = Output(m.help, dir, status);
    EXPECT_EQ(status, 0) << help;
    // A page writes "--delay" as "\-\-delay".
    std::string page = ReadFile(m.page);
    page = std::regex_replace(page, std::regex(R"(\\-)"), "-");
    EXPECT_NE(page.find("EXIT STATUS"), std::string::npos) << m.page;
    std::smatch option;
    std::string rest = help;
    int named = 0;
    while (std::regex_search(rest, option, std::regex(R"(--[a-z][a-z-]+)"))) {
      EXPECT_NE(page.find(option.str()), std::string::npos) << option.str() << " in " << m.page;
      ++named;
      rest = option.suffix();
    }
    EXPECT_GT(named, 2) << help;
  }

  // Started by its name on the PATH (the link), the hack finds the installed
  // library from its real place: no movie named, none in the user's library,
  // so it plays the installed demo.
  if (FindProgram("Xvfb").empty()) return;
  XServer server(160, 120);
  ASSERT_TRUE(server.Running());
  fs::create_directories(dir.File("home"));
  const std::string hackLog = dir.File("hack.log");
  Process saver(
      {"/bin/sh", "-c", "exec gambolix --window 80x60 --hold-after-frames 2 --verbose --no-sound"},
      {{"PATH", bin + ":/usr/bin:/bin"},
       {"DISPLAY", server.display},
       {"HOME", dir.File("home")},
       {"XDG_DATA_HOME", dir.File("home/data")},
       {"XDG_CONFIG_HOME", dir.File("home/config")},
       {"TMPDIR", dir.File("home")},
       {"XSCREENSAVER_WINDOW", ""}},
      hackLog);
  ASSERT_TRUE(WaitForText(hackLog, "holding frame", 30)) << ReadFile(hackLog);
  EXPECT_NE(
      ReadFile(hackLog).find("gambolix: playing " + root +
                             "/usr/libexec/xscreensaver/../../share/gambolix/movies/demo.apj"),
      std::string::npos)
      << ReadFile(hackLog);
  saver.Signal(SIGTERM);
  saver.Wait(5);
}

// `cmake --install` under a prefix of its own: the manual page names the
// files where this install put them, and nothing of the page is left
// unfilled.
TEST(InstallTest, ManualPageNamesThePrefixItWasInstalledUnder) {
  if (FindProgram("cmake").empty()) GTEST_SKIP() << "cmake is not installed";
  TempDir dir;
  const std::string prefix = dir.File("opt/gambolix");
  int status = 0;
  const std::string out =
      Output({FindProgram("cmake"), "--install", kBinary, "--prefix", prefix}, dir, status);
  ASSERT_EQ(status, 0) << out;
  const std::string page = ReadFile(prefix + "/share/man/man6/gambolix.6");
  ASSERT_FALSE(page.empty());
  for (const std::string& file : {prefix + "/share/gambolix/movies/demo.apj",
                                  prefix + "/share/xscreensaver/config/gambolix.xml"}) {
    EXPECT_NE(page.find(".I " + file + "\n"), std::string::npos) << file << " in\n" << page;
    EXPECT_TRUE(fs::is_regular_file(file)) << file;
  }
  EXPECT_NE(page.find("installed library, \\fI" + prefix + "/share/gambolix/movies\\fR"),
            std::string::npos);
  EXPECT_EQ(page.find("/usr/"), std::string::npos);
  EXPECT_EQ(page.find('@'), std::string::npos);
  EXPECT_NE(ReadFile(prefix + "/share/man/man1/gbx.1").find("Gambolix " + kVersion),
            std::string::npos);
}

// An ordinary user for XScreenSaver, which refuses to run hacks as root; it
// and its home go with the object.
class TestUser {
 public:
  explicit TestUser(const std::string& home) : home_(home) {
    name_ = "gbxtest" + std::to_string(getpid());
    made_ = RunProgram({FindProgram("useradd"), "-M", "-N", "-d", home, "-s", "/bin/sh", name_}, {},
                       "") == 0;
    const passwd* pw = made_ ? getpwnam(name_.c_str()) : nullptr;
    if (!pw) return;
    fs::create_directories(home);
    made_ = chown(home.c_str(), pw->pw_uid, pw->pw_gid) == 0;
    uid_ = pw->pw_uid;
    gid_ = pw->pw_gid;
  }
  // userdel refuses while a process of the user is still ending: a few tries.
  ~TestUser() {
    if (name_.empty() || !getpwnam(name_.c_str())) return;
    for (int tries = 0; tries < 25; ++tries) {
      if (RunProgram({FindProgram("userdel"), name_}, {}, "") == 0) return;
      Process(std::vector<std::string>{"/bin/sleep", "0.2"}, {}, "").Wait(5);
    }
    ADD_FAILURE() << "the user " << name_ << " could not be removed";
  }
  bool Made() const { return made_; }
  const std::string& name() const { return name_; }
  // Writes a file the user owns.
  void Write(const std::string& name, const std::string& text) const {
    const std::string path = home_ + "/" + name;
    std::ofstream(path) << text;
    if (chown(path.c_str(), uid_, gid_) != 0) ADD_FAILURE() << "cannot give " << path;
  }

 private:
  std::string home_;
  std::string name_;
  bool made_ = false;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
};

// The installed package removes itself again whatever the test's outcome.
class InstalledPackage {
 public:
  explicit InstalledPackage(const std::string& deb, const std::string& log) {
    installed_ = RunProgram({FindProgram("dpkg"), "-i", deb}, {}, log) == 0;
  }
  ~InstalledPackage() { RunProgram({FindProgram("dpkg"), "--purge", "gambolix"}, {}, ""); }
  bool Installed() const { return installed_; }

 private:
  bool installed_ = false;
};

// The command line of process `pid`, its arguments apart.
std::vector<std::string> CommandLine(pid_t pid) {
  std::vector<std::string> args;
  std::istringstream in(ReadFile("/proc/" + std::to_string(pid) + "/cmdline"));
  std::string arg;
  while (std::getline(in, arg, '\0')) args.push_back(arg);
  return args;
}

// Installed with dpkg -i, the hack is what xscreensaver-settings reads from
// its XML without a warning, and its preview pane starts it with --window-id
// behind the hack's own command line; the package then goes, leaving nothing.
TEST_F(PackageTest, XScreenSaverSettingsStartsTheInstalledHackFromItsXml) {
  if (geteuid() != 0)
    GTEST_SKIP() << "installing the package with dpkg -i needs root; the scratch-root test ran";
  for (const char* tool :
       {"dpkg", "useradd", "userdel", "runuser", "xscreensaver-settings", "Xvfb"})
    if (FindProgram(tool).empty()) GTEST_SKIP() << tool << " is not installed";
  int status = 0;
  const std::string state =
      Output({FindProgram("dpkg-query"), "-W", "-f=${Status}", "gambolix"}, dir, status);
  if (state.find("installed") != std::string::npos &&
      state.find("not-installed") == std::string::npos)
    GTEST_SKIP() << "a gambolix package is installed on this machine already: left alone";

  const std::string home = dir.File("xss-home");
  TestUser user(home);
  ASSERT_TRUE(user.Made()) << "cannot make an ordinary user with useradd";
  // The test's folder must be passable for the user's home inside it.
  chmod(dir.path.c_str(), 0755);
  {
    InstalledPackage package(deb, dir.File("dpkg.log"));
    ASSERT_TRUE(package.Installed()) << ReadFile(dir.File("dpkg.log"));
    ASSERT_TRUE(fs::exists("/usr/libexec/xscreensaver/gambolix"));
    ASSERT_TRUE(fs::exists("/usr/share/xscreensaver/config/gambolix.xml"));

    // The hack's line as the XML's commands make it, the only one listed.
    user.Write(".xscreensaver", "mode: one\nselected: 0\nprograms: gambolix --root \\n\n");
    XServer server(800, 600);
    ASSERT_TRUE(server.Running());
    const std::string log = dir.File("settings.log");
    Process settings(
        {FindProgram("runuser"), "-u", user.name(), "--", "/usr/bin/env", "HOME=" + home,
         "DISPLAY=" + server.display, "XDG_CONFIG_HOME=" + home, "XDG_DATA_HOME=" + home,
         "SDL_AUDIODRIVER=dummy", FindProgram("xscreensaver-settings"), "--debug"},
        {}, log);
    ASSERT_TRUE(WaitForText(log, "reading /usr/share/xscreensaver/config/gambolix.xml", 30))
        << ReadFile(log);
    ASSERT_TRUE(WaitForText(log, "(gambolix)", 30)) << ReadFile(log);
    std::smatch forked;
    const std::string text = ReadFile(log);
    ASSERT_TRUE(std::regex_search(text, forked, std::regex(R"(forked (\d+) \(gambolix\))")))
        << text;
    const pid_t hack = pid_t(std::stol(forked[1].str()));
    // The fork becomes the hack once it has run it.
    std::vector<std::string> args;
    for (int tries = 0; tries < 200; ++tries) {
      args = CommandLine(hack);
      if (!args.empty() && fs::path(args[0]).filename() == "gambolix") break;
      Process(std::vector<std::string>{"/bin/sleep", "0.05"}, {}, "").Wait(5);
    }
    std::string joined;
    for (const std::string& a : args) joined += a + " ";
    ASSERT_GE(args.size(), 4u) << joined << "\n" << text;
    EXPECT_EQ(args[1], "--root");
    EXPECT_EQ(args[args.size() - 2], "--window-id") << joined;
    // It plays: after a second it still runs, and nothing was said against
    // the XML.
    Process(std::vector<std::string>{"/bin/sleep", "1"}, {}, "").Wait(5);
    EXPECT_EQ(kill(hack, 0), 0) << "the hack ended: " << ReadFile(log);
    const std::string said = ReadFile(log);
    EXPECT_EQ(said.find("WARNING"), std::string::npos) << said;
    EXPECT_EQ(said.find("gambolix.xml does not exist"), std::string::npos) << said;
    kill(-settings.pid(), SIGKILL);
    kill(hack, SIGKILL);
    settings.Wait(5);
  }
  EXPECT_FALSE(fs::exists("/usr/libexec/xscreensaver/gambolix")) << "the package stayed";
  EXPECT_FALSE(fs::exists("/usr/share/xscreensaver/config/gambolix.xml"));
}

}  // namespace

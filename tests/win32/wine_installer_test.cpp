// The Windows programs as they are handed out: their version resources and
// stripped symbols, their Authenticode signatures (made with a throw-away
// certificate), and the installer made by scripts/win32-installer.sh,
// installed silently into a fresh Wine prefix, its saver played against
// `gbx render`, then uninstalled silently.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "desktop/desktop_harness.h"

using namespace desktop;
namespace fs = std::filesystem;

namespace {

const std::string kGbx = GBX_TOOL_PROGRAM;
const std::string kDemo = std::string(GBX_BINARY_DIR) + "/demo/demo.apj";
const std::string kScripts = std::string(GBX_SOURCE_DIR) + "/scripts";
const char* const kDesktopKey = "HKCU\\Control Panel\\Desktop";
const char* const kUninstallKey =
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Gambolix";
constexpr uint16_t kMachineI386 = 0x14C;
constexpr uint16_t kMachineAmd64 = 0x8664;

// The cross build folders given to the suite, i686 first.
std::vector<std::string> BuildDirs() {
  std::vector<std::string> dirs;
  std::stringstream given(GBX_WIN32_BUILD_DIRS);
  std::string dir;
  while (std::getline(given, dir, ','))
    if (!dir.empty()) dirs.push_back(dir);
  return dirs;
}

std::string SaverOf(const std::string& dir) {
  return dir + "/src/apps/gambolix_win32/gambolix.scr";
}
std::string ToolOf(const std::string& dir) { return dir + "/src/apps/gbx/gbx.exe"; }

// Why the programs cannot be checked here; empty when they can.
std::string MissingForPrograms(const std::vector<std::string>& programs) {
  if (BuildDirs().size() != 2)
    return "the i686 and x86_64 builds were not both given (GBX_WIN32_BUILD_DIRS)";
  for (const std::string& program : programs)
    if (FindProgram(program).empty()) return program + " is not installed";
  return std::string();
}

// The COFF header of a PE file: its machine and the number of symbols it
// still carries; nullopt when `bytes` is no PE file.
struct PeHeader {
  uint16_t machine = 0;
  uint32_t symbols = 0;
};
std::optional<PeHeader> ReadPeHeader(const std::string& bytes) {
  auto u16 = [&](size_t at) { return uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8); };
  auto u32 = [&](size_t at) { return uint32_t(u16(at)) | uint32_t(u16(at + 2)) << 16; };
  if (bytes.size() < 0x40 || bytes.compare(0, 2, "MZ") != 0) return std::nullopt;
  const size_t pe = u32(0x3C);
  if (pe + 24 > bytes.size() || bytes.compare(pe, 4, std::string("PE\0\0", 4)) != 0)
    return std::nullopt;
  return PeHeader{u16(pe + 4), u32(pe + 16)};
}

// `text` as UTF-16LE, as version resources hold their strings.
std::string Utf16(const std::string& text) {
  std::string out;
  for (char c : text) out += std::string{c, '\0'};
  return out;
}

// The value of `key` in the version resource of the PE file `bytes`; empty
// when there is none.
std::string VersionString(const std::string& bytes, const std::string& key) {
  size_t at = bytes.find(Utf16(key) + std::string(2, '\0'));
  if (at == std::string::npos) return std::string();
  at += (key.size() + 1) * 2;
  while (at + 1 < bytes.size() && bytes[at] == '\0' && bytes[at + 1] == '\0') at += 2;  // padding
  std::string value;
  for (; at + 1 < bytes.size() && (bytes[at] != '\0' || bytes[at + 1] != '\0'); at += 2)
    value += bytes[at];
  return value;
}

// A throw-away code-signing certificate and its key, protected by a
// password, and the environment that hands them to scripts/win32-sign.sh.
struct Certificate {
  explicit Certificate(const TempDir& dir) : cert(dir.File("cert.pem")), key(dir.File("key.pem")) {
    made = RunProgram({FindProgram("openssl"), "req", "-x509", "-newkey", "rsa:2048", "-days", "2",
                       "-subj", "/CN=Gambolix test signer", "-passout", "pass:throwaway", "-keyout",
                       key, "-out", cert},
                      {}, dir.File("openssl.log")) == 0;
  }
  std::map<std::string, std::string> Env() const {
    return {{"GBX_SIGN_CERT", cert}, {"GBX_SIGN_KEY", key}, {"GBX_SIGN_PASS", "throwaway"}};
  }
  // Whether `file` carries an intact signature by this certificate.
  bool Verifies(const std::string& file, const std::string& log) const {
    return RunProgram({FindProgram("osslsigncode"), "verify", "-CAfile", cert, "-in", file}, {},
                      log) == 0;
  }
  std::string cert, key;
  bool made = false;
};

// Both builds' saver and gbx.exe name the product and its version in their
// version resources, for the 32- or 64-bit machine they are built for, and
// carry no symbols.
TEST(WindowsProgramsTest, EachProgramNamesTheProductAndCarriesNoSymbols) {
  const std::string missing = MissingForPrograms({});
  if (!missing.empty()) GTEST_SKIP() << missing;
  const uint16_t machines[] = {kMachineI386, kMachineAmd64};
  for (size_t b = 0; b < 2; ++b) {
    for (const std::string& program : {SaverOf(BuildDirs()[b]), ToolOf(BuildDirs()[b])}) {
      SCOPED_TRACE(program);
      const std::string bytes = ReadFile(program);
      const std::optional<PeHeader> header = ReadPeHeader(bytes);
      ASSERT_TRUE(header.has_value()) << "not a PE file";
      EXPECT_EQ(header->machine, machines[b]);
      EXPECT_EQ(header->symbols, 0u) << "the program is not stripped";
      EXPECT_EQ(VersionString(bytes, "ProductName"), "Gambolix");
      EXPECT_EQ(VersionString(bytes, "ProductVersion"), GBX_VERSION);
      EXPECT_EQ(VersionString(bytes, "OriginalFilename"), fs::path(program).filename().string());
    }
  }
}

// scripts/win32-sign.sh signs each program given with the certificate of
// the environment: the signature verifies; a file changed after signing, and
// one never signed, do not.
TEST(WindowsProgramsTest, SignedProgramsVerifyAndChangedOnesDoNot) {
  const std::string missing = MissingForPrograms({"osslsigncode", "openssl"});
  if (!missing.empty()) GTEST_SKIP() << missing;
  TempDir dir;
  const Certificate certificate(dir);
  ASSERT_TRUE(certificate.made) << ReadFile(dir.File("openssl.log"));
  std::vector<std::string> copies;
  for (size_t b = 0; b < 2; ++b) {
    for (const std::string& program : {SaverOf(BuildDirs()[b]), ToolOf(BuildDirs()[b])}) {
      copies.push_back(dir.File(std::to_string(b) + "-" + fs::path(program).filename().string()));
      fs::copy_file(program, copies.back());
    }
  }
  const std::string unsigned_ = dir.File("unsigned.scr");
  fs::copy_file(copies.front(), unsigned_);
  std::vector<std::string> sign = {kScripts + "/win32-sign.sh"};
  sign.insert(sign.end(), copies.begin(), copies.end());
  ASSERT_EQ(RunProgram(sign, certificate.Env(), dir.File("sign.log")), 0)
      << ReadFile(dir.File("sign.log"));
  for (const std::string& copy : copies)
    EXPECT_TRUE(certificate.Verifies(copy, dir.File("verify.log")))
        << copy << ": " << ReadFile(dir.File("verify.log"));
  EXPECT_FALSE(certificate.Verifies(unsigned_, dir.File("verify.log")));
  // One byte of the code changed.
  std::string bytes = ReadFile(copies.front());
  bytes[bytes.size() / 3] = char(bytes[bytes.size() / 3] ^ 0xFF);
  const std::string changed = dir.File("changed.scr");
  std::ofstream(changed, std::ios::binary) << bytes;
  EXPECT_FALSE(certificate.Verifies(changed, dir.File("verify.log")));
  // Without a certificate nothing is signed, and that is no failure.
  const std::string plain = dir.File("plain.exe");
  fs::copy_file(ToolOf(BuildDirs()[0]), plain);
  EXPECT_EQ(RunProgram({kScripts + "/win32-sign.sh", plain}, {{"GBX_SIGN_CERT", ""}},
                       dir.File("plain.log")),
            0);
  EXPECT_EQ(ReadFile(plain), ReadFile(ToolOf(BuildDirs()[0])));
}

// What `wine reg query` prints for `key` (the value `value` alone, when
// given), without Windows line ends.
std::string RegQuery(const std::map<std::string, std::string>& env, const TempDir& dir,
                     const std::string& key, const std::string& value = "") {
  std::vector<std::string> argv = {FindProgram("wine"), "reg", "query", key};
  if (!value.empty()) argv.insert(argv.end(), {"/v", value});
  fs::remove(dir.File("reg.log"));  // the log is written on, not over
  RunProgram(argv, env, dir.File("reg.log"));
  std::string text = ReadFile(dir.File("reg.log"));
  std::erase(text, '\r');
  return text;
}

// The text of `value` of `key`: the rest of its line after the type.
std::string RegValue(const std::map<std::string, std::string>& env, const TempDir& dir,
                     const std::string& key, const std::string& value) {
  std::istringstream lines(RegQuery(env, dir, key, value));
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string name, type;
    words >> name >> type;
    if (name != value || type.rfind("REG_", 0) != 0) continue;
    std::string rest;
    std::getline(words >> std::ws, rest);
    return rest;
  }
  return std::string();
}

// Every file and folder under the prefix's user folders (the temporary
// folder aside), one a line.
std::string Listing(const std::string& prefix) {
  std::vector<std::string> paths;
  const fs::path users = fs::path(prefix) / "drive_c" / "users";
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(users, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const std::string path = fs::relative(it->path(), users).string();
    if (path.find("/Temp") == std::string::npos) paths.push_back(path);
  }
  std::sort(paths.begin(), paths.end());
  std::string out;
  for (const std::string& p : paths) out += p + "\n";
  return out;
}

// The signed installer, made once for the suite with a throw-away
// certificate, and the reason to skip when it cannot be.
class WineInstallerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    skip_ = MissingForPrograms({"wine", "wineserver", "wineboot", "Xvfb", "xdotool", "makensis",
                                "osslsigncode", "openssl"});
    if (!skip_.empty()) return;
    dir_ = new TempDir();
    certificate_ = new Certificate(*dir_);
    if (!certificate_->made) {
      failure_ = "no certificate: " + ReadFile(dir_->File("openssl.log"));
      return;
    }
    setup_ = dir_->File("gambolix-setup.exe");
    if (RunProgram(
            {kScripts + "/win32-installer.sh", setup_, BuildDirs()[0], BuildDirs()[1], kDemo},
            certificate_->Env(), dir_->File("installer.log")) != 0)
      failure_ = "no installer: " + ReadFile(dir_->File("installer.log"));
  }
  static void TearDownTestSuite() {
    delete certificate_;
    delete dir_;
    certificate_ = nullptr;
    dir_ = nullptr;
  }
  void SetUp() override {
    if (!skip_.empty()) GTEST_SKIP() << skip_;
    ASSERT_EQ(failure_, "");
  }

  // The environment of Wine programs run in the fresh prefix of `dir`.
  static std::map<std::string, std::string> WineEnv(const TempDir& dir,
                                                    const std::string& display) {
    return {{"WINEPREFIX", dir.File("prefix")},
            {"WINEDEBUG", "-all"},
            {"WINEDLLOVERRIDES", "mscoree,mshtml="},
            {"HOME", dir.path},
            {"DISPLAY", display},
            {"GBX_DEBUG", ""}};
  }
  // Where the installer of the prefix says it installed (a Windows path, and
  // the folder of this machine).
  static std::pair<std::string, fs::path> Location(const std::map<std::string, std::string>& env,
                                                   const TempDir& dir) {
    const std::string location = RegValue(env, dir, kUninstallKey, "InstallLocation");
    if (location.rfind("C:\\users\\", 0) != 0) return {location, fs::path()};
    std::string unixLocation = env.at("WINEPREFIX") + "/drive_c" + location.substr(2);
    std::replace(unixLocation.begin(), unixLocation.end(), '\\', '/');
    return {location, fs::path(unixLocation)};
  }

  static std::string skip_, failure_, setup_;
  static TempDir* dir_;
  static Certificate* certificate_;
};

std::string WineInstallerTest::skip_, WineInstallerTest::failure_, WineInstallerTest::setup_;
TempDir* WineInstallerTest::dir_ = nullptr;
Certificate* WineInstallerTest::certificate_ = nullptr;

// One cycle: the signed installer installs silently into a fresh prefix:
// the 64-bit saver, gbx.exe, the demo beside the saver and the movie
// library, every program signed; the saver chosen, the previous one
// remembered, the uninstaller registered. The installed saver's /s holds
// the render's frame. The silent uninstaller then leaves the user folders
// and the desktop's registry values as they were before, the previous saver
// chosen again.
TEST_F(WineInstallerTest, InstallsPlaysAndUninstallsWithoutATrace) {
  TempDir dir;
  const Certificate& certificate = *certificate_;
  const std::string setup = setup_;
  EXPECT_TRUE(certificate.Verifies(setup, dir.File("verify.log")))
      << ReadFile(dir.File("verify.log"));

  XServer server(640, 480, 24);
  ASSERT_TRUE(server.Running()) << "the X server did not start";
  const std::string prefix = dir.File("prefix");
  const std::map<std::string, std::string> env = WineEnv(dir, server.display);
  ASSERT_EQ(RunProgram({FindProgram("wineboot"), "-i"}, env, dir.File("wineboot.log")), 0)
      << ReadFile(dir.File("wineboot.log"));
  const std::string before = "C:\\windows\\system32\\before.scr";
  ASSERT_EQ(RunProgram({FindProgram("wine"), "reg", "add", kDesktopKey, "/v", "SCRNSAVE.EXE", "/d",
                        before, "/f"},
                       env, dir.File("reg-add.log")),
            0);
  const std::string listing = Listing(prefix);
  const std::string desktop = RegQuery(env, dir, kDesktopKey);
  ASSERT_NE(desktop.find(before), std::string::npos) << desktop;
  ASSERT_EQ(RegValue(env, dir, kDesktopKey, "ScreenSaveActive"), "") << "set in a fresh prefix";

  ASSERT_EQ(RunProgram({FindProgram("wine"), setup, "/S"}, env, dir.File("setup.log")), 0)
      << ReadFile(dir.File("setup.log"));
  const auto [location, installed] = Location(env, dir);
  ASSERT_FALSE(installed.empty()) << RegQuery(env, dir, kUninstallKey);
  EXPECT_EQ(installed.parent_path().filename(), "Programs");
  EXPECT_EQ(ReadPeHeader(ReadFile(installed / "gambolix.scr")).value_or(PeHeader{}).machine,
            kMachineAmd64);
  EXPECT_EQ(ReadPeHeader(ReadFile(installed / "gbx.exe")).value_or(PeHeader{}).machine,
            kMachineAmd64);
  EXPECT_EQ(ReadFile(installed / "gambolix.apj"), ReadFile(kDemo));
  EXPECT_TRUE(fs::is_directory(installed.parent_path().parent_path() / "Gambolix" / "movies"));
  for (const char* program : {"gambolix.scr", "gbx.exe", "uninstall.exe"})
    EXPECT_TRUE(certificate.Verifies(installed / program, dir.File("verify.log")))
        << program << ": " << ReadFile(dir.File("verify.log"));
  EXPECT_EQ(RegValue(env, dir, kDesktopKey, "SCRNSAVE.EXE"), location + "\\gambolix.scr");
  EXPECT_EQ(RegValue(env, dir, kDesktopKey, "ScreenSaveActive"), "1");
  EXPECT_EQ(RegValue(env, dir, kUninstallKey, "DisplayName"), "Gambolix");
  EXPECT_EQ(RegValue(env, dir, kUninstallKey, "UninstallString"),
            "\"" + location + "\\uninstall.exe\"");

  // The installed saver, as the system starts it, plays the demo as
  // `gbx render` does (the backdrop stretched, as the render draws it).
  std::ofstream(prefix + "/drive_c/windows/win.ini", std::ios::app)
      << "\r\n[Screens]\r\nBackdropFit=stretch\r\n";
  const std::string log = dir.File("saver.log");
  {
    Process run({FindProgram("wine"), (installed / "gambolix.scr").string(), "/s",
                 "--hold-after-frames", "12"},
                env, log);
    ASSERT_TRUE(WaitForText(log, "gambolix: holding frame", 60)) << ReadFile(log);
    const Rendered rendered =
        RenderWithGbx({kGbx, kDemo, 640, 480, 32, 11, false, {}, dir.File("render")});
    ASSERT_TRUE(rendered.failure.empty()) << rendered.failure;
    EXPECT_EQ(DifferentPixels(CaptureScreen(server.display), rendered.picture), 0);
    RunProgram({FindProgram("xdotool"), "click", "1"}, {{"DISPLAY", server.display}},
               dir.File("xdotool.log"));
    const std::optional<int> status = run.Wait(30);
    EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << ReadFile(log);
  }

  // The uninstaller runs from a copy of itself in the temporary folder:
  // Wine's server ends once it has.
  ASSERT_EQ(RunProgram({FindProgram("wine"), (installed / "uninstall.exe").string(), "/S"}, env,
                       dir.File("uninstall.log")),
            0)
      << ReadFile(dir.File("uninstall.log"));
  RunProgram({FindProgram("wineserver"), "-w"}, env, dir.File("wineserver.log"));
  EXPECT_EQ(Listing(prefix), listing);
  EXPECT_EQ(RegQuery(env, dir, kDesktopKey), desktop);
  EXPECT_EQ(RegValue(env, dir, kUninstallKey, "DisplayName"), "");
  RunProgram({FindProgram("wineserver"), "-k"}, env, dir.File("wineserver.log"));
}

// On 32-bit Windows (a 32-bit prefix) the installer puts the 32-bit saver
// and gbx.exe in place.
TEST_F(WineInstallerTest, On32BitWindowsInstallsThe32BitPrograms) {
  TempDir dir;
  XServer server(320, 240, 24);
  ASSERT_TRUE(server.Running()) << "the X server did not start";
  std::map<std::string, std::string> env = WineEnv(dir, server.display);
  env["WINEARCH"] = "win32";
  ASSERT_EQ(RunProgram({FindProgram("wineboot"), "-i"}, env, dir.File("wineboot.log")), 0)
      << ReadFile(dir.File("wineboot.log"));
  ASSERT_EQ(RunProgram({FindProgram("wine"), setup_, "/S"}, env, dir.File("setup.log")), 0)
      << ReadFile(dir.File("setup.log"));
  const fs::path installed = Location(env, dir).second;
  ASSERT_FALSE(installed.empty()) << RegQuery(env, dir, kUninstallKey);
  for (const char* program : {"gambolix.scr", "gbx.exe"}) {
    SCOPED_TRACE(program);
    EXPECT_EQ(ReadPeHeader(ReadFile(installed / program)).value_or(PeHeader{}).machine,
              kMachineI386);
    EXPECT_TRUE(certificate_->Verifies(installed / program, dir.File("verify.log")));
  }
  RunProgram({FindProgram("wineserver"), "-k"}, env, dir.File("wineserver.log"));
}

}  // namespace

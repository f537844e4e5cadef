#include "engine/shell/settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "engine/shell/battery_pacing.h"
#include "platform/headless/headless_host.h"
#include "platform/headless/ini_profile.h"

namespace {

namespace fs = std::filesystem;

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/gbx-settings-test-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    root = name;
    file = root / "gambolix" / "gambolix.ini";
    host.iniProfile = &profile;
  }
  void TearDown() override { fs::remove_all(root); }

  void Put(const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }
  std::string Get() const {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path root, file;
  IniProfile profile{""};
  HeadlessHost host;
};

TEST_F(SettingsTest, ReadingRule) {
  profile = IniProfile(file.string());
  struct Case {
    std::optional<std::string> content;  // nullopt: no file at all
    bool on;
  } cases[] = {
      {std::nullopt, true},
      {"[EnableSound]\nSoundsOn=Y\n", true},
      {"[EnableSound]\nSoundsOn=N\n", false},
      {"[EnableSound]\nSoundsOn=No\n", false},
      {"[EnableSound]\nSoundsOn=no\n", true},  // upper case only
      {"[EnableSound]\nSoundsOn=0\n", true},
      {"[EnableSound]\nSoundsOn=\n", true},
      {"[enablesound]\r\n  soundson = N \r\n", false},  // names as win.ini compares them
      {"[Other]\nSoundsOn=N\n[EnableSound]\nVolume=3\n", true},
      {"; SoundsOn=N\n[EnableSound]\n;SoundsOn=N\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content.value_or("(no file)"));
    fs::remove_all(root / "gambolix");
    if (c.content) Put(*c.content);
    EXPECT_EQ(ReadSoundSetting(host), c.on);
  }
}

// The rate on battery: a whole number from 0 (a blank screen) to 1000;
// anything else is the default.
TEST_F(SettingsTest, BatteryRateReadingRule) {
  profile = IniProfile(file.string());
  struct Case {
    std::optional<std::string> content;
    int32_t fps;
  } cases[] = {
      {std::nullopt, kDefaultBatteryFramesPerSecond},
      {"[Power]\nBatteryFps=12\n", 12},
      {"[power]\r\n batteryfps = 0 \r\n", 0},
      {"[Power]\nBatteryFps=1000\n", 1000},
      {"[Power]\nBatteryFps=1001\n", kDefaultBatteryFramesPerSecond},
      {"[Power]\nBatteryFps=-5\n", kDefaultBatteryFramesPerSecond},
      {"[Power]\nBatteryFps=15fps\n", kDefaultBatteryFramesPerSecond},
      {"[Power]\nBatteryFps=\n", kDefaultBatteryFramesPerSecond},
      {"[Other]\nBatteryFps=5\n", kDefaultBatteryFramesPerSecond},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content.value_or("(no file)"));
    fs::remove_all(root / "gambolix");
    if (c.content) Put(*c.content);
    EXPECT_EQ(ReadBatteryFpsSetting(host), c.fps);
  }
}

TEST_F(SettingsTest, WriteKeepsEveryOtherLine) {
  profile = IniProfile(file.string());
  struct Case {
    std::string before;
    bool on;
    std::string after;
  } cases[] = {
      {"", false, "[EnableSound]\nSoundsOn=N\n"},
      {"; mine\n[Desktop]\nWallpaper=x.bmp\n", true,
       "; mine\n[Desktop]\nWallpaper=x.bmp\n\n[EnableSound]\nSoundsOn=Y\n"},
      {"[EnableSound]\r\nVolume=3\r\nSoundsOn=Y\r\n[Later]\r\nk=v", false,
       "[EnableSound]\r\nVolume=3\r\nSoundsOn=N\r\n[Later]\r\nk=v"},
      {"[EnableSound]\nVolume=3\n\n[Later]\nk=v\n", false,
       "[EnableSound]\nVolume=3\nSoundsOn=N\n\n[Later]\nk=v\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    fs::remove_all(root / "gambolix");
    if (!c.before.empty()) Put(c.before);
    EXPECT_TRUE(WriteSoundSetting(host, c.on));
    EXPECT_EQ(Get(), c.after);
    EXPECT_EQ(ReadSoundSetting(host), c.on);
    // Only the file itself is left: the temporary copy was renamed over it.
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()),
              1);
  }
}

TEST_F(SettingsTest, UnreadableFileIsNeverReplaced) {
  profile = IniProfile(file.string());
  fs::create_directories(file);  // a directory where the file should be
  EXPECT_FALSE(profile.Write("EnableSound", "SoundsOn", "N"));
  EXPECT_TRUE(fs::is_directory(file));
  EXPECT_EQ(profile.Read("EnableSound", "SoundsOn"), std::nullopt);
  EXPECT_TRUE(ReadSoundSetting(host));
  // Nor can a value break the file into extra lines.
  fs::remove_all(file);
  EXPECT_FALSE(profile.Write("EnableSound", "SoundsOn", "Y\n[Evil]"));
  EXPECT_FALSE(fs::exists(file));
}

// A FIFO (or a device, or a link to one) where the settings file should be is
// never opened: reading it would wait for a writer before the show. The
// setting reads as its default, and a write leaves the FIFO in place.
TEST_F(SettingsTest, SettingsThatAreNoRegularFileAreNeverOpened) {
  fs::create_directories(file.parent_path());
  ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
  const fs::path link = root / "link.ini";
  fs::create_symlink("/dev/zero", link);
  for (const fs::path& where : {file, link}) {
    SCOPED_TRACE(where);
    profile = IniProfile(where.string());
    // A hang here would be the fault; the test's own time limit catches it.
    EXPECT_EQ(profile.Read("EnableSound", "SoundsOn"), std::nullopt);
    EXPECT_TRUE(ReadSoundSetting(host));
    EXPECT_FALSE(profile.Write("EnableSound", "SoundsOn", "N"));
  }
  EXPECT_EQ(fs::status(file).type(), fs::file_type::fifo);
  EXPECT_EQ(fs::read_symlink(link), fs::path("/dev/zero"));
}

TEST_F(SettingsTest, FileLivesInTheUsersConfigurationDirectory) {
  const char* oldXdg = getenv("XDG_CONFIG_HOME");
  const char* oldHome = getenv("HOME");
  const std::string savedXdg = oldXdg ? oldXdg : "", savedHome = oldHome ? oldHome : "";
  struct Case {
    const char* xdg;  // null: unset
    const char* home;
    const char* path;
  } cases[] = {
      {"/cfg", "/home/u", "/cfg/gambolix/gambolix.ini"},
      {nullptr, "/home/u", "/home/u/.config/gambolix/gambolix.ini"},
      {"", "/home/u", "/home/u/.config/gambolix/gambolix.ini"},
      {"relative", "/home/u", "/home/u/.config/gambolix/gambolix.ini"},
      {nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    if (c.xdg)
      setenv("XDG_CONFIG_HOME", c.xdg, 1);
    else
      unsetenv("XDG_CONFIG_HOME");
    if (c.home)
      setenv("HOME", c.home, 1);
    else
      unsetenv("HOME");
    EXPECT_EQ(IniProfile::DefaultPath(), c.path);
  }
  // A write makes the missing folders.
  setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  profile = IniProfile(IniProfile::DefaultPath());
  EXPECT_TRUE(WriteSoundSetting(host, false));
  EXPECT_FALSE(ReadSoundSetting(host));
  file = root / "config" / "gambolix" / "gambolix.ini";
  EXPECT_EQ(Get(), "[EnableSound]\nSoundsOn=N\n");
  if (oldXdg)
    setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
  if (oldHome)
    setenv("HOME", savedHome.c_str(), 1);
  else
    unsetenv("HOME");
}

// The session's minutes, the shuffle's round and the schedule's lines read
// back as stored; values out of range or unreadable read as off.
TEST_F(SettingsTest, SessionSettingsRoundTrip) {
  profile = IniProfile(file.string());
  EXPECT_EQ(ReadCycleMinutes(host), 0);
  EXPECT_EQ(ReadQuietAfterMinutes(host), 0);
  EXPECT_TRUE(ReadScheduleLines(host).empty());
  EXPECT_TRUE(WriteCycleMinutes(host, 15));
  EXPECT_TRUE(WriteQuietAfterMinutes(host, kMaxSessionMinutes));
  EXPECT_FALSE(WriteCycleMinutes(host, kMaxSessionMinutes + 1));
  EXPECT_FALSE(WriteQuietAfterMinutes(host, -1));
  EXPECT_TRUE(WriteShuffleState(host, "0badf00d,12345678"));
  const std::vector<std::string> lines = {"22:00-07:00 = /night, quiet", "09:00-17:00 = /work"};
  EXPECT_TRUE(WriteScheduleLines(host, lines));
  EXPECT_EQ(ReadCycleMinutes(host), 15);
  EXPECT_EQ(ReadQuietAfterMinutes(host), kMaxSessionMinutes);
  EXPECT_EQ(ReadShuffleState(host), "0badf00d,12345678");
  EXPECT_EQ(ReadScheduleLines(host), lines);
  // Fewer lines leave no old rule behind.
  EXPECT_TRUE(WriteScheduleLines(host, {lines[1]}));
  EXPECT_EQ(ReadScheduleLines(host), std::vector<std::string>{lines[1]});
  EXPECT_FALSE(WriteScheduleLines(host, std::vector<std::string>(kMaxScheduleLines + 1, lines[0])));
  // A file written by hand.
  for (const char* value : {"-5", "1441", "ten", "", "99999", "3x"}) {
    SCOPED_TRACE(value);
    Put(std::string("[Movie]\nCycleMinutes=") + value + "\nQuietAfterMinutes=" + value + "\n");
    EXPECT_EQ(ReadCycleMinutes(host), 0);
    EXPECT_EQ(ReadQuietAfterMinutes(host), 0);
  }
  Put("[schedule]\nRule2 = 01:00-02:00 = /b\nRule1=00:00-01:00 = /a, quiet\nOther=x\n");
  EXPECT_EQ(ReadScheduleLines(host),
            (std::vector<std::string>{"00:00-01:00 = /a, quiet", "01:00-02:00 = /b"}));
}

// The dialogs' fields as typed: accepted as a whole, or refused naming what
// is wrong, the settings then untouched.
TEST(SessionFieldsTest, TypedFieldsAreTakenOrRefusedWithTheReason) {
  struct Case {
    const char* cycle;
    const char* quiet;
    const char* schedule;
    const char* refusal;  // empty: taken
    int32_t cycleMinutes, quietMinutes;
    size_t rules;
  } cases[] = {
      {"", "", "", "", 0, 0, 0},
      {"15", "1440", "22:00-07:00 = /calm, quiet\r\n\r\n  \r\n09:00-17:00 = /work\r\n", "", 15,
       1440, 2},
      {"1441", "0", "", "Minutes go from 0", 0, 0, 0},
      {"0", "-3", "", "Minutes go from 0", 0, 0, 0},
      {"1 0", "0", "", "Minutes go from 0", 0, 0, 0},
      {"5", "5", "09:00-17:00 = /work\n7:00 = /x\nbad", "7:00 = /x: the times", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cycle) + " | " + c.quiet + " | " + c.schedule);
    SessionSettings settings{7, 8, {"kept"}};
    const Status typed = ParseSessionFields(c.cycle, c.quiet, c.schedule, settings);
    EXPECT_EQ(typed.Ok(), std::string(c.refusal).empty()) << typed.Message();
    if (typed.Ok()) {
      EXPECT_EQ(settings.cycleMinutes, c.cycleMinutes);
      EXPECT_EQ(settings.quietAfterMinutes, c.quietMinutes);
      EXPECT_EQ(settings.schedule.size(), c.rules);
    } else {
      EXPECT_NE(typed.Message().find(c.refusal), std::string::npos) << typed.Message();
      EXPECT_EQ(settings.cycleMinutes, 7);
      EXPECT_EQ(settings.schedule, std::vector<std::string>{"kept"});
    }
  }
  // Every bad rule is named, not only the first.
  SessionSettings settings;
  const Status typed = ParseSessionFields("0", "0", "a\nb = /x", settings);
  EXPECT_NE(typed.Message().find("\na: "), std::string::npos) << typed.Message();
  EXPECT_NE(typed.Message().find("\nb = /x: "), std::string::npos) << typed.Message();
}

}  // namespace

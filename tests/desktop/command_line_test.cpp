// The saver's command line: the framework's letters, XScreenSaver's
// conventions and the desktop's options, and the refusals.
#include "apps/gambolix/command_line.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  std::vector<std::string> args;
  const char* xscreensaverWindow;
  SaverMode mode;
  unsigned long windowId;
  std::string project;
};

TEST(SaverCommandLine, ModesAndTheirWindows) {
  const Case cases[] = {
      {{}, nullptr, SaverMode::Configure, 0, ""},
      {{"/c"}, nullptr, SaverMode::Configure, 0, ""},
      {{"/c:4242"}, nullptr, SaverMode::Configure, 0, ""},
      {{"/s"}, nullptr, SaverMode::FullScreen, 0, ""},
      {{"-S", "Sea.apj"}, nullptr, SaverMode::FullScreen, 0, "Sea.apj"},
      {{"/p", "0x2a00007"}, nullptr, SaverMode::Preview, 0x2a00007, ""},
      {{"-p", "1234", "x.apj"}, nullptr, SaverMode::Preview, 1234, "x.apj"},
      {{"/p:77"}, nullptr, SaverMode::Preview, 77, ""},
      {{"--root"}, nullptr, SaverMode::Foreign, 0, ""},
      {{"-root"}, "0x400001", SaverMode::Foreign, 0x400001, ""},
      // XScreenSaver's window counts when no mode is asked for.
      {{}, "12345", SaverMode::Foreign, 12345, ""},
      {{"/s"}, "12345", SaverMode::FullScreen, 0, ""},
      {{"--window-id", "99", "m.apj"}, "12345", SaverMode::Foreign, 99, "m.apj"},
      {{"--window", "800x600"}, nullptr, SaverMode::Window, 0, ""},
      {{"/s", "--help"}, nullptr, SaverMode::Help, 0, ""},
      // The movie stands anywhere: XScreenSaver's preview appends its window
      // behind the hack's own command line.
      {{"--root", "/usr/share/gambolix/demo.apj", "--window-id", "0x2a00007"},
       nullptr,
       SaverMode::Foreign,
       0x2a00007,
       "/usr/share/gambolix/demo.apj"},
      {{"MOVIE.APJ", "/s"}, nullptr, SaverMode::FullScreen, 0, "MOVIE.APJ"},
      {{"movie.zip", "--window", "640x480"}, nullptr, SaverMode::Window, 0, "movie.zip"},
      {{"/s", "--", "--odd.apj"}, nullptr, SaverMode::FullScreen, 0, "--odd.apj"},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined + (c.xscreensaverWindow ? c.xscreensaverWindow : ""));
    SaverOptions options;
    std::string error;
    ASSERT_TRUE(ParseSaverCommandLine(c.args, c.xscreensaverWindow, options, error)) << error;
    EXPECT_EQ(options.mode, c.mode);
    EXPECT_EQ(options.windowId, c.windowId);
    EXPECT_EQ(options.project, c.project);
  }
}

// The saver reads its mode argument itself: only a lower-case p is the
// preview, so /P and /l put the show into the window they name.
TEST(SaverCommandLine, ModeArgumentAsTheSaverReadsIt) {
  struct ModeCase {
    std::vector<std::string> args;
    SaverMode mode;
    std::string modeArgument;
  };
  const ModeCase cases[] = {
      {{"/p", "5"}, SaverMode::Preview, "/p"},
      {{"/P", "77"}, SaverMode::Foreign, "/P"},
      {{"-l", "5"}, SaverMode::Foreign, "-l"},
      {{"/S"}, SaverMode::FullScreen, "/S"},
      {{"/p", "5", "--window-id", "9"}, SaverMode::Foreign, "/s"},
      {{"--window", "10x10"}, SaverMode::Window, "/s"},
  };
  for (const ModeCase& c : cases) {
    SaverOptions options;
    std::string error;
    ASSERT_TRUE(ParseSaverCommandLine(c.args, nullptr, options, error)) << error;
    EXPECT_EQ(options.mode, c.mode) << c.args[0];
    EXPECT_EQ(options.modeArgument, c.modeArgument) << c.args[0];
  }
}

TEST(SaverCommandLine, OptionValues) {
  SaverOptions options;
  std::string error;
  ASSERT_TRUE(ParseSaverCommandLine({"--window", "320X200", "--fps", "0", "--no-sound"}, nullptr,
                                    options, error));
  EXPECT_EQ(options.width, 320);
  EXPECT_EQ(options.height, 200);
  EXPECT_EQ(options.fps, 0);
  EXPECT_EQ(options.sound, 0);
  ASSERT_TRUE(ParseSaverCommandLine({"/s"}, nullptr, options, error));
  EXPECT_EQ(options.fps, 60);
  EXPECT_EQ(options.sound, -1);
}

TEST(SaverCommandLine, RefusesBadInput) {
  const std::vector<std::vector<std::string>> bad = {
      {"/p"},
      {"/p", "zero"},
      {"/p", "0"},
      {"--window-id", "-3"},
      {"--window"},
      {"--window", "800"},
      {"--window", "0x5"},
      {"--window", "9x9x9"},
      {"--fps", "-1"},
      {"--fps", "2000"},
      {"--fps", "ten"},
      {"--frobnicate"},
      {"a.apj", "b.apj"},
      {"--bits", "16"},
  };
  for (const auto& args : bad) {
    SaverOptions options;
    std::string error;
    EXPECT_FALSE(ParseSaverCommandLine(args, nullptr, options, error)) << args[0];
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace

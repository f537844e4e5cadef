// The saver's command line: the framework's letters, XScreenSaver's
// conventions and the desktop's options, and the refusals.
#include "apps/gambolix/command_line.h"

#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <string>

#include "apps/gbx/commands.h"
#include "apps/gbx/render_command.h"
#include "status_assert.h"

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
      // A bare --window, as XScreenSaver's hacks take it: a movie behind it
      // is no size.
      {{"--window"}, nullptr, SaverMode::Window, 0, ""},
      {{"--window", "sea.apj"}, nullptr, SaverMode::Window, 0, "sea.apj"},
      {{"-window", "--fps", "1024x768.zip"}, nullptr, SaverMode::Window, 0, "1024x768.zip"},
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
      // XScreenSaver's settings name the movie (a file or a folder) by --movie,
      // its preview appends the window after it.
      {{"--root", "--movie", "/m/sea.apj", "--window-id", "7"},
       nullptr,
       SaverMode::Foreign,
       7,
       "/m/sea.apj"},
      {{"-movie", "/m", "--fps", "--delay", "20000"}, "55", SaverMode::Foreign, 55, "/m"},
      {{"--version", "/s"}, nullptr, SaverMode::Version, 0, ""},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined + (c.xscreensaverWindow ? c.xscreensaverWindow : ""));
    SaverOptions options;
    ASSERT_TRUE(Succeeded(ParseSaverCommandLine(c.args, c.xscreensaverWindow, options)));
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
    ASSERT_TRUE(Succeeded(ParseSaverCommandLine(c.args, nullptr, options)));
    EXPECT_EQ(options.mode, c.mode) << c.args[0];
    EXPECT_EQ(options.modeArgument, c.modeArgument) << c.args[0];
  }
}

TEST(SaverCommandLine, OptionValues) {
  SaverOptions options;
  ASSERT_TRUE(Succeeded(ParseSaverCommandLine({"--window", "320X200", "--delay", "0", "--no-sound"},
                                              nullptr, options)));
  EXPECT_EQ(options.width, 320);
  EXPECT_EQ(options.height, 200);
  EXPECT_TRUE(options.display.empty());
  ASSERT_TRUE(Succeeded(ParseSaverCommandLine({"--window", "--display", ":1"}, nullptr, options)));
  EXPECT_EQ(options.width, 1024);
  EXPECT_EQ(options.height, 768);
  EXPECT_EQ(options.display, ":1");
  ASSERT_TRUE(
      Succeeded(ParseSaverCommandLine({"-display", "host:0.1", "-root"}, nullptr, options)));
  EXPECT_EQ(options.display, "host:0.1");
  ASSERT_TRUE(Succeeded(ParseSaverCommandLine({"--delay", "0", "--no-sound"}, nullptr, options)));
  EXPECT_EQ(options.delayMicros, 0);
  EXPECT_EQ(options.sound, 0);
  EXPECT_FALSE(options.showFps);
  ASSERT_TRUE(Succeeded(ParseSaverCommandLine({"/s"}, nullptr, options)));
  EXPECT_EQ(options.delayMicros, 16667);
  EXPECT_EQ(options.sound, -1);
  EXPECT_EQ(options.backEnd, BackEndChoice::ByDepth);
  EXPECT_EQ(options.loseSurfacesAt, 0);
  ASSERT_TRUE(Succeeded(ParseSaverCommandLine(
      {"/s", "--backend", "device", "--lose-surfaces-at", "6"}, nullptr, options)));
  EXPECT_EQ(options.backEnd, BackEndChoice::Device);
  EXPECT_EQ(options.loseSurfacesAt, 6);
  ASSERT_TRUE(
      Succeeded(ParseSaverCommandLine({"-backend", "memory", "--bits", "8"}, nullptr, options)));
  EXPECT_EQ(options.backEnd, BackEndChoice::Memory);
  // The scale is picked for the screen unless given.
  EXPECT_EQ(options.scale, (ScaleChoice{true, 1}));
  ASSERT_TRUE(Succeeded(ParseSaverCommandLine({"/s", "--scale", "3"}, nullptr, options)));
  EXPECT_EQ(options.scale, (ScaleChoice{false, 3}));
  ASSERT_TRUE(Succeeded(ParseSaverCommandLine({"-scale", "1", "--root"}, nullptr, options)));
  EXPECT_EQ(options.scale, (ScaleChoice{false, 1}));
}

// A saver on today's wide screens fills by default; each name, in any case,
// picks its fit, the last one given counting.
TEST(SaverCommandLine, BackdropFit) {
  struct FitCase {
    std::vector<std::string> args;
    BackdropFit fit;
  };
  const FitCase cases[] = {
      {{"/s"}, BackdropFit::Fill},
      {{"--backdrop-fit", "stretch"}, BackdropFit::Stretch},
      {{"-backdrop-fit", "FIT"}, BackdropFit::Fit},
      {{"--backdrop-fit", "fit", "--backdrop-fit", "Fill"}, BackdropFit::Fill},
  };
  for (const FitCase& c : cases) {
    SCOPED_TRACE(c.args.back());
    SaverOptions options;
    ASSERT_TRUE(Succeeded(ParseSaverCommandLine(c.args, nullptr, options)));
    EXPECT_EQ(options.backdropFit, c.fit);
  }
}

// The session's minutes: -1 where not given (the stored settings hold), else
// the value, 0 and the largest included; quiet in a host's window too.
TEST(SaverCommandLine, SessionMinutes) {
  struct Case {
    std::vector<std::string> args;
    int32_t cycle;
    int32_t quiet;
  } cases[] = {
      {{"/s"}, -1, -1},
      {{"/s", "--cycle", "15"}, 15, -1},
      {{"--window", "80x60", "-cycle", "1440", "--quiet-after", "0"}, 1440, 0},
      {{"/s", "--quiet-after", "30", "--cycle", "0"}, 0, 30},
      {{"--root", "--quiet-after", "30", "--cycle", "0"}, 0, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    SaverOptions options;
    ASSERT_TRUE(Succeeded(ParseSaverCommandLine(c.args, nullptr, options)));
    EXPECT_EQ(options.cycleMinutes, c.cycle);
    EXPECT_EQ(options.quietAfterMinutes, c.quiet);
  }
}

// XScreenSaver's --fps is a box: it shows the rate and paces nothing; the
// pace is --delay in microseconds, or --max-fps in frames, the last one given
// counting; the host's sound box passes --sound or --no-sound, last one wins,
// and so does the last of --fps and --no-fps. On battery the rate is
// --battery-fps (30 unless given).
TEST(SaverCommandLine, PacingFrameRateAndSoundAsTheHostPassesThem) {
  struct PaceCase {
    std::vector<std::string> args;
    int64_t delayMicros;
    bool showFps;
    int32_t sound;
    int32_t batteryFps = 30;
  };
  const PaceCase cases[] = {
      {{"--fps"}, 16667, true, -1},
      {{"-fps", "-delay", "33333"}, 33333, true, -1},
      {{"--fps", "--no-fps"}, 16667, false, -1},
      {{"-no-fps", "-fps"}, 16667, true, -1},
      {{"--max-fps", "30"}, 33333, false, -1},
      {{"--max-fps", "0"}, 0, false, -1},
      {{"--max-fps", "1000"}, 1000, false, -1},
      {{"--delay", "10000", "--max-fps", "25"}, 40000, false, -1},
      {{"--max-fps", "25", "--delay", "10000"}, 10000, false, -1},
      {{"--sound"}, 16667, false, 1},
      {{"--no-sound", "--sound"}, 16667, false, 1},
      {{"--sound", "--no-sound"}, 16667, false, 0},
      {{"--battery-fps", "0"}, 16667, false, -1, 0},
      {{"-battery-fps", "12", "--max-fps", "50"}, 20000, false, -1, 12},
      {{"--battery-fps", "1000"}, 16667, false, -1, 1000},
  };
  for (const PaceCase& c : cases) {
    SCOPED_TRACE(c.args[0] + " ... " + c.args.back());
    SaverOptions options;
    ASSERT_TRUE(Succeeded(ParseSaverCommandLine(c.args, nullptr, options)));
    EXPECT_EQ(options.delayMicros, c.delayMicros);
    EXPECT_EQ(options.showFps, c.showFps);
    EXPECT_EQ(options.sound, c.sound);
    EXPECT_EQ(options.batteryFps, c.batteryFps);
    EXPECT_TRUE(options.project.empty());
  }
}

// Where the full-screen saver plays: every display by default, or those
// chosen, one show each or one stage over them.
TEST(SaverCommandLine, MonitorsAndSpan) {
  struct MonitorCase {
    std::vector<std::string> args;
    MonitorChoice::Kind kind;
    std::vector<int32_t> numbers;
    bool span;
  };
  const MonitorCase cases[] = {
      {{"/s"}, MonitorChoice::Kind::All, {}, false},
      {{"/s", "--monitors", "primary"}, MonitorChoice::Kind::Primary, {}, false},
      {{"/s", "--monitors", "2,1", "--span"}, MonitorChoice::Kind::Listed, {2, 1}, true},
      {{"--span", "-monitors", "all", "-s"}, MonitorChoice::Kind::All, {}, true},
  };
  for (const MonitorCase& c : cases) {
    SaverOptions options;
    ASSERT_TRUE(Succeeded(ParseSaverCommandLine(c.args, nullptr, options))) << c.args.back();
    EXPECT_EQ(options.monitors.kind, c.kind) << c.args.back();
    EXPECT_EQ(options.monitors.numbers, c.numbers) << c.args.back();
    EXPECT_EQ(options.span, c.span) << c.args.back();
  }
}

TEST(SaverCommandLine, RefusesBadInput) {
  const std::vector<std::vector<std::string>> bad = {
      {"/p"},
      {"/p", "zero"},
      {"/p", "0"},
      {"--window-id", "-3"},
      {"--window", "800"},
      {"--window", "x"},
      {"--window", "0x5"},
      {"--window", "9x9x9"},
      // The frame cap of old is gone: the number is taken for a second movie.
      {"a.apj", "--fps", "30"},
      {"--delay"},
      {"--delay", "-1"},
      {"--delay", "10000001"},
      {"--delay", "1.5"},
      {"--max-fps", "-1"},
      {"--max-fps", "2000"},
      {"--max-fps", "ten"},
      {"--movie"},
      {"--movie", "a.apj", "b.apj"},
      {"--frobnicate"},
      {"a.apj", "b.apj"},
      {"--bits", "16"},
      {"--backend"},
      {"--backend", "gpu"},
      {"--backend", "device", "--bits", "8"},  // the device has no palette
      {"--lose-surfaces-at", "0"},
      {"--backdrop-fit"},
      {"--backdrop-fit", "zoom"},
      {"--display"},
      {"--display", ""},
      {"--battery-fps"},
      {"--battery-fps", "-1"},
      {"--battery-fps", "1001"},
      {"--battery-fps", "half"},
      {"--power-supplies"},
      // The displays are the full-screen saver's to choose; a host's window is
      // one show.
      {"/s", "--monitors"},
      {"/s", "--monitors", "left"},
      {"/s", "--monitors", "0"},
      {"/s", "--monitors", "1,1"},
      {"--root", "--monitors", "all"},
      {"--window", "640x480", "--span"},
      {"/p", "7", "--span"},
      {"/s", "--span", "--backend", "device"},  // one device surface per window
      {"--scale"},
      {"--scale", "0"},
      {"--scale", "9"},
      {"--scale", "1.5"},
      {"--scale", "big"},
      {"--cycle"},
      {"--cycle", "-1"},
      {"--cycle", "1441"},
      {"--cycle", "0.5"},
      {"--quiet-after", "1441"},
      {"--quiet-after", "soon"},
      // A host that gives the saver its window changes movies itself.
      {"--root", "--cycle", "5"},
      {"--window-id", "0x1234", "--cycle", "5"},
      {"/p", "77", "--cycle", "5"},
  };
  for (const auto& args : bad) {
    SaverOptions options;
    const Status parsed = ParseSaverCommandLine(args, nullptr, options);
    EXPECT_FALSE(parsed.Ok()) << args[0];
    EXPECT_FALSE(parsed.Message().empty());
  }
}

// The help of both programs names an option's choices as words, never as
// the argument parser's mapping of them ("ENUM:value in {device->2,...}").
TEST(HelpText, ChoicesAreWords) {
  CLI::App gbx{"gbx", "gbx"};
  AddNewCommand(gbx, CommandWork::CheckOnly);
  AddPackCommand(gbx, CommandWork::CheckOnly);
  AddInspectCommand(gbx, CommandWork::CheckOnly);
  AddRenderCommand(gbx, CommandWork::CheckOnly);
  std::string render;
  for (const CLI::App* command : gbx.get_subcommands({})) {
    const std::string help = command->help();
    SCOPED_TRACE(help);
    for (const char* internal : {"->", "ENUM", " OR {", "value in"})
      EXPECT_EQ(help.find(internal), std::string::npos) << internal;
    if (command->get_name() == "render") render = help;
  }
  EXPECT_NE(render.find("--backend memory|device "), std::string::npos) << render;
  EXPECT_NE(render.find("--bits 8|16|24|32=32 "), std::string::npos) << render;
  EXPECT_NE(render.find("--backdrop-fit stretch|fill|fit"), std::string::npos) << render;
  const std::string saver = SaverUsage();
  EXPECT_NE(saver.find("--backend memory|device\n"), std::string::npos) << saver;
  EXPECT_NE(saver.find("--backdrop-fit stretch|fill|fit\n"), std::string::npos) << saver;
  EXPECT_EQ(saver.find("->"), std::string::npos) << saver;
}

}  // namespace

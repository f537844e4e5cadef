// The Windows framework's command line: the modes the Display settings ask
// for, in the forms they are written in, and the refusals.
#include <gtest/gtest.h>

#include "platform/win32/framework_command_line.h"

namespace {

// One accepted command line and what must come of it. The arguments leave out the program's name,
// so an empty list means the program was started bare.
struct Case {
  std::vector<std::string> args;
  FrameworkMode mode;
  uint64_t parent;
  std::string modeArgument;
};

// The parent's number may stand after a colon or be the next argument, in decimal or, with 0x, in
// hexadecimal: 0x2a is 42. The mode argument is kept as typed, so "/p:0x2a" stays whole while
// "/p", "1234" keeps just "/p".
TEST(FrameworkCommandLine, ReadsEveryMode) {
  const Case cases[] = {
      {{}, FrameworkMode::Configure, 0, ""},
      {{"/s"}, FrameworkMode::FullScreen, 0, "/s"},
      {{"/S"}, FrameworkMode::FullScreen, 0, "/S"},
      {{"-s"}, FrameworkMode::FullScreen, 0, "-s"},
      {{"/p", "1234"}, FrameworkMode::Preview, 1234, "/p"},
      {{"/p:0x2a"}, FrameworkMode::Preview, 0x2a, "/p:0x2a"},
      {{"-p", "77"}, FrameworkMode::Preview, 77, "-p"},
      // Only a lower-case p is the preview for the saver itself: /P and /l
      // play the show in the window.
      {{"/P", "88"}, FrameworkMode::ChildShow, 88, "/P"},
      {{"/l", "99"}, FrameworkMode::ChildShow, 99, "/l"},
      {{"/c"}, FrameworkMode::Configure, 0, "/c"},
      {{"/c:4660"}, FrameworkMode::Configure, 4660, "/c:4660"},
      {{"/a"}, FrameworkMode::ChangePassword, 0, "/a"},
  };
  for (const Case& c : cases) {
    // The bare case has no args[0] to name, hence the check.
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
    // A new command for each case, so that no field is left over from the one before.
    FrameworkCommand command;
    const Status parsed = ParseFrameworkCommandLine(c.args, command);
    ASSERT_TRUE(parsed.Ok()) << parsed.Message();
    EXPECT_EQ(command.mode, c.mode);
    EXPECT_EQ(command.parent, c.parent);
    EXPECT_EQ(command.modeArgument, c.modeArgument);
  }
}

// Three different numbers, so that a value stored in the wrong field shows.
TEST(FrameworkCommandLine, TakesTheTestHooks) {
  FrameworkCommand command;
  const Status parsed =
      ParseFrameworkCommandLine({"/s", "--hold-after-frames", "12", "--lose-surfaces-at-frame", "5",
                                 "--cycle-after-frames", "4"},
                                command);
  ASSERT_TRUE(parsed.Ok()) << parsed.Message();
  EXPECT_EQ(command.mode, FrameworkMode::FullScreen);
  EXPECT_EQ(command.holdAfterFrames, 12);
  EXPECT_EQ(command.loseSurfacesAtFrame, 5);
  EXPECT_EQ(command.cycleAfterFrames, 4);
}

// A preview needs a parent that is a number above zero, /s takes none, two modes exclude each
// other, and a hook's count may be neither missing nor 0.
TEST(FrameworkCommandLine, RefusesWhatItCannotRead) {
  const std::vector<std::vector<std::string>> bad = {
      {"/p"},
      {"/p", "0"},
      {"/p", "window"},
      {"/p", "-3"},
      {"/x"},
      {"/s:1"},
      {"/c:none"},
      {"/s", "/c"},
      {"movie.apj"},
      {"/sx"},
      {"--hold-after-frames"},
      {"--hold-after-frames", "0"},
      {"--cycle-after-frames", "0"},
  };
  for (const auto& args : bad) {
    // Reads args[0] unchecked: every list above needs at least one argument.
    SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
    FrameworkCommand command;
    const Status parsed = ParseFrameworkCommandLine(args, command);
    EXPECT_FALSE(parsed.Ok());
    EXPECT_FALSE(parsed.Message().empty());
  }
}

}  // namespace

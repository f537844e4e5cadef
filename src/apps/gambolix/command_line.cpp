/*
 * Turns the argument list into one SaverOptions in a single pass from left to right, then settles
 * what depends on several arguments at once. Small strict parsers read the numbers and write their
 * result only on success. Most options simply overwrite their field, so the last one given counts,
 * while the movie may be named just once. Checks between options wait until the loop has ended,
 * since their order on the command line is free. On a failure the returned Status carries the
 * message, and the options may be partly filled.
 */
#include "apps/gambolix/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "engine/core/size_text.h"
#include "engine/imaging/picture_fit.h"
#include "engine/shell/settings.h"

namespace {

// Ten seconds between frames at the most.
constexpr int64_t kMaxDelayMicros = 10000000;

// A window id in decimal or with 0x in hexadecimal; false for anything else
// (and for 0, which names no window).
[[nodiscard]] bool ParseWindowId(const std::string& text, unsigned long& id) {
  // strtoul would accept a leading minus and return the negated value as an unsigned number,
  // turning -1 into the greatest id there is, so the sign is refused before the call.
  if (text.empty() || text[0] == '-') return false;
  // strtoul sets errno on overflow but never clears it, so an error left by an earlier call would
  // otherwise be taken for this one's.
  errno = 0;
  char* end = nullptr;
  // Base 0 lets the prefix choose: 0x2a is 42, 42 is 42, and a leading 0 without the x means
  // octal, so 010 is 8.
  const unsigned long value = std::strtoul(text.c_str(), &end, 0);
  // The whole text must be used up: for 12ab, end points at the a and the id is refused. Text
  // without a digit leaves end at its start, which fails the same test.
  if (errno != 0 || !end || *end != '\0' || value == 0) return false;
  id = value;
  return true;
}

// Reads a whole decimal number within low and high, both included. On failure `out` keeps its old
// value. Base 10 is fixed, so 0x10 stops at the x and is refused.
[[nodiscard]] bool ParseCount(const std::string& text, int64_t low, int64_t high, int64_t& out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  // On overflow strtoll returns the greatest long long, which would pass the range test where high
  // is INT64_MAX, as with --hold-after-frames; only errno tells the two apart.
  if (errno != 0 || !end || *end != '\0' || value < low || value > high) return false;
  out = value;
  return true;
}

// An option spelled with one or two dashes (XScreenSaver's hacks take one).
[[nodiscard]] bool IsOption(const std::string& arg, const char* name) {
  // The match is exact and minds letter case. There is no form with an equals sign: --delay=5
  // matches nothing here and ends as an unknown option.
  return arg == std::string("-") + name || arg == std::string("--") + name;
}

// The Windows framework's /x or -x forms, any letter case, with an optional
// ":value" (as in /c:1234 or /p:1234).
[[nodiscard]] bool IsFrameworkLetter(const std::string& arg, char letter,
                                     std::string* attached = nullptr) {
  if (arg.size() < 2 || (arg[0] != '/' && arg[0] != '-')) return false;
  // Setting bit 0x20 turns an ASCII capital into its small letter (S is 0x53, s is 0x73), so
  // `letter` has to be passed in lower case.
  if ((arg[1] | 0x20) != letter) return false;
  if (arg.size() == 2) return true;
  // A third character other than a colon means this is no framework letter. That keeps a path such
  // as /srv/movies from being read as /s; it goes on to be taken as the movie.
  if (arg[2] != ':') return false;
  // /p:1234 yields 1234, while /p: yields an empty text, which the caller treats like a plain /p.
  if (attached) *attached = arg.substr(3);
  return true;
}

// Whether `text` is meant as a window size (digits and x's only, as in
// 800x600), so that a movie named after --window is not read as one.
[[nodiscard]] bool LooksLikeSize(const std::string& text) {
  if (text.empty()) return false;
  // One other character is enough to decide: 800x600.apj fails at the dot and stays a movie, while
  // 1024 passes and is left to ParseSize to judge.
  for (char c : text)
    if (!(c >= '0' && c <= '9') && c != 'x' && c != 'X') return false;
  return true;
}

}  // namespace

Status ParseSaverCommandLine(const std::vector<std::string>& args, const char* xscreensaverWindow,
                             SaverOptions& options) {
  // Starting from the defaults makes the result depend on the arguments and the environment value
  // alone, whatever the caller's object held before.
  options = SaverOptions{};
  // Set by the options that choose a mode themselves. --root only sets `root`, because which
  // window it means depends on the environment value, looked at after the loop.
  bool explicitMode = false;
  bool root = false;
  bool monitorsGiven = false;
  // Takes the next argument as the value, whatever it looks like, and moves the loop's own index
  // past it through the reference. So --delay --fps hands --fps to the number parser, which
  // refuses it, and does not switch the label on.
  auto value = [&](size_t& i, const std::string& name, std::string& out) {
    if (i + 1 >= args.size()) {
      return Status::Failure(name + " needs a value");
    }
    out = args[++i];
    return Status::Success();
  };
  bool optionsEnded = false;
  // The movie is the one argument that is neither an option nor an option's
  // value, wherever it stands (a host may append options behind it).
  auto project = [&](const std::string& arg) {
    // An empty project stands for none named yet. A second name fails even when it equals the
    // first, whether it came through --movie or as a bare argument.
    if (!options.project.empty()) {
      return Status::Failure("two movies named: " + options.project + " and " + arg);
    }
    options.project = arg;
    return Status::Success();
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    std::string text;
    // Tested before everything else, so that after -- even a name that starts with a dash, or a
    // second --, is taken as a movie.
    if (optionsEnded) {
      if (Status s = project(arg); !s.Ok()) return s;
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (IsOption(arg, "help") || arg == "-h") {
      // Returns at once: the arguments behind it are not read and the checks after the loop are
      // skipped. An error in front of it has already failed, so --bogus --help reports the unknown
      // option.
      options.mode = SaverMode::Help;
      return Status::Success();
    } else if (IsOption(arg, "version")) {
      options.mode = SaverMode::Version;
      return Status::Success();
    } else if (IsOption(arg, "root")) {
      root = true;
    } else if (IsOption(arg, "window-id")) {
      if (Status s = value(i, "--window-id", text); !s.Ok()) return s;
      // An id of 0 is refused here, because 0 in the Foreign mode stands for the root window,
      // which is asked for with --root.
      if (!ParseWindowId(text, options.windowId)) {
        return Status::Failure("--window-id wants an X window id, such as 0x2a00007: " + text);
      }
      options.mode = SaverMode::Foreign;
      // Put back to /s because an earlier /p may have left its own letter here, and the saver
      // would then still read the mode as the preview.
      options.modeArgument = "/s";
      explicitMode = true;
    } else if (IsOption(arg, "window")) {
      // The size may be left out, as XScreenSaver's hacks take --window.
      int32_t w = kDefaultWindowWidth, h = kDefaultWindowHeight;
      // Looks ahead without using `value`, since a missing size is no error. With --window Sea.apj
      // the index stays put and the next round takes Sea.apj as the movie.
      if (i + 1 < args.size() && LooksLikeSize(args[i + 1])) {
        text = args[++i];
        if (!ParseSize(text, w, h) || w < 1 || h < 1 || w > 16384 || h > 16384) {
          return Status::Failure("--window wants WxH, such as 800x600: " + text);
        }
      }
      options.mode = SaverMode::Window;
      options.modeArgument = "/s";
      options.width = w;
      options.height = h;
      explicitMode = true;
    } else if (IsOption(arg, "fps")) {
      options.showFps = true;
    } else if (IsOption(arg, "no-fps")) {
      options.showFps = false;
    } else if (IsOption(arg, "display")) {
      if (Status s = value(i, "--display", text); !s.Ok()) return s;
      // An empty name is refused because an empty `display` already means $DISPLAY, so the option
      // would silently do nothing.
      if (text.empty())
        return Status::Failure("--display wants the name of an X display, such as :0");
      options.display = text;
    } else if (IsOption(arg, "battery-fps")) {
      int64_t fps = 0;
      if (Status s = value(i, "--battery-fps", text); !s.Ok()) return s;
      // 0 is a valid value with a meaning of its own, blanking the screen, and the range is
      // checked before the number is narrowed to 32 bits.
      if (!ParseCount(text, 0, kMaxBatteryFramesPerSecond, fps)) {
        return Status::Failure(
            "--battery-fps wants a number from 0 (a blank screen on battery) to 1000: " + text);
      }
      options.batteryFps = int32_t(fps);
    } else if (IsOption(arg, "power-supplies")) {
      if (Status s = value(i, "--power-supplies", text); !s.Ok()) return s;
      options.powerSupplies = text;
    } else if (IsOption(arg, "delay")) {
      if (Status s = value(i, "--delay", text); !s.Ok()) return s;
      if (!ParseCount(text, 0, kMaxDelayMicros, options.delayMicros)) {
        return Status::Failure(
            "--delay wants microseconds from 0 (each refresh of the display) to 10000000: " + text);
      }
    } else if (IsOption(arg, "max-fps")) {
      int64_t fps = 0;
      if (Status s = value(i, "--max-fps", text); !s.Ok()) return s;
      if (!ParseCount(text, 0, 1000, fps)) {
        return Status::Failure(
            "--max-fps wants a number from 0 (each refresh of the display) to 1000: " + text);
      }
      // Rounds to the nearest microsecond by adding half the divisor: 60 gives (1000000 + 30) / 60
      // = 16667, the default delay. 0 is kept away from the division and stays 0, one frame each
      // refresh. --delay writes the same field, so the later of the two options holds.
      options.delayMicros = fps > 0 ? (1000000 + fps / 2) / fps : 0;
    } else if (IsOption(arg, "movie")) {
      if (Status s = value(i, "--movie", text); !s.Ok()) return s;
      // Goes through the same lambda as a bare argument, so --movie A B fails as two movies.
      if (Status s = project(text); !s.Ok()) return s;
    } else if (IsOption(arg, "verbose")) {
      options.verbose = true;
    } else if (IsOption(arg, "hold-after-frames")) {
      // A missing value and a bad one share a single message here, so the text from `value` is
      // dropped. The lowest count is 1 because 0 in the field means the show is never held.
      if (!value(i, "--hold-after-frames", text).Ok() ||
          !ParseCount(text, 1, INT64_MAX, options.holdAfterFrames)) {
        return Status::Failure("--hold-after-frames wants a positive number");
      }
    } else if (IsOption(arg, "bits")) {
      int64_t bits = 0;
      // The range alone would let 16 or 24 through, so the two permitted depths are tested as
      // well. The field's 0, the display's own depth, is what holds when the option is left out.
      if (!value(i, "--bits", text).Ok() || !ParseCount(text, 8, 32, bits) ||
          (bits != 8 && bits != 32)) {
        return Status::Failure("--bits wants 8 or 32");
      }
      options.bits = int32_t(bits);
    } else if (IsOption(arg, "lose-surfaces-at")) {
      if (!value(i, "--lose-surfaces-at", text).Ok() ||
          !ParseCount(text, 1, INT64_MAX, options.loseSurfacesAt)) {
        return Status::Failure("--lose-surfaces-at wants a positive frame number");
      }
    } else if (IsOption(arg, "cycle-after-frames")) {
      if (!value(i, "--cycle-after-frames", text).Ok() ||
          !ParseCount(text, 1, INT64_MAX, options.cycleAfterFrames)) {
        return Status::Failure("--cycle-after-frames wants a positive number");
      }
    } else if (IsOption(arg, "backend")) {
      if (Status s = value(i, "--backend", text); !s.Ok()) return s;
      if (text == "memory") {
        options.backEnd = BackEndChoice::Memory;
      } else if (text == "device") {
        options.backEnd = BackEndChoice::Device;
      } else {
        return Status::Failure("--backend wants memory or device: " + text);
      }
    } else if (IsOption(arg, "backdrop-fit")) {
      if (Status s = value(i, "--backdrop-fit", text); !s.Ok()) return s;
      if (Status s = ParseBackdropFit(text, options.backdropFit); !s.Ok())
        return s.Within("--backdrop-fit: ");
    } else if (IsOption(arg, "scale")) {
      if (Status s = value(i, "--scale", text); !s.Ok()) return s;
      if (Status s = ParseShowScale(text, options.scale); !s.Ok()) return s.Within("--scale: ");
    } else if (IsOption(arg, "cycle") || IsOption(arg, "quiet-after")) {
      // Both options take minutes in the same range and differ only in the field they fill and the
      // name in their messages. A given 0 is stored as 0, which turns the feature off for this
      // run, whereas the default of -1 leaves the stored setting in force.
      const bool cycle = IsOption(arg, "cycle");
      const std::string name = cycle ? "--cycle" : "--quiet-after";
      int64_t minutes = 0;
      if (Status s = value(i, name, text); !s.Ok()) return s;
      if (!ParseCount(text, 0, kMaxSessionMinutes, minutes)) {
        return Status::Failure(name + " wants minutes from 0 (off) to " +
                               std::to_string(kMaxSessionMinutes) + ": " + text);
      }
      (cycle ? options.cycleMinutes : options.quietAfterMinutes) = int32_t(minutes);
    } else if (IsOption(arg, "sound")) {
      options.sound = 1;
    } else if (IsOption(arg, "no-sound")) {
      options.sound = 0;
    } else if (IsOption(arg, "monitors")) {
      if (Status s = value(i, "--monitors", text); !s.Ok()) return s;
      if (Status s = ParseMonitorChoice(text, options.monitors); !s.Ok()) return s;
      // Remembered apart from the choice itself, because --monitors all gives the same choice as
      // no option, yet must still be refused outside the full-screen mode.
      monitorsGiven = true;
    } else if (IsOption(arg, "span")) {
      options.span = true;
      monitorsGiven = true;
    } else if (IsOption(arg, "no-boxes")) {
      options.boxesOnScreen = false;
    } else if (IsFrameworkLetter(arg, 's')) {
      options.mode = SaverMode::FullScreen;
      // Kept as typed, so -S stays -S. The letters have to be tried before the last two branches,
      // where -s would be an unknown option and /s a movie.
      options.modeArgument = arg;
      explicitMode = true;
    } else if (IsFrameworkLetter(arg, 'c')) {
      // A value attached to the letter, as in /c:1234, is accepted and dropped, since no string is
      // passed to receive it.
      options.mode = SaverMode::Configure;
      explicitMode = true;
    } else if (IsFrameworkLetter(arg, 'p', &text) || IsFrameworkLetter(arg, 'l', &text)) {
      // With /p:1234 the id is already in `text`. With /p 1234, or a bare /p:, it is empty and the
      // next argument is used up instead; if there is none, the call fails.
      if (Status s = text.empty() ? value(i, "/p", text) : Status::Success(); !s.Ok()) return s;
      if (!ParseWindowId(text, options.windowId)) {
        return Status::Failure("/p wants the id of the window to draw the preview into: " + text);
      }
      // As on Windows, the saver itself takes only a lower-case p for the
      // preview; /P and /l put the show into the given window.
      options.mode = arg[1] == 'p' ? SaverMode::Preview : SaverMode::Foreign;
      // The letter's case has to survive here, because the saver reads the second character
      // itself: /p 5 gives the preview, but /P 5 the show in window 5.
      options.modeArgument = arg;
      explicitMode = true;
    } else if (!arg.empty() && arg[0] == '-' && arg.size() > 1) {
      // Only arguments with something behind the dash end here. A lone dash, an empty argument and
      // anything with a slash that is no framework letter, such as /home/movies, go on to
      // `project`.
      return Status::Failure("unknown option " + arg);
    } else if (Status s = project(arg); !s.Ok()) {
      return s;
    }
  }
  // The device draws in the display's own pixels, never through a palette.
  if (options.backEnd == BackEndChoice::Device && options.bits == 8) {
    // Checked after the loop so that --bits 8 is caught on either side of --backend device. Where
    // the back-end is left to the depth, this test does not apply.
    return Status::Failure("--backend device draws at the display's own depth, not with --bits 8");
  }
  // XScreenSaver names its window in the environment and passes --root.
  if (!explicitMode || (root && options.mode == SaverMode::Configure)) {
    // Reached with no mode option, or with --root beside /c, where the window wins over the
    // dialog. Other explicit modes stand: /s --root stays full screen.
    unsigned long id = 0;
    // A valid id in the environment is enough even without --root. One that cannot be read is no
    // failure, unlike a bad --window-id: the root window is used if --root was given, else the
    // mode stays the dialog.
    if (xscreensaverWindow && ParseWindowId(xscreensaverWindow, id)) {
      options.mode = SaverMode::Foreign;
      options.windowId = id;
    } else if (root) {
      options.mode = SaverMode::Foreign;
      options.windowId = 0;
    }
  }
  // A host's window is one show in that window, as given.
  if (monitorsGiven && options.mode != SaverMode::FullScreen) {
    // The mode must be final before this test, so it follows the environment step. --monitors with
    // no mode at all is refused too, since that leaves either the dialog or a given window.
    return Status::Failure(
        "--monitors and --span choose the displays of the full-screen saver (/s)");
  }
  // Catches only a device back-end asked for by name; one chosen by the display's depth is not
  // known at this point.
  if (options.span && options.backEnd == BackEndChoice::Device) {
    return Status::Failure(
        "--span plays on the memory back-end: one device surface cannot span windows");
  }
  // A host that gives the saver its window (XScreenSaver) cycles its hacks
  // itself.
  if ((options.cycleMinutes > 0 || options.cycleAfterFrames > 0) &&
      (options.mode == SaverMode::Foreign || options.mode == SaverMode::Preview)) {
    // Only counts above 0 are refused, so a host may pass --cycle 0, and the -1 of an option not
    // given goes through as well.
    return Status::Failure(
        "--cycle is for the saver's own screen or window (/s, --window); a "
        "host that gives it a window changes movies itself");
  }
  return Status::Success();
}

// One literal joined from adjacent pieces, each ending its own line. Defaults and limits such as
// 1024x768, 16667 and 1440 are typed into the text, so changing a constant or a default means
// changing it here too. The options that SaverOptions marks as not for users are left out.
std::string SaverUsage() {
  return "Usage: gambolix [MODE] [OPTIONS] [MOVIE]\n"
         "Plays a Gambolix screensaver movie, or one movie of a folder at random.\n"
         "\n"
         "Modes:\n"
         "  /s, -s               full screen, until a key, a click or a mouse movement\n"
         "  /p ID, -p ID         the preview, drawn into the X window ID\n"
         "  /c, -c               the configuration dialog (also with no mode at all)\n"
         "  --root               in the root window (XScreenSaver); with\n"
         "                       $XSCREENSAVER_WINDOW set, in that window\n"
         "  --window-id ID       in the X window ID, at its size\n"
         "  --window [WxH]       in an ordinary window of W x H pixels (1024x768\n"
         "                       without a size)\n"
         "\n"
         "Options:\n"
         "  --movie PATH         the movie (the same as naming it as MOVIE)\n"
         "  --delay USECS        at least USECS microseconds from one frame to the\n"
         "                       next (default 16667, about 60 a second; 0: as fast\n"
         "                       as the display shows, one frame each refresh)\n"
         "  --max-fps N          at most N frames a second (the same as --delay\n"
         "                       1000000/N; 0: as --delay 0)\n"
         "  --battery-fps N      at most N frames a second while the machine runs\n"
         "                       on its battery (default 30); 0: a black screen\n"
         "                       until mains power is back\n"
         "  --fps                show the measured frames a second and the load\n"
         "                       (the share of the time spent working) in a corner\n"
         "  --no-fps             no such label (the last of the two counts)\n"
         "  --display NAME       the X display to play on, instead of $DISPLAY\n"
         "  --backend memory|device\n"
         "                       compose the show in memory, or on SDL surfaces in\n"
         "                       the display's own format; by default the device\n"
         "                       where pixels have 16 or 24 bits (an X server of\n"
         "                       depth 16), memory where they have 32 (depth 24)\n"
         "  --backdrop-fit stretch|fill|fit\n"
         "                       how a backdrop picture meets a screen of other\n"
         "                       proportions: scaled to it side by side (stretch),\n"
         "                       scaled evenly to cover it and cropped (fill, the\n"
         "                       default), or scaled evenly to lie inside it with\n"
         "                       bars of the picture's edge colour (fit)\n"
         "  --scale N|auto       play on a screen N times smaller (1 to 8), each of\n"
         "                       its pixels an N x N block, so that actors keep\n"
         "                       their size on screens of many pixels; auto (the\n"
         "                       default; the preview is never scaled): the\n"
         "                       desktop's scale (GDK_SCALE, else Xft.dpi / 96),\n"
         "                       else the largest N that keeps the height at\n"
         "                       least 1080 (2 on a 4K screen)\n"
         "  --sound, --no-sound  sound on or off for this run, whatever is stored\n"
         "  --monitors all|primary|N,M\n"
         "                       full screen: the displays that play (by default\n"
         "                       all, one show each, at its own size; the first\n"
         "                       alone has sound); the others are black; numbers\n"
         "                       count from 1, the primary display first\n"
         "  --span               full screen: one show over the bounding box of the\n"
         "                       chosen displays, each showing its part (on the\n"
         "                       memory back-end: one device surface cannot span\n"
         "                       windows)\n"
         "  --cycle MINUTES      a new movie after MINUTES (1 to 1440; 0: off): the\n"
         "                       next of the folder or library the movie came from,\n"
         "                       none played twice before all have played (/s and\n"
         "                       --window only: XScreenSaver changes hacks itself)\n"
         "  --quiet-after MINUTES\n"
         "                       effects and music stop after MINUTES (0: never) and\n"
         "                       the audio device is closed, so that the display can\n"
         "                       sleep\n"
         "  --verbose            name the movie played and the back-end that draws\n"
         "                       it, and let the audio library's own messages through\n"
         "  --help               this text\n"
         "  --version            the version\n"
         "\n"
         "MOVIE, a project file or a package of one, is played as named, and options\n"
         "may stand before or after it (-- ends them). When MOVIE is a folder, each\n"
         "start plays one of its movies (projects and packages, known by their\n"
         "content) at random. Without MOVIE: the movie named after the saver (its own\n"
         "path with \"apj\" in place of its last three characters: Sea.scr plays\n"
         "Sea.apj beside it) when there is one; else the movie chosen in the\n"
         "configuration dialog; else the library $XDG_DATA_HOME/gambolix/movies;\n"
         "else the installed demo. The settings live in\n"
         "$XDG_CONFIG_HOME/gambolix/gambolix.ini: the dialog's choices, the cycle and\n"
         "quiet minutes (CycleMinutes, QuietAfterMinutes of [Movie], which the options\n"
         "override), the shuffle's round ([State]), and time-of-day rules in\n"
         "[Schedule], Rule1 = 22:00-07:00 = PATH, quiet (PATH a movie or folder played\n"
         "in that time when no MOVIE is named; quiet: no sound; the first rule that\n"
         "matches wins).\n"
         "\n"
         "Exit status:\n"
         "  0  the show ended normally (a key, a click, a mouse movement, the window\n"
         "     closed); a host's SIGTERM ends it by that signal\n"
         "  1  the show ended on an error: the movie could not be chosen (a folder\n"
         "     without movies), loaded or played (an error box, even where the\n"
         "     show played on after it), or there is no display; the message says\n"
         "     why, and a line on standard error names it again with the show's\n"
         "     own exit code\n"
         "  2  a usage error\n";
}

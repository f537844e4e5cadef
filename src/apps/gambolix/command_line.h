#pragma once
// The saver's command line: the Windows framework's letters (/s, /p ID, /c),
// XScreenSaver's conventions (--root, --window-id ID, $XSCREENSAVER_WINDOW,
// --display NAME, --fps, --no-fps, --delay USECS), and the desktop's own
// options (--window [WxH], --max-fps N, --battery-fps N, --movie PATH,
// --backend memory|device, --backdrop-fit stretch|fill|fit, --help,
// --version).
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/monitor_layout.h"
#include "engine/core/show_scale.h"
#include "engine/core/status.h"
#include "engine/platform/platform.h"
#include "engine/shell/battery_pacing.h"

// The size of an ordinary window asked for without one.
inline constexpr int32_t kDefaultWindowWidth = 1024;
inline constexpr int32_t kDefaultWindowHeight = 768;

enum class SaverMode {
  Configure,   // /c, or nothing at all: the configuration dialog
  FullScreen,  // /s: the show on the whole screen
  Preview,     // /p ID: the preview drawn into the foreign window ID
  Foreign,     // --root, --window-id ID, $XSCREENSAVER_WINDOW: the show in a given window
  Window,      // --window [WxH]: the show in an ordinary window
  Help,        // --help
  Version,     // --version
};

struct SaverOptions {
  SaverMode mode = SaverMode::Configure;
  unsigned long windowId = 0;  // Preview and Foreign; 0 with Foreign: the root window
  int32_t width = 0;           // Window (--window alone: kDefaultWindowWidth x ...Height)
  int32_t height = 0;
  // --display NAME: the X display to open instead of $DISPLAY; empty: $DISPLAY.
  std::string display;
  // The pacing: at least this many microseconds from one frame to the next
  // (--delay, or --max-fps N as 1000000 / N); 0 for one frame each refresh
  // of the display.
  int64_t delayMicros = 16667;
  // --fps (and --no-fps, the last one counting): the measured frame rate
  // and load in a corner.
  bool showFps = false;
  // --battery-fps N: at most N frames a second on battery power; 0 blanks
  // the screen instead.
  int32_t batteryFps = kDefaultBatteryFramesPerSecond;
  // Not for users: the folder the power source is read from (tests hand in
  // a fake one).
  std::string powerSupplies;
  // --verbose: the movie and the back-end named, the audio library's own
  // messages let through.
  bool verbose = false;
  // The movie (--movie PATH or the one argument that is no option): a project,
  // a package, or a folder of them; empty: see ChooseMovie.
  std::string project;
  // The mode as the saver itself reads it (its second character 'p', lower
  // case only, means the preview): /s, /p, /P, -l ... as given; "/s" for the
  // modes of the desktop's own options.
  std::string modeArgument = "/s";
  // Not for users: the show stops after this many frames and holds its
  // picture (0: never), and the display depth the engine is told (8 for the
  // 256-colour path, 0 for the display's own).
  int64_t holdAfterFrames = 0;
  int32_t bits = 0;
  // Not for users either: every surface of the device back-end is lost just
  // before frame N is drawn, as when the device is reset (0: never).
  int64_t loseSurfacesAt = 0;
  // Not for users either: the next movie starts every N frames, as --cycle
  // would after its minutes (0: never).
  int64_t cycleAfterFrames = 0;
  // --backend memory|device: the display's back-end whatever the depth would
  // choose (by the depth: the device at 16 and 24 bits, memory at 32).
  BackEndChoice backEnd = BackEndChoice::ByDepth;
  // --backdrop-fit stretch|fill|fit: how a backdrop picture meets a screen
  // of other proportions; a saver on today's wide screens fills by default.
  BackdropFit backdropFit = BackdropFit::Fill;
  bool boxesOnScreen = true;  // false: message boxes only on standard error
  // --sound / --no-sound (XScreenSaver keeps its settings on the command
  // line): overrides the stored sound setting for this run; -1 keeps it.
  int32_t sound = -1;
  // --monitors all|primary|N,M: the displays the full-screen saver plays on
  // (the others are black); all by default.
  MonitorChoice monitors;
  // --span: one show over the bounding box of the chosen displays.
  bool span = false;
  // --scale N|auto: the show on a screen N times smaller, each pixel an
  // N x N block; auto from the desktop's scale or the screen's height. The
  // preview is never scaled.
  ScaleChoice scale{true, 1};
  // --cycle MINUTES: a new movie of the library after that long (0: off);
  // --quiet-after MINUTES: effects and music stop after that long (0:
  // never). -1 where not given: the stored settings hold.
  int32_t cycleMinutes = -1;
  int32_t quietAfterMinutes = -1;
};

// Reads `args` (without the program path). `xscreensaverWindow` is the value
// of $XSCREENSAVER_WINDOW or null. A failure, with the reason, for an
// unknown option or a bad value.
Status ParseSaverCommandLine(const std::vector<std::string>& args, const char* xscreensaverWindow,
                             SaverOptions& options);

// The text --help prints.
std::string SaverUsage();

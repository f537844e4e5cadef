#pragma once
// The saver's command line: the Windows framework's letters (/s, /p ID, /c),
// XScreenSaver's conventions (--root, --window-id ID, $XSCREENSAVER_WINDOW),
// and the desktop's own options (--window WxH, --fps N, --help).
#include <cstdint>
#include <string>
#include <vector>

enum class SaverMode {
  Configure,   // /c, or nothing at all: the configuration dialog
  FullScreen,  // /s: the show on the whole screen
  Preview,     // /p ID: the preview drawn into the foreign window ID
  Foreign,     // --root, --window-id ID, $XSCREENSAVER_WINDOW: the show in a given window
  Window,      // --window WxH: the show in an ordinary window
  Help,        // --help
};

struct SaverOptions {
  SaverMode mode = SaverMode::Configure;
  unsigned long windowId = 0;  // Preview and Foreign; 0 with Foreign: the root window
  int32_t width = 0;           // Window
  int32_t height = 0;
  int32_t fps = 60;     // at most this many frames a second; 0 no limit
  std::string project;  // a project path given as the last argument
  // The mode as the saver itself reads it (its second character 'p', lower
  // case only, means the preview): /s, /p, /P, -l ... as given; "/s" for the
  // modes of the desktop's own options.
  std::string modeArgument = "/s";
  // Not for users: the show stops after this many frames and holds its
  // picture (0: never), and the display depth the engine is told (8 for the
  // 256-colour path, 0 for the display's own).
  int64_t holdAfterFrames = 0;
  int32_t bits = 0;
  bool boxesOnScreen = true;  // false: message boxes only on standard error
  // --sound / --no-sound (XScreenSaver keeps its settings on the command
  // line): overrides the stored sound setting for this run; -1 keeps it.
  int32_t sound = -1;
};

// Reads `args` (without the program path). `xscreensaverWindow` is the value
// of $XSCREENSAVER_WINDOW or null. False, with the reason in `error`, for an
// unknown option or a bad value.
bool ParseSaverCommandLine(const std::vector<std::string>& args, const char* xscreensaverWindow,
                           SaverOptions& options, std::string& error);

// The text --help prints.
std::string SaverUsage();

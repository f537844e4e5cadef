#pragma once
// The Windows screen-saver framework's command line, as the Display settings
// pass it: "/s" full screen, "/p HWND" the preview in that window, "/l HWND"
// the show in that window, "/c" or "/c:HWND" the configuration dialog (also
// with no argument at all), "/a" the password change. Letters are taken in
// either case and after '-' as well as '/'; a window follows as the next
// argument or after a ':'. Plain C++ (no Windows header), so that it is
// tested on any system.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/status.h"

enum class FrameworkMode {
  Configure,       // the configuration dialog, owned by `parent` when given
  FullScreen,      // the show on the whole screen
  Preview,         // the preview picture in a child of `parent`
  ChildShow,       // the show in a child of `parent` (/l, and /P, which the
                   // saver itself does not read as the preview)
  ChangePassword,  // nothing to do: the system keeps the password
};

struct FrameworkCommand {
  FrameworkMode mode = FrameworkMode::Configure;
  uint64_t parent = 0;  // a window handle; 0 for none
  // The mode as the saver procedure reads it ("/s", "/p", "-P", ...): its
  // second character, 'p' in lower case only, selects the preview.
  std::string modeArgument;
  // Not for users (the tests pace and fault the show with them): the show
  // holds its picture after this many frames (0: never), and the device
  // back-end's surfaces are lost before frame N (0: never); a full-screen
  // show moves on to the next movie every N frames (0: by its minutes only).
  int64_t holdAfterFrames = 0;
  int64_t loseSurfacesAtFrame = 0;
  int64_t cycleAfterFrames = 0;
};

// Reads `args` (without the program path). A failure, with the reason, for
// an unknown argument or a missing or bad window handle.
Status ParseFrameworkCommandLine(const std::vector<std::string>& args, FrameworkCommand& command);

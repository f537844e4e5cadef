// gambolix.scr: the Windows screen saver. The Display settings start it with
// /s (full screen), /p HWND (the preview), /c (the configuration dialog);
// installed beside Name.apj as Name.scr, it plays that movie.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win32/framework_command_line.h"
#include "platform/win32/screen_saver.h"

namespace {
// A command line the framework does not know ends with this status.
constexpr int kUsageStatus = 2;
}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  const std::vector<std::string> args(__argv + (__argc > 0 ? 1 : 0), __argv + __argc);
  FrameworkCommand command;
  const Status parsed = ParseFrameworkCommandLine(args, command);
  if (!parsed.Ok()) {
    const std::string& error = parsed.Message();
    std::fprintf(stderr, "gambolix: %s\n", error.c_str());
    const std::string text = error +
                             "\n\nThe saver takes /s (full screen), /p HWND (the preview), "
                             "/c (the settings) or nothing.";
    MessageBoxA(nullptr, text.c_str(), "Gambolix", MB_OK | MB_ICONSTOP);
    return kUsageStatus;
  }
  return RunScreenSaverFramework(instance, command);
}

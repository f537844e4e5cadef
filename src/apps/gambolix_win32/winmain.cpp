// gambolix.scr: the Windows screen saver. The Display settings start it with
// /s (full screen), /p HWND (the preview), /c (the configuration dialog);
// installed beside Name.apj as Name.scr, it plays that movie.
#include <windows.h>
// windows.h first: shellapi.h builds on it.
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win32/framework_command_line.h"
#include "platform/win32/screen_saver.h"
#include "platform/win32/wide_text.h"

namespace {
// A command line the framework does not know ends with this status.
constexpr int kUsageStatus = 2;

// The arguments after the program's name, in UTF-8, from the wide command
// line (the narrow one loses what the code page cannot spell).
std::vector<std::string> Arguments() {
  std::vector<std::string> args;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return args;
  for (int i = 1; i < count; ++i) args.push_back(Utf8(wide[i]));
  LocalFree(wide);
  return args;
}
}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  FrameworkCommand command;
  const Status parsed = ParseFrameworkCommandLine(Arguments(), command);
  if (!parsed.Ok()) {
    const std::string& error = parsed.Message();
    std::fprintf(stderr, "gambolix: %s\n", error.c_str());
    const std::string text = error +
                             "\n\nThe saver takes /s (full screen), /p HWND (the preview), "
                             "/c (the settings) or nothing.";
    MessageBoxW(nullptr, Wide(text).c_str(), L"Gambolix", MB_OK | MB_ICONSTOP);
    return kUsageStatus;
  }
  return RunScreenSaverFramework(instance, command);
}

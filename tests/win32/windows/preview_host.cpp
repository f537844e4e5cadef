// The test's stand-in for the Display settings: a window of its own, into
// which the saver draws its preview (saver /p HWND).
//
// Usage: preview_host SAVER WIDTH HEIGHT DONE_FILE SAVER_LOG [/c]
// Starts SAVER /p with its window (the saver's standard output and error go
// to SAVER_LOG), prints "preview window W x H" once a child window of the
// saver's class and of the saver's process fills it, waits for DONE_FILE to
// appear, closes its window (which ends the preview) and prints "saver exit
// code N". Exit status 0 when the saver ended by itself within 20 seconds of
// the window's end. With /c it starts SAVER /c:HWND instead (the settings
// dialog owned by its window) and prints "dialog window" once the dialog is
// there.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr COLORREF kMagenta = RGB(255, 0, 255);

LRESULT CALLBACK HostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Handles this program's messages for up to `ms` milliseconds.
void Pump(DWORD ms) {
  const DWORD end = GetTickCount() + ms;
  MSG m;
  do {
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
    Sleep(10);
  } while (GetTickCount() < end);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6 && !(argc == 7 && std::string(argv[6]) == "/c")) {
    std::fprintf(stderr, "usage: preview_host SAVER WIDTH HEIGHT DONE_FILE SAVER_LOG [/c]\n");
    return 2;
  }
  const bool dialog = argc == 7;
  const int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
  HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSA wc{};
  wc.lpfnWndProc = HostProc;
  wc.hInstance = instance;
  wc.hbrBackground = CreateSolidBrush(kMagenta);
  wc.lpszClassName = "GambolixPreviewHost";
  RegisterClassA(&wc);
  HWND window = CreateWindowExA(0, wc.lpszClassName, "Preview", WS_POPUP | WS_VISIBLE, 0, 0, width,
                                height, nullptr, nullptr, instance, nullptr);
  if (!window) return 1;
  Pump(300);

  std::string command = std::string("\"") + argv[1] + (dialog ? "\" /c:" : "\" /p ") +
                        std::to_string(static_cast<unsigned long long>(uintptr_t(window)));
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE saverLog = CreateFileA(argv[5], FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                &inherited, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = saverLog;
  startup.hStdError = saverLog;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &process)) {
    std::fprintf(stderr, "preview_host: cannot start %s\n", command.c_str());
    return 1;
  }
  // The saver's window: a child of this one, of the saver's class and
  // process, over the whole client area; or its dialog.
  HWND child = nullptr;
  for (int i = 0; i < 600 && dialog && !child; ++i) {
    Pump(50);
    child = FindWindowA(nullptr, "About Gambolix Screensavers");
  }
  if (dialog) {
    std::printf(child ? "dialog window\n" : "no dialog window\n");
    std::fflush(stdout);
  }
  for (int i = 0; i < 600 && !dialog && !child; ++i) {
    Pump(50);
    child = FindWindowExA(window, nullptr, "WindowsScreenSaverClass", nullptr);
  }
  RECT area{};
  DWORD owner = 0;
  if (child) {
    GetClientRect(child, &area);
    GetWindowThreadProcessId(child, &owner);
  }
  if (!dialog && child && owner == process.dwProcessId)
    std::printf("preview window %ld x %ld\n", area.right, area.bottom);
  else if (!dialog)
    std::printf("no preview window\n");
  std::fflush(stdout);
  for (int i = 0; i < 1200 && GetFileAttributesA(argv[4]) == INVALID_FILE_ATTRIBUTES; ++i) Pump(50);

  DestroyWindow(window);
  DWORD code = STILL_ACTIVE;
  for (int i = 0; i < 400 && code == STILL_ACTIVE; ++i) {
    Pump(50);
    GetExitCodeProcess(process.hProcess, &code);
  }
  const bool ended = code != STILL_ACTIVE;
  if (!ended) TerminateProcess(process.hProcess, 99);
  std::printf("saver exit code %lu\n", static_cast<unsigned long>(code));
  std::fflush(stdout);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return ended ? 0 : 1;
}

// The test's stand-in for the Display settings: a window of its own, into
// which the saver draws its preview (saver /p HWND).
//
// Usage: preview_host SAVER WIDTH HEIGHT DONE_FILE
// Prints "drawn" once the saver has drawn over the window's magenta, then
// waits for DONE_FILE to appear, closes its window (which ends the preview)
// and prints "saver exit code N". Exit status 0 when the saver ended by
// itself within 20 seconds of the window's end.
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
  if (argc != 5) {
    std::fprintf(stderr, "usage: preview_host SAVER WIDTH HEIGHT DONE_FILE\n");
    return 2;
  }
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

  std::string command = std::string("\"") + argv[1] + "\" /p " +
                        std::to_string(static_cast<unsigned long long>(uintptr_t(window)));
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    std::fprintf(stderr, "preview_host: cannot start %s\n", command.c_str());
    return 1;
  }
  // Drawn: the window's middle is no longer the magenta it was made with.
  bool drawn = false;
  for (int i = 0; i < 600 && !drawn; ++i) {
    Pump(50);
    HDC screen = GetDC(nullptr);
    drawn = GetPixel(screen, width / 2, height / 2) != kMagenta;
    ReleaseDC(nullptr, screen);
  }
  std::printf(drawn ? "drawn\n" : "not drawn\n");
  std::fflush(stdout);
  for (int i = 0; i < 1200 && GetFileAttributesA(argv[4]) == INVALID_FILE_ATTRIBUTES; ++i)
    Pump(50);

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

#include "platform/win32/screen_saver.h"

#include <mmsystem.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/shell/saver_proc.h"
#include "platform/win32/configure_dialog.h"
#include "platform/win32/ddraw_surfaces.h"
#include "platform/win32/resource_ids.h"
#include "platform/win32/win32_audio.h"
#include "platform/win32/win32_files.h"
#include "platform/win32/win32_host.h"
#include "platform/win32/win32_session.h"
#include "platform/win32/win32_window.h"

namespace {

constexpr const char* kSaverClass = "WindowsScreenSaverClass";

Win32SaverWindow* WindowOf(HWND hwnd) {
  return reinterpret_cast<Win32SaverWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
}

[[nodiscard]] bool RegisterSaverClass(HINSTANCE instance, bool ownDc) {
  WNDCLASSA wc{};
  // Full screen, one device context kept for the window's life; a child of
  // another program's window takes a fresh one for every drawing (Wine shows
  // nothing drawn through a kept one there).
  wc.style = (ownDc ? CS_OWNDC : 0) | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = Win32ScreenSaverWndProc;
  wc.hInstance = instance;
  wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(GBX_ICON_ID));
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = nullptr;  // the saver paints every pixel itself
  wc.lpszClassName = kSaverClass;
  return RegisterClassA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

std::string OwnPath() {
  char path[MAX_PATH + 1] = {};
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  return n > 0 && n < MAX_PATH ? std::string(path, n) : std::string();
}

// The framework's message loop, until the window has gone. A pending exit
// closes the window, which tears the show down.
void RunMessageLoop(Win32SaverWindow& window, SaverSession& session) {
  MSG m;
  for (;;) {
    if (session.services.ExitPending() && window.Handle()) DestroyWindow(window.Handle());
    const BOOL got = GetMessageA(&m, nullptr, 0, 0);
    if (got <= 0) break;
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

int RunSaverWindow(HINSTANCE instance, const FrameworkCommand& command, Win32Host& host) {
  const bool fullScreen = command.mode == FrameworkMode::FullScreen;
  HWND parent = fullScreen ? nullptr : HWND(uintptr_t(command.parent));
  if (!fullScreen && !IsWindow(parent)) {
    std::fprintf(stderr, "gambolix: there is no window %llu to draw into\n",
                 static_cast<unsigned long long>(command.parent));
    return kStatusShowFailed;
  }
  const std::string path = OwnPath();
  std::vector<std::string> arguments = {path, command.modeArgument};
  if (parent) arguments.push_back(std::to_string(command.parent));
  if (!RegisterSaverClass(instance, fullScreen)) {
    std::fprintf(stderr, "gambolix: cannot register the saver's window class\n");
    return kStatusShowFailed;
  }

  Win32SaverWindow window(instance, arguments);
  host.window = &window;
  window.SetOwnDc(fullScreen);
  window.SetPreview(command.mode == FrameworkMode::Preview);
  window.SetChildShow(command.mode == FrameworkMode::ChildShow);
  window.Scheduler().HoldAfterFrames(command.holdAfterFrames);
  window.Scheduler().LoseSurfacesAtFrame(command.loseSurfacesAtFrame);
  RECT place{};
  if (fullScreen) {
    place.left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    place.top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    place.right = place.left + GetSystemMetrics(SM_CXVIRTUALSCREEN);
    place.bottom = place.top + GetSystemMetrics(SM_CYVIRTUALSCREEN);
    // The show is drawn on the primary monitor, wherever it lies.
    window.Presenter().SetScreenOrigin(-place.left, -place.top);
  } else {
    GetClientRect(parent, &place);
    if (command.mode == FrameworkMode::ChildShow)
      host.showArea = ScreenInfo{place.right, place.bottom, 0, false};
  }

  // DirectDraw takes the whole screen: only a full-screen show uses it.
  std::unique_ptr<DirectDrawSurfaces> device;
  if (fullScreen) device = DirectDrawSurfaces::Load(window);
  window.SetDevice(device.get());
  Win32Audio audio;
  Win32Files files;
  files.releaseFiles = &Win32Audio::SilenceAll;
  Platform platform{host};
  platform.window = &window;
  platform.presenter = &window.Presenter();
  platform.device = device.get();
  platform.audio = &audio;
  platform.files = &files;
  SaverSession session(platform);
  window.session = &session;
  // Only the full-screen show moves on; a host's window is the host's.
  Win32MovieSession moving(host, session, path, command.cycleAfterFrames);
  if (fullScreen) {
    moving.Begin();
    window.onIdlePass = [&moving] { moving.OnIdlePass(); };
  }

  // Creating the window runs the saver's start (load, set-up, first frame).
  HWND hwnd = CreateWindowExA(fullScreen ? WS_EX_TOPMOST : 0, kSaverClass, "Gambolix",
                              fullScreen ? WS_POPUP | WS_VISIBLE : WS_CHILD | WS_VISIBLE,
                              place.left, place.top, place.right - place.left,
                              place.bottom - place.top, parent, nullptr, instance, &window);
  if (!hwnd) {
    std::fprintf(stderr, "gambolix: cannot make the saver window (error %lu)\n",
                 static_cast<unsigned long>(GetLastError()));
    return kStatusShowFailed;
  }
  RunMessageLoop(window, session);
  window.onIdlePass = nullptr;
  window.session = nullptr;
  host.window = nullptr;
  const std::string end = ShowEndLine(session);
  if (!end.empty()) std::fprintf(stderr, "gambolix: %s\n", end.c_str());
  return ProcessStatus(session);
}

}  // namespace

LRESULT CALLBACK Win32ScreenSaverWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* window =
        static_cast<Win32SaverWindow*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, LONG_PTR(window));
    if (window) window->Attach(hwnd);
  }
  Win32SaverWindow* window = WindowOf(hwnd);
  if (!window || !window->session) return Win32DefaultSaverProc(hwnd, message, wParam, lParam);
  SaverSession& session = *window->session;
  switch (message) {
    case WM_CREATE:
      ScreenSaverProc(session, WindowMessage{SaverMessage::Create, 0, 0});
      return 0;
    case WM_DESTROY:
      window->NoteDestroying();
      ScreenSaverProc(session, WindowMessage{SaverMessage::Destroy, 0, 0});
      // The show ends the loop with its exit code; a window without a show
      // ends it here.
      if (!window->QuitRequested()) PostQuitMessage(0);
      return 0;
    case WM_NCDESTROY:
      window->Attach(nullptr);
      SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
      break;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(hwnd, &paint);
      // The preview paints on erasing; the show from its last frame.
      if (dc && !window->Preview()) window->Repaint(dc, paint.rcPaint);
      EndPaint(hwnd, &paint);
      return 0;
    }
    case WM_ENDSESSION:
      if (wParam) RemovePrivateFiles();
      break;
    default: {
      WindowMessage translated;
      if (window->Translate(message, wParam, lParam, translated)) {
        const LRESULT result = LRESULT(ScreenSaverProc(session, translated));
        // Erasing is painting here: nothing is left for the system to erase.
        return message == WM_ERASEBKGND ? 1 : result;
      }
      break;
    }
  }
  return Win32DefaultSaverProc(hwnd, message, wParam, lParam);
}

LRESULT WINAPI Win32DefaultSaverProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const Win32SaverWindow* window = WindowOf(hwnd);
  const bool ownsScreen = window && !window->Preview() && !window->ChildShow();
  switch (message) {
    case WM_SETCURSOR:
      if (ownsScreen) {
        SetCursor(nullptr);
        return TRUE;
      }
      break;
    case WM_SYSCOMMAND:
      // No second saver over this one.
      if (ownsScreen && (wParam & 0xFFF0) == SC_SCREENSAVE) return 0;
      break;
    default:
      break;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

int RunScreenSaverFramework(HINSTANCE instance, const FrameworkCommand& command) {
  Win32Host host;
  switch (command.mode) {
    case FrameworkMode::Configure: {
      HWND owner = HWND(uintptr_t(command.parent));
      if (owner && !IsWindow(owner)) owner = nullptr;
      return RunConfigureDialog(instance, owner, host) == -1 ? kStatusShowFailed : 0;
    }
    case FrameworkMode::ChangePassword:
      // The system keeps the saver's password itself: nothing to change.
      return 0;
    default:
      break;
  }
  // Sleeping for the show's pace wants millisecond timing.
  timeBeginPeriod(1);
  const int status = RunSaverWindow(instance, command, host);
  timeEndPeriod(1);
  return status;
}

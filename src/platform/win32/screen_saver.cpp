#include "platform/win32/screen_saver.h"

#include <mmsystem.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/services.h"
#include "engine/shell/saver_proc.h"
#include "engine/shell/settings.h"
#include "platform/win32/configure_dialog.h"
#include "platform/win32/ddraw_surfaces.h"
#include "platform/win32/resource_ids.h"
#include "platform/win32/saver_movie.h"
#include "platform/win32/screen_layout.h"
#include "platform/win32/wide_text.h"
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

// The saver's own path in UTF-8, however long (the wide call: the narrow one
// loses what the code page cannot spell).
std::string OwnPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (int tries = 0; tries < 8; ++tries) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    if (n == 0) return std::string();
    if (n < path.size()) {
      path.resize(n);
      // The long form's prefix, where the system gave one, is not the user's.
      if (path.rfind(L"\\\\?\\", 0) == 0 && path.size() > 6 && path[5] == L':') path.erase(0, 4);
      return Utf8(path);
    }
    path.resize(path.size() * 2);
  }
  return std::string();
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

// The monitors of the virtual screen, with their dots per inch where the
// system says: GetDpiForMonitor where shcore.dll has it (Windows 8.1 on),
// else the screen's LOGPIXELSX, which is the same for every monitor.
using DpiForMonitor = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
constexpr int kEffectiveDpi = 0;  // MDT_EFFECTIVE_DPI

struct MonitorList {
  std::vector<MonitorArea> areas;
  DpiForMonitor dpiForMonitor = nullptr;
  int32_t screenDpi = 0;
};

BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  auto& list = *reinterpret_cast<MonitorList*>(data);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!GetMonitorInfoA(monitor, &info)) return TRUE;
  MonitorArea area;
  const RECT& r = info.rcMonitor;
  area.rect = Rect{int32_t(r.left), int32_t(r.top), int32_t(r.right), int32_t(r.bottom)};
  area.primary = (info.dwFlags & MONITORINFOF_PRIMARY) != 0;
  area.dpi = list.screenDpi;
  UINT dpiX = 0, dpiY = 0;
  if (list.dpiForMonitor && SUCCEEDED(list.dpiForMonitor(monitor, kEffectiveDpi, &dpiX, &dpiY)))
    area.dpi = int32_t(dpiX);
  if (area.rect.Width() > 0 && area.rect.Height() > 0) list.areas.push_back(area);
  return TRUE;
}

std::vector<MonitorArea> Monitors() {
  MonitorList list;
  HMODULE shcore = LoadLibraryA("shcore.dll");
  if (shcore)
    list.dpiForMonitor = reinterpret_cast<DpiForMonitor>(
        reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")));
  if (HDC screen = GetDC(nullptr)) {
    list.screenDpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
  }
  EnumDisplayMonitors(nullptr, nullptr, &AddMonitor, LPARAM(&list));
  if (shcore) FreeLibrary(shcore);
  if (list.areas.empty()) {
    // No monitor said: the primary screen, as the system metrics give it.
    list.areas.push_back(
        MonitorArea{Rect{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}, true,
                    list.screenDpi});
  }
  return list.areas;
}

Rect VirtualScreen() {
  const int32_t x = GetSystemMetrics(SM_XVIRTUALSCREEN), y = GetSystemMetrics(SM_YVIRTUALSCREEN);
  return Rect{x, y, x + GetSystemMetrics(SM_CXVIRTUALSCREEN),
              y + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

// One show of the saver: its window, host, device, sound, files and run.
struct Show {
  Show(HINSTANCE instance, std::vector<std::string> arguments)
      : window(instance, std::move(arguments)) {}
  Win32Host host;
  Win32SaverWindow window;
  std::unique_ptr<DirectDrawSurfaces> device;
  Win32Audio audio;
  Win32Files files;
  Platform platform{host};
  std::unique_ptr<SaverSession> session;
  // A full-screen show's schedule, cycle and quiet time.
  std::unique_ptr<Win32MovieSession> moving;
  RECT place{};
};

// The black window beneath the shows over monitors that do not play: input
// there ends the shows as it does on theirs.
constexpr const char* kCoverClass = "GambolixCoverClass";
constexpr int32_t kCoverMouseThreshold = 4;

struct Cover {
  HWND firstShow = nullptr;
  POINT start{};
  bool started = false;
};

LRESULT CALLBACK CoverProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE)
    SetWindowLongPtrA(hwnd, GWLP_USERDATA,
                      LONG_PTR(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams));
  auto* cover = reinterpret_cast<Cover*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  const auto end = [cover] {
    if (cover && cover->firstShow) PostMessageA(cover->firstShow, WM_CLOSE, 0, 0);
  };
  switch (message) {
    case WM_SETCURSOR:
      SetCursor(nullptr);
      return TRUE;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_XBUTTONDOWN:
      end();
      return 0;
    case WM_MOUSEMOVE: {
      POINT p{};
      GetCursorPos(&p);
      if (cover && !cover->started) {
        cover->started = true;
        cover->start = p;
      } else if (cover && std::abs(p.x - cover->start.x) + std::abs(p.y - cover->start.y) >
                              kCoverMouseThreshold) {
        end();
      }
      return 0;
    }
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_SCREENSAVE) return 0;
      break;
    default:
      break;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

HWND MakeCover(HINSTANCE instance, const Rect& area, Cover& cover) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = CoverProc;
  wc.hInstance = instance;
  wc.hbrBackground = HBRUSH(GetStockObject(BLACK_BRUSH));
  wc.lpszClassName = kCoverClass;
  if (!RegisterClassA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return nullptr;
  return CreateWindowExA(WS_EX_TOPMOST, kCoverClass, "Gambolix", WS_POPUP | WS_VISIBLE, area.left,
                         area.top, area.Width(), area.Height(), nullptr, nullptr, instance, &cover);
}

// The screen settings, or the refusal of one the saver cannot read.
Status ReadScreens(Win32Host& host, ScreenSettings& settings) {
  return ReadScreenSettings(
      [&host](const std::string& key) { return host.ReadProfileString(kScreensSection, key); },
      settings);
}

// Joins the show's parts once its window's place, scale and device are set.
void SetUpShow(Show& show, const FrameworkCommand& command) {
  Win32SaverWindow& window = show.window;
  show.host.window = &window;
  window.Scheduler().HoldAfterFrames(command.holdAfterFrames);
  window.Scheduler().LoseSurfacesAtFrame(command.loseSurfacesAtFrame);
  window.Scheduler().SetBatteryRate(ReadBatteryFpsSetting(show.host));
  window.SetDevice(show.device.get());
  show.files.releaseFiles = &Win32Audio::SilenceAll;
  show.platform.window = &window;
  show.platform.presenter = &window.Presenter();
  show.platform.device = show.device.get();
  show.platform.files = &show.files;
  show.session = std::make_unique<SaverSession>(show.platform);
}

// Makes the show's window; with `startsShow`, the window's creation starts
// the show (the single-window run), else RunScreenSavers starts it.
[[nodiscard]] bool MakeWindow(HINSTANCE instance, Show& show, HWND parent, bool fullScreen,
                              bool startsShow) {
  if (startsShow) show.window.session = show.session.get();
  const RECT& place = show.place;
  HWND hwnd = CreateWindowExA(fullScreen ? WS_EX_TOPMOST : 0, kSaverClass, "Gambolix",
                              fullScreen ? WS_POPUP | WS_VISIBLE : WS_CHILD | WS_VISIBLE,
                              place.left, place.top, place.right - place.left,
                              place.bottom - place.top, parent, nullptr, instance, &show.window);
  if (!hwnd) {
    std::fprintf(stderr, "gambolix: cannot make the saver window (error %lu)\n",
                 static_cast<unsigned long>(GetLastError()));
    return false;
  }
  return true;
}

// The end of a run: each failed show's line, and the process status.
int EndOf(const std::vector<std::unique_ptr<Show>>& shows) {
  int status = 0;
  for (const auto& show : shows) {
    show->window.session = nullptr;
    show->host.window = nullptr;
    const std::string end = ShowEndLine(*show->session);
    if (!end.empty()) std::fprintf(stderr, "gambolix: %s\n", end.c_str());
    if (ProcessStatus(*show->session) != 0) status = ProcessStatus(*show->session);
  }
  return status;
}

int RunSaverWindow(HINSTANCE instance, const FrameworkCommand& command) {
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

  // The movie, before any window: when there is none at all, one message
  // says what was looked for and where (the preview, inside the Display
  // settings, only says it on standard error).
  Win32Host lookingHost;
  const SaverMovieSearch search = FindSaverMovie(lookingHost, path, UserMovieLibrary());
  const std::string movie = EngineMoviePath(search.movie);
  if (search.movie.empty() || movie.empty()) {
    const std::string text =
        search.movie.empty()
            ? NoMovieMessage(search)
            : "The movie's path is too long to be played (and it has no short form): " +
                  search.movie;
    if (command.mode == FrameworkMode::Preview) {
      std::fprintf(stderr, "Gambolix: %s\n", text.c_str());
    } else {
      lookingHost.ShowMessageBox(BoxKind::Error, "Gambolix", text);
    }
    return kStatusShowFailed;
  }

  std::vector<std::unique_ptr<Show>> shows;
  bool cover = false;
  if (fullScreen) {
    Win32Host settingsHost;
    ScreenSettings settings;
    const Status read = ReadScreens(settingsHost, settings);
    if (!read.Ok()) {
      settingsHost.ShowMessageBox(BoxKind::Error, "Gambolix", read.Message());
      return kStatusShowFailed;
    }
    const Rect virtualScreen = VirtualScreen();
    const std::vector<MonitorArea> monitors = Monitors();
    const FullScreenPlan plan = PlanFullScreen(monitors, virtualScreen, settings);
    cover = plan.cover;
    if (DebugLogEnabled()) {
      for (const MonitorArea& m : monitors)
        std::fprintf(stderr, "monitor %d,%d %dx%d%s dpi %d\n", m.rect.left, m.rect.top,
                     m.rect.Width(), m.rect.Height(), m.primary ? " primary" : "", m.dpi);
      for (const SaverPlacement& p : plan.shows)
        std::fprintf(stderr, "show in window %d,%d %dx%d: stage %d,%d %dx%d at scale %d\n",
                     p.window.left, p.window.top, p.window.Width(), p.window.Height(), p.stage.left,
                     p.stage.top, p.stage.Width(), p.stage.Height(), p.scale);
      std::fflush(stderr);
    }
    for (const SaverPlacement& placement : plan.shows) {
      auto show = std::make_unique<Show>(instance, arguments);
      Win32SaverWindow& window = show->window;
      window.SetOwnDc(true);
      window.SetScale(placement.scale);
      window.Presenter().SetScreenOrigin(placement.stage.left, placement.stage.top);
      show->place = RECT{placement.window.left, placement.window.top, placement.window.right,
                         placement.window.bottom};
      const int32_t n = placement.scale;
      show->host.scale = n;
      show->host.originX = placement.window.left + placement.stage.left;
      show->host.originY = placement.window.top + placement.stage.top;
      // The engine's screen: the stage in logical pixels. The whole primary
      // screen at scale 1 is what the saver always told it.
      if (!placement.device || n > 1)
        show->host.showArea = ScreenInfo{LogicalSide(placement.stage.Width(), n),
                                         LogicalSide(placement.stage.Height(), n), 0, false};
      // DirectDraw takes the whole (primary) screen: only a show alone on it
      // uses it.
      if (placement.device) show->device = DirectDrawSurfaces::Load(window);
      if (show->device) show->device->SetScale(n);
      // The first show has the sound.
      if (shows.empty()) show->platform.audio = &show->audio;
      show->platform.backdropFit = settings.backdropFit;
      shows.push_back(std::move(show));
    }
    if (shows.empty()) return kStatusShowFailed;
  } else {
    auto show = std::make_unique<Show>(instance, arguments);
    show->window.SetPreview(command.mode == FrameworkMode::Preview);
    show->window.SetChildShow(command.mode == FrameworkMode::ChildShow);
    GetClientRect(parent, &show->place);
    if (command.mode == FrameworkMode::ChildShow)
      show->host.showArea = ScreenInfo{show->place.right, show->place.bottom, 0, false};
    show->platform.audio = &show->audio;
    shows.push_back(std::move(show));
  }
  for (auto& show : shows) {
    SetUpShow(*show, command);
    show->session->projectPath = movie;
    // Only the full-screen shows move on; a host's window is the host's.
    if (!fullScreen) continue;
    show->moving = std::make_unique<Win32MovieSession>(show->host, *show->session, path,
                                                       command.cycleAfterFrames);
    show->moving->Begin(show.get() != shows.front().get());
    Win32MovieSession* moving = show->moving.get();
    show->window.onIdlePass = [moving] { moving->OnIdlePass(); };
  }

  if (shows.size() == 1) {
    // Creating the window runs the saver's start (load, set-up, first frame)
    // and, inside it, the show's timing loop.
    Show& show = *shows.front();
    if (!MakeWindow(instance, show, parent, fullScreen, true)) return kStatusShowFailed;
    RunMessageLoop(show.window, *show.session);
    return EndOf(shows);
  }

  // Several shows side by side: the windows first, black, then every show
  // started and run in one loop.
  Cover coverState;
  HWND coverWindow = cover ? MakeCover(instance, VirtualScreen(), coverState) : nullptr;
  std::vector<SaverSession*> sessions;
  for (auto& show : shows) {
    if (!MakeWindow(instance, *show, nullptr, true, false)) {
      for (auto& made : shows)
        if (made->window.Handle()) DestroyWindow(made->window.Handle());
      if (coverWindow) DestroyWindow(coverWindow);
      return kStatusShowFailed;
    }
    show->window.session = show->session.get();
    show->window.DispatchAlso(coverWindow);
    sessions.push_back(show->session.get());
  }
  coverState.firstShow = shows.front()->window.Handle();
  (void)RunScreenSavers(sessions);
  for (auto& show : shows)
    if (show->window.Handle()) DestroyWindow(show->window.Handle());
  if (coverWindow) DestroyWindow(coverWindow);
  return EndOf(shows);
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
    case WM_QUERYNEWPALETTE:
      return window->Presenter().RealiseAgain() ? TRUE : FALSE;
    case WM_PALETTECHANGED:
      if (HWND(wParam) != hwnd) (void)window->Presenter().RealiseAgain();
      return 0;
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
  const int status = RunSaverWindow(instance, command);
  timeEndPeriod(1);
  return status;
}

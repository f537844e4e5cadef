#include "platform/win32/win32_window.h"

#include <mmsystem.h>
#include <windowsx.h>

#include <cstdio>

#include "engine/core/services.h"
#include "engine/imaging/image.h"
#include "platform/win32/ddraw_surfaces.h"
#include "platform/win32/screen_layout.h"
#include "resources/saver_bitmap.h"

namespace {

// Engine messages other than the two with window messages of their own.
constexpr UINT kEngineMessageBase = WM_APP;

}  // namespace

Win32SaverWindow::Win32SaverWindow(HINSTANCE instance, std::vector<std::string> arguments)
    : instance_(instance), arguments_(std::move(arguments)) {}

Win32SaverWindow::~Win32SaverWindow() = default;

void Win32SaverWindow::SetPreview(bool preview) {
  preview_ = preview;
  scheduler_.SetPreview(preview);
}

void Win32SaverWindow::SetDevice(DirectDrawSurfaces* device) {
  device_ = device;
  scheduler_.SetDevice(device);
}

void Win32SaverWindow::Attach(HWND hwnd) {
  hwnd_ = hwnd;
  dc_ = hwnd && ownDc_ ? GetDC(hwnd) : nullptr;  // the class keeps it for the window
  parent_ = hwnd ? GetAncestor(hwnd, GA_PARENT) : nullptr;
  if (parent_ == GetDesktopWindow()) parent_ = nullptr;
  if (!hwnd) destroying_ = false;
  if (hwnd) shownAt_ = GetTickCount();
}

HDC Win32SaverWindow::TakeDc() {
  if (ownDc_) return dc_;
  return hwnd_ ? GetDC(hwnd_) : nullptr;
}

void Win32SaverWindow::GiveDc(HDC dc) {
  if (!ownDc_ && dc && hwnd_) ReleaseDC(hwnd_, dc);
}

void Win32SaverWindow::EndModalBox() {
  if (modalBoxes_ > 0) --modalBoxes_;
  if (modalBoxes_ == 0 && closeDeferred_ && hwnd_) {
    closeDeferred_ = false;
    PostMessageA(hwnd_, WM_CLOSE, 0, 0);
  }
}

bool Win32SaverWindow::Translate(UINT message, WPARAM wParam, LPARAM lParam,
                                 WindowMessage& out) const {
  if (modalBoxes_ > 0) {
    switch (message) {
      case WM_CLOSE:
        closeDeferred_ = true;
        return false;
      case WM_MOUSEMOVE:
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN:
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
      case WM_MBUTTONDOWN:
      case WM_XBUTTONDOWN:
      case WM_ACTIVATEAPP:
        return false;  // the box's, not the show's
      default:
        break;
    }
  }
  switch (message) {
    case WM_CLOSE:
      out = WindowMessage{SaverMessage::Close, 0, 0};
      return true;
    case kTimingLoopMessage:
      out = WindowMessage{SaverMessage::StartTimingLoop, 0, 0};
      return true;
    case WM_ERASEBKGND:
      out = WindowMessage{SaverMessage::EraseBackground, 0, 0};
      return true;
    case WM_MOUSEMOVE: {
      if (childShow_) return false;
      // The default handling measures from the cursor at window creation,
      // in screen coordinates: so do the messages.
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      if (hwnd_) ClientToScreen(hwnd_, &p);
      const int32_t n = presenter_.Scale();
      out = WindowMessage{SaverMessage::MouseMove, LogicalCoordinate(int32_t(p.x), n),
                          LogicalCoordinate(int32_t(p.y), n)};
      return true;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      // A key already down (its repeat, or one held or left pressed by an
      // earlier process: Wine tells a new window of it), or one that went
      // down before the window was there, is no new input.
      if ((lParam & (LPARAM(1) << 30)) != 0 || LONG(GetMessageTime() - LONG(shownAt_)) < 0)
        return false;
      out = WindowMessage{SaverMessage::KeyDown, int64_t(wParam), 0};
      return true;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_XBUTTONDOWN:
      out = WindowMessage{SaverMessage::MouseButton, int64_t(message), 0};
      return true;
    case WM_ACTIVATEAPP:
      if (childShow_) return false;
      out = WindowMessage{SaverMessage::ActivateApp, wParam ? 1 : 0, 0};
      return true;
    case WM_TIMER:
      out = WindowMessage{SaverMessage::Timer, int64_t(wParam), 0};
      return true;
    case MM_MCINOTIFY:
      // Only a play that reached its end is the saver's notice; an aborted
      // or superseded play (a stop, a new play) is not.
      if (wParam != MCI_NOTIFY_SUCCESSFUL) return false;
      out = WindowMessage{SaverMessage::MusicNotify, int64_t(wParam), int64_t(lParam)};
      return true;
    default:
      break;
  }
  // From Create (kEngineMessageBase itself: a show made anew) to the last.
  if (message >= kEngineMessageBase &&
      message <= kEngineMessageBase + UINT(SaverMessage::MusicNotify)) {
    out =
        WindowMessage{SaverMessage(message - kEngineMessageBase), int64_t(wParam), int64_t(lParam)};
    return true;
  }
  return false;
}

void Win32SaverWindow::Post(const WindowMessage& message) {
  if (!hwnd_) return;
  switch (message.message) {
    case SaverMessage::Close:
      PostMessageA(hwnd_, WM_CLOSE, 0, 0);
      return;
    case SaverMessage::StartTimingLoop:
      PostMessageA(hwnd_, kTimingLoopMessage, 0, 0);
      return;
    default:
      PostMessageA(hwnd_, kEngineMessageBase + UINT(message.message), WPARAM(message.wParam),
                   LPARAM(message.lParam));
      return;
  }
}

bool Win32SaverWindow::Peek(WindowMessage& message) {
  // The window went while the timing loop ran (its destruction came as a
  // sent message): the loop ends as on a close request.
  if (quit_) {
    message = WindowMessage{SaverMessage::Close, 0, 0};
    return true;
  }
  if (hwnd_ && (!IsWindow(hwnd_) || (parent_ && !IsWindow(parent_)))) {
    // Gone with another program's window (Wine tells a child of another
    // process nothing of it): the saver closes as though asked to.
    hwnd_ = nullptr;
    message = WindowMessage{SaverMessage::Close, 0, 0};
    return true;
  }
  MSG m;
  while (companion_ && PeekMessageA(&m, companion_, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) {
      PostQuitMessage(int(m.wParam));
      break;
    }
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  while (hwnd_ && PeekMessageA(&m, hwnd_, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) {
      // The framework's loop must see it: put it back, and end the timing
      // loop.
      PostQuitMessage(int(m.wParam));
      quit_ = true;
      message = WindowMessage{SaverMessage::Close, 0, 0};
      return true;
    }
    if (Translate(m.message, m.wParam, m.lParam, message)) return true;
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  return false;
}

Rect Win32SaverWindow::WindowRect() const {
  RECT r{};
  if (!hwnd_ || !GetClientRect(hwnd_, &r)) return Rect{};
  return Rect{0, 0, int32_t(r.right - r.left), int32_t(r.bottom - r.top)};
}

void Win32SaverWindow::Repaint(HDC dc, const RECT& area) {
  if (device_ && device_->IsOpen()) {
    // The device's primary surface is the screen: show it again.
    device_->ShowAgain();
    return;
  }
  presenter_.Repaint(dc, area);
}

void Win32SaverWindow::DrawPicture(const Image& picture, int32_t x, int32_t y) {
  presenter_.Present(picture, Rect{0, 0, picture.Width(), picture.Height()}, x, y);
  GdiFlush();
  if (DebugLogEnabled()) {
    std::fprintf(stderr, "picture %d x %d drawn at %d, %d\n", picture.Width(), picture.Height(), x,
                 y);
    std::fflush(stderr);
  }
}

void Win32SaverWindow::DrawSaverBitmap(const Rect& rect) {
  if (!hwnd_ || rect.Width() <= 0 || rect.Height() <= 0) return;
  HBITMAP bitmap = LoadBitmapA(instance_, MAKEINTRESOURCEA(kSaverBitmapId));
  if (!bitmap) return;
  BITMAP size{};
  GetObjectA(bitmap, sizeof size, &size);
  HDC dc = TakeDc();
  HDC memory = dc ? CreateCompatibleDC(dc) : nullptr;
  if (memory) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    const Rect to = PhysicalRect(rect, presenter_.Scale());
    StretchBlt(dc, presenter_.OriginX() + to.left, presenter_.OriginY() + to.top, to.Width(),
               to.Height(), memory, 0, 0, size.bmWidth, size.bmHeight, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
  }
  GiveDc(dc);
  DeleteObject(bitmap);
  GdiFlush();
}

uint32_t Win32SaverWindow::SetTimer(uint32_t id, uint32_t periodMs) {
  if (!hwnd_) return 0;
  return uint32_t(::SetTimer(hwnd_, id, periodMs, nullptr));
}

void Win32SaverWindow::KillTimer(uint32_t id) {
  if (hwnd_ && id) ::KillTimer(hwnd_, id);
}

void Win32SaverWindow::PaceIdlePass() {
  if (onIdlePass) onIdlePass();
  const IdlePassEnd end = scheduler_.PaceIdlePass();
  if (end == IdlePassEnd::WaitForMessage) WaitForMessage();
  if (end != IdlePassEnd::Blank) return;
  // A blank screen draws no frame until a message comes or mains power is
  // back.
  MSG m;
  while (hwnd_ && !PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE) && scheduler_.StaysBlank())
    WaitForMessage();
}

void Win32SaverWindow::WaitForMessage() {
  // A while at most: the window may go without a message to say so.
  constexpr DWORD kLookAgainMs = 200;
  MsgWaitForMultipleObjects(0, nullptr, FALSE, kLookAgainMs, QS_ALLINPUT);
}

void Win32SaverWindow::Quit(int32_t exitCode) {
  quit_ = true;
  GdiFlush();
  // The saver's own close request: the window goes now, and with it the
  // framework's message loop.
  if (hwnd_ && !destroying_) DestroyWindow(hwnd_);
  PostQuitMessage(exitCode);
}

#include "platform/win32/win32_window.h"

#include <mmsystem.h>
#include <windowsx.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/core/services.h"
#include "engine/imaging/image.h"
#include "platform/win32/ddraw_surfaces.h"
#include "platform/win32/gdi_palette.h"
#include "resources/saver_bitmap.h"

namespace {

// Engine messages other than the two with window messages of their own.
constexpr UINT kEngineMessageBase = WM_APP;

int64_t NowMicros() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return int64_t(now.QuadPart / frequency.QuadPart * 1000000 +
                 now.QuadPart % frequency.QuadPart * 1000000 / frequency.QuadPart);
}

// A bitmap information block for `picture`: its header, and for 8 bits the
// colour table given (or the picture's own).
struct DibInfo {
  BITMAPINFOHEADER header;
  RGBQUAD colours[256];
};

void FillDibInfo(const Image& picture, const uint8_t* table, DibInfo& info) {
  std::memset(&info, 0, sizeof info);
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biWidth = picture.Width();
  info.header.biHeight = picture.Height();  // rows bottom-up, as the picture keeps them
  info.header.biPlanes = 1;
  info.header.biBitCount = WORD(picture.BitCount());
  info.header.biCompression = BI_RGB;
  if (picture.BitCount() != 8) return;
  info.header.biClrUsed = 256;
  if (table) {
    std::memcpy(info.colours, table, sizeof info.colours);
  } else if (picture.pixels.Colours()) {
    const int32_t count = std::clamp(picture.pixels.ColourCount(), 0, 256);
    std::memcpy(info.colours, picture.pixels.Colours(), size_t(count) * 4);
  }
}

}  // namespace

Win32SaverWindow::Win32SaverWindow(HINSTANCE instance, std::vector<std::string> arguments)
    : instance_(instance), arguments_(std::move(arguments)) {}

Win32SaverWindow::~Win32SaverWindow() {
  if (shadowDc_) {
    SelectObject(shadowDc_, shadowOld_);
    DeleteDC(shadowDc_);
  }
  if (shadow_) DeleteObject(shadow_);
  if (palette_) {
    if (dc_ && hwnd_) ::SelectPalette(dc_, HPALETTE(GetStockObject(DEFAULT_PALETTE)), FALSE);
    DeleteObject(palette_);
  }
}

void Win32SaverWindow::Attach(HWND hwnd) {
  hwnd_ = hwnd;
  dc_ = hwnd && ownDc_ ? GetDC(hwnd) : nullptr;  // the class keeps it for the window
  parent_ = hwnd ? GetAncestor(hwnd, GA_PARENT) : nullptr;
  if (parent_ == GetDesktopWindow()) parent_ = nullptr;
  if (!hwnd) destroying_ = false;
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
      out = WindowMessage{SaverMessage::MouseMove, p.x, p.y};
      return true;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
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
  if (message > kEngineMessageBase &&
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

bool Win32SaverWindow::EnsureShadow() {
  if (shadowBits_) return true;
  if (!hwnd_) return false;
  const Rect area = WindowRect();
  if (area.Width() <= 0 || area.Height() <= 0) return false;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = area.Width();
  info.bmiHeader.biHeight = -area.Height();  // rows top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  shadowDc_ = CreateCompatibleDC(nullptr);
  shadow_ =
      shadowDc_ ? CreateDIBSection(shadowDc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
  if (!shadow_ || !bits) return false;
  shadowOld_ = SelectObject(shadowDc_, shadow_);
  shadowBits_ = static_cast<uint32_t*>(bits);
  shadowWidth_ = area.Width();
  shadowHeight_ = area.Height();
  return true;
}

void Win32SaverWindow::CopyToShadow(const Image& picture, const Rect& source, int32_t x,
                                    int32_t y) {
  if (!EnsureShadow()) return;
  GdiFlush();  // the DIB section's bits are written directly
  Image& from = const_cast<Image&>(picture);
  const bool eightBit = picture.BitCount() == 8;
  const uint8_t* table = palette_ ? paletteEntries_ : picture.pixels.Colours();
  const int32_t dx = originX_ + x - source.left, dy = originY_ + y - source.top;
  const int32_t c0 = std::max(source.left, -dx), c1 = std::min(source.right, shadowWidth_ - dx);
  const int32_t r0 = std::max(source.top, -dy), r1 = std::min(source.bottom, shadowHeight_ - dy);
  for (int32_t row = r0; row < r1; ++row) {
    uint32_t* out = shadowBits_ + size_t(row + dy) * size_t(shadowWidth_) + size_t(c0 + dx);
    const uint8_t* p = from.PixelAt(c0, row);
    for (int32_t c = c0; c < c1; ++c) {
      if (eightBit) {
        const uint8_t* e = table ? table + size_t(*p++) * 4 : nullptr;
        *out++ = e ? uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0] : 0;
      } else {
        *out++ = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        p += 3;
      }
    }
  }
}

void Win32SaverWindow::UsePalette(HDC dc) {
  if (!palette_ || !dc) return;
  ::SelectPalette(dc, palette_, FALSE);
  RealizePalette(dc);
}

void Win32SaverWindow::Present(const Image& picture, const Rect& source, int32_t x, int32_t y) {
  if (frozen_ || !hwnd_ || picture.Empty() || !picture.pixels.HasStorage()) return;
  const int32_t bits = picture.BitCount();
  if (bits != 8 && bits != 24) return;
  // The columns and rows that lie inside the picture; the window clips the
  // rest.
  const int32_t c0 = std::max(source.left, 0), c1 = std::min(source.right, picture.Width());
  const int32_t r0 = std::max(source.top, 0), r1 = std::min(source.bottom, picture.Height());
  if (c0 >= c1 || r0 >= r1) return;
  const Rect inside{c0, r0, c1, r1};
  const int32_t toX = x + (c0 - source.left), toY = y + (r0 - source.top);
  DibInfo info;
  FillDibInfo(picture, bits == 8 && palette_ ? paletteEntries_ : nullptr, info);
  HDC dc = TakeDc();
  if (!dc) return;
  UsePalette(dc);
  // Bottom-up rows: the source's lowest row is counted from the bottom.
  SetDIBitsToDevice(dc, originX_ + toX, originY_ + toY, DWORD(c1 - c0), DWORD(r1 - r0), c0,
                    picture.Height() - r1, 0, UINT(picture.Height()), picture.pixels.Data(),
                    reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS);
  GiveDc(dc);
  if (!preview_) CopyToShadow(picture, inside, toX, toY);
}

void Win32SaverWindow::SetPixel(int32_t x, int32_t y, uint32_t colour) {
  if (frozen_ || !hwnd_ || x < 0 || y < 0) return;
  HDC dc = TakeDc();
  if (!dc) return;
  ::SetPixel(dc, originX_ + x, originY_ + y, COLORREF(colour & 0xFFFFFF));
  GiveDc(dc);
  if (!preview_ && EnsureShadow()) {
    const int32_t sx = originX_ + x, sy = originY_ + y;
    if (sx >= shadowWidth_ || sy >= shadowHeight_) return;
    GdiFlush();
    shadowBits_[size_t(sy) * size_t(shadowWidth_) + size_t(sx)] =
        (colour & 0xFF) << 16 | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
  }
}

void Win32SaverWindow::RealisePalette(const uint8_t* entries) {
  if (!entries || !hwnd_) return;
  HDC dc = TakeDc();
  if (!dc) return;
  if (!palette_ || std::memcmp(entries, paletteEntries_, sizeof paletteEntries_) != 0) {
    HPALETTE made = CreateTablePalette(entries);
    if (made) {
      std::memcpy(paletteEntries_, entries, sizeof paletteEntries_);
      ::SelectPalette(dc, made, FALSE);
      if (palette_) DeleteObject(palette_);
      palette_ = made;
    }
  }
  UsePalette(dc);
  GiveDc(dc);
}

void Win32SaverWindow::Repaint(HDC dc, const RECT& area) {
  if (device_ && device_->IsOpen()) {
    // The device's primary surface is the screen: show it again.
    device_->ShowAgain();
    return;
  }
  if (shadowBits_) {
    UsePalette(dc);
    BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, shadowDc_,
           area.left, area.top, SRCCOPY);
  } else {
    FillRect(dc, &area, HBRUSH(GetStockObject(BLACK_BRUSH)));
  }
}

void Win32SaverWindow::DrawPicture(const Image& picture, int32_t x, int32_t y) {
  Present(picture, Rect{0, 0, picture.Width(), picture.Height()}, x, y);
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
    StretchBlt(dc, originX_ + rect.left, originY_ + rect.top, rect.Width(), rect.Height(), memory,
               0, 0, size.bmWidth, size.bmHeight, SRCCOPY);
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
  GdiFlush();
  ++idlePasses_;
  if (loseAt_ > 0 && idlePasses_ == loseAt_ && device_) device_->LoseSurfaces();
  if (holdAfter_ > 0 && idlePasses_ >= holdAfter_) {
    if (!holdAnnounced_) {
      // Messages still come (and each is followed by a frame); the picture
      // on the screen stays as it is.
      frozen_ = !preview_;
      if (device_ && frozen_) device_->Freeze();
      std::fprintf(stderr, "gambolix: holding frame %lld\n", static_cast<long long>(holdAfter_));
      std::fflush(stderr);
      holdAnnounced_ = true;
    }
    WaitForMessage();
    return;
  }
  if (preview_) {
    // Nothing moves in the preview: wait for the window's next message.
    WaitForMessage();
    return;
  }
  // The whole wait: a message arriving meanwhile waits for the next pass, as
  // a frame drawn early would run the show ahead of its pace.
  const int64_t wait = pacer_.WaitBeforeFrame(NowMicros());
  if (wait > 0) Sleep(DWORD((wait + 999) / 1000));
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

#include "platform/win32/win32_host.h"

#include <windows.h>
// The seam's own names, not the system's macros of the same spelling.
#undef WriteProfileString

#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "engine/imaging/omnipalette.h"
#include "platform/win32/gdi_palette.h"
#include "platform/win32/screen_layout.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_window.h"

namespace {

// Profile values are read into a buffer of this many characters.
// Room for the longest value the settings keep (the shuffle's round).
constexpr DWORD kProfileChars = 4096;

}  // namespace

void Win32Host::ShowMessageBox(BoxKind kind, const std::string& title, const std::string& text) {
  std::fprintf(stderr, "%s: %s", title.c_str(), text.c_str());
  if (text.empty() || text.back() != '\n') std::fputc('\n', stderr);
  std::fflush(stderr);
  // No owner window; top-most, so that a full-screen saver does not hide it.
  const UINT icon = kind == BoxKind::Error ? MB_ICONSTOP : MB_ICONINFORMATION;
  if (window) window->BeginModalBox();
  MessageBoxW(nullptr, Wide(text).c_str(), Wide(title).c_str(), MB_OK | icon | MB_TOPMOST);
  if (window) window->EndModalBox();
}

void Win32Host::ReportLine(const std::string& line) {
  std::fprintf(stderr, "gambolix: %s\n", line.c_str());
  std::fflush(stderr);
}

ScreenInfo Win32Host::Screen() {
  ScreenInfo info;
  HDC screen = GetDC(nullptr);
  info.palettised = screen && (GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE) != 0;
  // A palettised screen counts as 8 bits; otherwise bits times planes, so 32 x 1 gives 32, and 0
  // without a device context. This describes the real screen even when showArea supplies the size.
  info.bitsPerPixel =
      info.palettised
          ? 8
          : (screen ? GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES) : 0);
  if (screen) ReleaseDC(nullptr, screen);
  if (showArea) {
    info.width = showArea->width;
    info.height = showArea->height;
  } else {
    info.width = GetSystemMetrics(SM_CXSCREEN);
    info.height = GetSystemMetrics(SM_CYSCREEN);
  }
  return info;
}

int16_t Win32Host::KeyState(int scanCode) {
  // Only whether the key is down now: the "pressed since the last call" bit
  // also carries presses from before this process (a show a key ended just
  // before).
  const SHORT state = GetAsyncKeyState(int(MapVirtualKeyA(UINT(scanCode), MAPVK_VSC_TO_VK)));
  return int16_t(state & SHORT(0x8000));
}

CursorPos Win32Host::Cursor() {
  POINT p{};
  if (!GetCursorPos(&p)) return CursorPos{};
  return CursorPos{LogicalCoordinate(int32_t(p.x), scale), LogicalCoordinate(int32_t(p.y), scale)};
}

std::optional<std::string> Win32Host::ReadProfileString(const std::string& section,
                                                        const std::string& key) {
  if (soundOverride && section == "EnableSound" && key == "SoundsOn")
    return std::string(*soundOverride ? "Y" : "N");
  // Wide, so that a folder named in the settings keeps every letter.
  const std::wstring wideSection = Wide(section), wideKey = Wide(key);
  wchar_t value[kProfileChars] = {};
  GetProfileStringW(wideSection.c_str(), wideKey.c_str(), L"", value, kProfileChars);
  if (value[0] != L'\0') return Utf8(value);
  // Empty: stored empty, or not stored at all; the section's keys tell.
  std::vector<wchar_t> keys(32768);
  const DWORD n =
      GetProfileStringW(wideSection.c_str(), nullptr, L"", keys.data(), DWORD(keys.size()));
  for (DWORD at = 0; at < n && keys[at] != L'\0';) {
    const wchar_t* name = keys.data() + at;
    if (lstrcmpiW(name, wideKey.c_str()) == 0) return std::string();
    at += DWORD(lstrlenW(name)) + 1;
  }
  return std::nullopt;
}

bool Win32Host::WriteProfileString(const std::string& section, const std::string& key,
                                   const std::string& value) {
  return WriteProfileStringW(Wide(section).c_str(), Wide(key).c_str(), Wide(value).c_str()) !=
         FALSE;
}

int64_t Win32Host::TimeSeconds() { return int64_t(std::time(nullptr)); }

std::optional<uint64_t> Win32Host::FreeSpace(const std::string& directory) {
  ULARGE_INTEGER available{};
  const std::wstring folder = WidePath(directory);
  if (!GetDiskFreeSpaceExW(directory.empty() ? nullptr : folder.c_str(), &available, nullptr,
                           nullptr))
    return std::nullopt;
  return uint64_t(available.QuadPart);
}

bool Win32Host::CopyDesktop(int32_t width, int32_t height, uint8_t* pixels, int32_t rowBytes) {
  if (width <= 0 || height <= 0 || !pixels) return false;
  HDC screen = GetDC(nullptr);
  if (!screen) return false;
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // rows top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP dib =
      memory ? CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
  bool copied = false;
  if (dib && bits) {
    HGDIOBJ old = SelectObject(memory, dib);
    // On a 256-colour screen the copy is made through the Omnipalette.
    HPALETTE palette = nullptr;
    HPALETTE oldPalette = nullptr;
    if (GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE) {
      palette = CreateTablePalette(OmnipaletteTable());
      if (palette) {
        oldPalette = SelectPalette(screen, palette, FALSE);
        RealizePalette(screen);
      }
    }
    // Each logical pixel takes one of the physical block it covers.
    if (scale > 1) {
      SetStretchBltMode(memory, COLORONCOLOR);
      copied = StretchBlt(memory, 0, 0, width, height, screen, originX, originY, width * scale,
                          height * scale, SRCCOPY) != FALSE;
    } else {
      copied = BitBlt(memory, 0, 0, width, height, screen, originX, originY, SRCCOPY) != FALSE;
    }
    GdiFlush();
    if (palette) {
      SelectPalette(screen, oldPalette, FALSE);
      DeleteObject(palette);
    }
    const int32_t dibRowBytes = (width * 3 + 3) & ~3;
    for (int32_t y = 0; copied && y < height; ++y)
      std::memcpy(pixels + size_t(y) * size_t(rowBytes),
                  static_cast<const uint8_t*>(bits) + size_t(y) * size_t(dibRowBytes),
                  size_t(width) * 3);
    SelectObject(memory, old);
  }
  if (dib) DeleteObject(dib);
  if (memory) DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return copied;
}

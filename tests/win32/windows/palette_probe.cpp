// What a 256-colour display does with a palette realised in front, through
// the calls the saver's presenter makes: a window in front, a logical
// palette of the system's twenty colours and 236 of its own (each
// PC_NOCOLLAPSE), selected and realised in its device context, then an
// 8-bit picture of those 236 entries drawn by index (DIB_PAL_COLORS) and
// each pixel read back.
//
// Usage: palette_probe
// Prints "realised N" (RealizePalette's count), "held N" (how many of the
// 236 colours the system palette then holds) and "drawn N" (how many pixels
// read back as their entry's colour).
#include <windows.h>

#include <cstdio>
#include <vector>

namespace {

constexpr int kStatic = 10;  // the system's colours at each end
constexpr int kOwn = 256 - 2 * kStatic;

LRESULT CALLBACK ProbeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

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

// Entry i (from kStatic) of the probe's own colours, none of them a
// system colour.
PALETTEENTRY Own(int i) {
  return PALETTEENTRY{BYTE(i), BYTE(255 - i), BYTE(40 + (i * 7) % 180), PC_NOCOLLAPSE};
}

}  // namespace

int main() {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSA wc{};
  wc.lpfnWndProc = ProbeProc;
  wc.hInstance = instance;
  wc.lpszClassName = "GambolixPaletteProbe";
  RegisterClassA(&wc);
  HWND window = CreateWindowExA(WS_EX_TOPMOST, wc.lpszClassName, "Probe", WS_POPUP | WS_VISIBLE, 0,
                                0, kOwn, 8, nullptr, nullptr, instance, nullptr);
  if (!window) return 1;
  SetForegroundWindow(window);
  Pump(500);
  HDC dc = GetDC(window);
  if (!(GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE)) {
    std::printf("no palette display\n");
    return 1;
  }

  std::vector<BYTE> block(sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY));
  auto* logical = reinterpret_cast<LOGPALETTE*>(block.data());
  logical->palVersion = 0x300;
  logical->palNumEntries = 256;
  GetSystemPaletteEntries(dc, 0, 256, logical->palPalEntry);
  for (int i = kStatic; i < kStatic + kOwn; ++i) logical->palPalEntry[i] = Own(i);
  HPALETTE palette = CreatePalette(logical);
  SelectPalette(dc, palette, FALSE);
  std::printf("realised %u\n", RealizePalette(dc));

  PALETTEENTRY system[256] = {};
  GetSystemPaletteEntries(dc, 0, 256, system);
  int held = 0;
  for (int i = kStatic; i < kStatic + kOwn; ++i) {
    const PALETTEENTRY want = Own(i);
    for (const PALETTEENTRY& e : system)
      if (e.peRed == want.peRed && e.peGreen == want.peGreen && e.peBlue == want.peBlue) {
        ++held;
        break;
      }
  }
  std::printf("held %d\n", held);

  struct {
    BITMAPINFOHEADER header;
    WORD indices[256];
  } info{};
  info.header.biSize = sizeof info.header;
  info.header.biWidth = kOwn;
  info.header.biHeight = 1;
  info.header.biPlanes = 1;
  info.header.biBitCount = 8;
  info.header.biCompression = BI_RGB;
  info.header.biClrUsed = 256;
  for (WORD i = 0; i < 256; ++i) info.indices[i] = i;
  std::vector<BYTE> row((kOwn + 3) & ~3);
  for (int x = 0; x < kOwn; ++x) row[size_t(x)] = BYTE(kStatic + x);
  SetDIBitsToDevice(dc, 0, 0, kOwn, 1, 0, 0, 0, 1, row.data(),
                    reinterpret_cast<const BITMAPINFO*>(&info), DIB_PAL_COLORS);
  GdiFlush();
  int drawn = 0;
  for (int x = 0; x < kOwn; ++x) {
    const PALETTEENTRY want = Own(kStatic + x);
    if (GetPixel(dc, x, 0) == RGB(want.peRed, want.peGreen, want.peBlue)) ++drawn;
  }
  std::printf("drawn %d\n", drawn);
  // The same entries as single pixels named by palette index, a row below.
  int set = 0;
  for (int x = 0; x < kOwn; ++x) {
    const PALETTEENTRY want = Own(kStatic + x);
    SetPixelV(dc, x, 1, PALETTEINDEX(kStatic + x));
    if (GetPixel(dc, x, 1) == RGB(want.peRed, want.peGreen, want.peBlue)) ++set;
  }
  std::printf("set %d\n", set);
  std::fflush(stdout);
  ReleaseDC(window, dc);
  DestroyWindow(window);
  DeleteObject(palette);
  return 0;
}

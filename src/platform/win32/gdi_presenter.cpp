#include "platform/win32/gdi_presenter.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/imaging/image.h"
#include "platform/win32/gdi_palette.h"
#include "platform/win32/screen_layout.h"
#include "platform/win32/win32_window.h"

namespace {

// A bitmap information block for `picture`: its header, and for 8 bits the
// colour table given (or the picture's own).
struct DibInfo {
  BITMAPINFOHEADER header;
  RGBQUAD colours[256];
};

// A picture on the realised palette names its entries by index
// (DIB_PAL_COLORS): entry i of the picture is entry i of the palette, with
// no matching of colours that the screen's palette may not hold as given.
void UsePaletteIndices(DibInfo& info) {
  WORD* indices = reinterpret_cast<WORD*>(info.colours);
  for (WORD i = 0; i < 256; ++i) indices[i] = i;
}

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

GdiPresenter::~GdiPresenter() {
  if (shadowDc_) {
    SelectObject(shadowDc_, shadowOld_);
    DeleteDC(shadowDc_);
  }
  if (shadow_) DeleteObject(shadow_);
  if (palette_) {
    if (HDC kept = window_.KeptDc())
      ::SelectPalette(kept, HPALETTE(GetStockObject(DEFAULT_PALETTE)), FALSE);
    DeleteObject(palette_);
  }
}

bool GdiPresenter::EnsureShadow() {
  if (shadowBits_) return true;
  if (!window_.Handle()) return false;
  const Rect area = window_.WindowRect();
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

void GdiPresenter::CopyToShadow(const Image& picture, const Rect& source, int32_t x, int32_t y) {
  if (!EnsureShadow()) return;
  GdiFlush();  // the DIB section's bits are written directly
  Image& from = const_cast<Image&>(picture);
  const bool eightBit = picture.BitCount() == 8;
  const uint8_t* table = palette_ ? paletteEntries_ : picture.pixels.Colours();
  const int32_t n = scale_;
  // Physical columns and rows of the shadow: the source's logical pixels
  // each take n of them, from (x0, y0).
  const int32_t x0 = originX_ + x * n, y0 = originY_ + y * n;
  const int32_t width = source.Width();
  const int32_t c0 = std::max(0, -x0), c1 = std::min(width * n, shadowWidth_ - x0);
  if (c0 >= c1) return;
  std::vector<uint32_t> line(static_cast<size_t>(width));
  std::vector<uint32_t> wide(static_cast<size_t>(width) * static_cast<size_t>(n));
  for (int32_t row = source.top; row < source.bottom; ++row) {
    const int32_t top = y0 + (row - source.top) * n;
    if (top + n <= 0 || top >= shadowHeight_) continue;
    const uint8_t* p = from.PixelAt(source.left, row);
    for (int32_t c = 0; c < width; ++c) {
      if (eightBit) {
        const uint8_t* e = table ? table + size_t(*p++) * 4 : nullptr;
        line[size_t(c)] = e ? uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0] : 0;
      } else {
        line[size_t(c)] = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        p += 3;
      }
    }
    const uint32_t* physical = line.data();
    if (n > 1) {
      EnlargeRow(line.data(), width, n, wide.data());
      physical = wide.data();
    }
    for (int32_t k = std::max(0, -top); k < n && top + k < shadowHeight_; ++k)
      std::memcpy(shadowBits_ + size_t(top + k) * size_t(shadowWidth_) + size_t(x0 + c0),
                  physical + c0, size_t(c1 - c0) * 4);
  }
}

void GdiPresenter::UsePalette(HDC dc) {
  if (!palette_ || !dc) return;
  // The palette is made with the window, before the window is in front: so
  // realised, it holds only the colours already on the screen (the system's
  // twenty), and realising it again changes nothing until it is unrealised.
  // Once the window is in front it is realised afresh, and what was drawn
  // with the matched colours is painted again.
  HWND hwnd = window_.Handle();
  const bool inFront = hwnd && GetForegroundWindow() == GetAncestor(hwnd, GA_ROOT);
  const bool again = inFront && !realisedInFront_;
  if (again) {
    UnrealizeObject(palette_);
    realisedInFront_ = true;
  }
  ::SelectPalette(dc, palette_, FALSE);
  RealizePalette(dc);
  if (again) InvalidateRect(hwnd, nullptr, FALSE);
}

bool GdiPresenter::RealiseAgain() {
  if (!palette_ || !window_.Handle()) return false;
  // Mapped afresh onto the screen's palette as it is now, in front or not.
  UnrealizeObject(palette_);
  realisedInFront_ = false;
  HDC dc = window_.TakeDc();
  if (!dc) return false;
  UsePalette(dc);
  window_.GiveDc(dc);
  InvalidateRect(window_.Handle(), nullptr, FALSE);
  return true;
}

void GdiPresenter::Present(const Image& picture, const Rect& source, int32_t x, int32_t y) {
  if (frozen_ || blanked_ || !window_.Handle() || picture.Empty() || !picture.pixels.HasStorage())
    return;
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
  const bool indexed = bits == 8 && palette_;
  if (indexed) UsePaletteIndices(info);
  const UINT usage = indexed ? DIB_PAL_COLORS : DIB_RGB_COLORS;
  HDC dc = window_.TakeDc();
  if (!dc) return;
  UsePalette(dc);
  if (scale_ == 1) {
    // Bottom-up rows: the source's lowest row is counted from the bottom.
    SetDIBitsToDevice(dc, originX_ + toX, originY_ + toY, DWORD(c1 - c0), DWORD(r1 - r0), c0,
                      picture.Height() - r1, 0, UINT(picture.Height()), picture.pixels.Data(),
                      reinterpret_cast<const BITMAPINFO*>(&info), usage);
  } else {
    // Only the update rectangle is enlarged; COLORONCOLOR takes one source
    // pixel for each destination pixel, never a blend, and a whole factor
    // gives each exactly n x n of them.
    const Rect to = PhysicalRect(Rect{toX, toY, toX + (c1 - c0), toY + (r1 - r0)}, scale_);
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, originX_ + to.left, originY_ + to.top, to.Width(), to.Height(), c0,
                  picture.Height() - r1, c1 - c0, r1 - r0, picture.pixels.Data(),
                  reinterpret_cast<const BITMAPINFO*>(&info), usage, SRCCOPY);
  }
  window_.GiveDc(dc);
  if (!window_.Preview()) CopyToShadow(picture, inside, toX, toY);
}

void GdiPresenter::SetPixel(int32_t x, int32_t y, uint32_t colour) {
  if (frozen_ || blanked_ || !window_.Handle() || x < 0 || y < 0) return;
  HDC dc = window_.TakeDc();
  if (!dc) return;
  const int32_t n = scale_;
  const int32_t px = originX_ + x * n, py = originY_ + y * n;
  for (int32_t dy = 0; dy < n; ++dy)
    for (int32_t dx = 0; dx < n; ++dx)
      ::SetPixel(dc, px + dx, py + dy, COLORREF(colour & 0xFFFFFF));
  window_.GiveDc(dc);
  if (!window_.Preview() && EnsureShadow()) {
    GdiFlush();
    const uint32_t pixel = (colour & 0xFF) << 16 | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
    for (int32_t sy = std::max(py, 0); sy < std::min(py + n, shadowHeight_); ++sy)
      for (int32_t sx = std::max(px, 0); sx < std::min(px + n, shadowWidth_); ++sx)
        shadowBits_[size_t(sy) * size_t(shadowWidth_) + size_t(sx)] = pixel;
  }
}

void GdiPresenter::RealisePalette(const uint8_t* entries) {
  if (!entries || !window_.Handle()) return;
  HDC dc = window_.TakeDc();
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
  window_.GiveDc(dc);
}

void GdiPresenter::SetBlank(bool on) {
  if (on == blanked_) return;
  blanked_ = on;
  if (!on) {
    replaced_ = true;
    return;
  }
  // The copy turns black too, so that a repaint shows the blank screen.
  if (EnsureShadow()) {
    GdiFlush();
    std::fill(shadowBits_, shadowBits_ + size_t(shadowWidth_) * size_t(shadowHeight_), 0u);
  }
  RECT area{};
  if (!window_.Handle() || !GetClientRect(window_.Handle(), &area)) return;
  HDC dc = window_.TakeDc();
  if (!dc) return;
  FillRect(dc, &area, HBRUSH(GetStockObject(BLACK_BRUSH)));
  window_.GiveDc(dc);
  GdiFlush();
}

void GdiPresenter::Repaint(HDC dc, const RECT& area) {
  if (shadowBits_) {
    UsePalette(dc);
    BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, shadowDc_,
           area.left, area.top, SRCCOPY);
  } else {
    FillRect(dc, &area, HBRUSH(GetStockObject(BLACK_BRUSH)));
  }
}

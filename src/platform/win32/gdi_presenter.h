#pragma once
// The screen the memory back-end presents on, in the Win32 saver window.
// Pictures reach the window's device context with SetDIBitsToDevice, single
// pixels with SetPixel (at a show scale N > 1: StretchDIBits to N times the
// size without blending, and N x N pixels, so each logical pixel is an
// N x N block), through the logical palette realised from the
// Omnipalette on a 256-colour display. A copy of everything presented is kept
// (a DIB section), so that a repaint shows the whole last frame, not only
// what the next frame's update rectangles cover.
#include <windows.h>

#include <cstdint>
#include <utility>

#include "engine/platform/screen_presenter.h"

class Win32SaverWindow;

class GdiPresenter : public ScreenPresenter {
 public:
  // The screen of `window`, which outlives it; it draws through the window's
  // device contexts.
  explicit GdiPresenter(Win32SaverWindow& window) : window_(window) {}
  ~GdiPresenter() override;
  GdiPresenter(const GdiPresenter&) = delete;
  GdiPresenter& operator=(const GdiPresenter&) = delete;

  // ScreenPresenter.
  void Present(const Image& picture, const Rect& source, int32_t x, int32_t y) override;
  void SetPixel(int32_t x, int32_t y, uint32_t colour) override;
  void RealisePalette(const uint8_t* entries) override;

  // Paints `area` of the window again from the copy of the last frame, or
  // black before the first.
  void Repaint(HDC dc, const RECT& area);
  // The screen's palette changed under the window (another window realised
  // its own, WM_PALETTECHANGED) or the window came to the front
  // (WM_QUERYNEWPALETTE): the palette is realised afresh and the window
  // repainted. False without a palette.
  [[nodiscard]] bool RealiseAgain();

  // The show's screen begins at this point of the window (the primary
  // monitor's place in the virtual screen the window covers).
  void SetScreenOrigin(int32_t x, int32_t y) { originX_ = x, originY_ = y; }
  int32_t OriginX() const { return originX_; }
  int32_t OriginY() const { return originY_; }
  // The show scale: the engine's pixels are shown `factor` times enlarged
  // (from 1, today's show).
  void SetScale(int32_t factor) { scale_ = factor > 1 ? factor : 1; }
  int32_t Scale() const { return scale_; }
  // From now on the screen holds its picture: Present and SetPixel draw
  // nothing.
  void Freeze() { frozen_ = true; }
  // A blank screen is black and takes no drawing; given back, it counts as
  // a new screen (ScreenReplaced), which the show presents whole.
  void SetBlank(bool on);
  [[nodiscard]] bool ScreenReplaced() override { return std::exchange(replaced_, false); }

 private:
  // The copy of the screen, made at the window's (physical) size on first
  // use.
  [[nodiscard]] bool EnsureShadow();
  void CopyToShadow(const Image& picture, const Rect& source, int32_t x, int32_t y);
  void UsePalette(HDC dc);

  Win32SaverWindow& window_;
  int32_t originX_ = 0;
  int32_t originY_ = 0;
  int32_t scale_ = 1;
  bool frozen_ = false;
  bool blanked_ = false;
  bool replaced_ = false;  // given back after a blank, not yet told

  HDC shadowDc_ = nullptr;
  HBITMAP shadow_ = nullptr;
  HGDIOBJ shadowOld_ = nullptr;
  uint32_t* shadowBits_ = nullptr;  // top-down, 0x00RRGGBB
  int32_t shadowWidth_ = 0;
  int32_t shadowHeight_ = 0;

  HPALETTE palette_ = nullptr;
  uint8_t paletteEntries_[1024] = {};
  // The palette has been realised while the window was in front, where it
  // takes the screen's free entries (behind, only colours already on the
  // screen are matched).
  bool realisedInFront_ = false;
};

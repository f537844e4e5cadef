#pragma once
// The saver window on Win32 and the screen the memory back-end presents on.
// Pictures reach the window's device context with SetDIBitsToDevice, single
// pixels with SetPixel, through the logical palette realised from the
// Omnipalette on a 256-colour display. A copy of everything presented is kept
// (a DIB section), so that a repaint shows the whole last frame, not only
// what the next frame's update rectangles cover. Posted engine messages
// become window messages (WM_CLOSE, WM_USER + 1, ...); the window's own
// messages become the saver's on their way to the saver procedure.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/platform/saver_window.h"
#include "engine/platform/screen_presenter.h"
#include "engine/shell/frame_pacer.h"

class DirectDrawSurfaces;
struct SaverSession;

// The timing message the saver posts itself once it has started.
inline constexpr UINT kTimingLoopMessage = WM_USER + 1;

class Win32SaverWindow : public SaverWindow, public ScreenPresenter {
 public:
  Win32SaverWindow(HINSTANCE instance, std::vector<std::string> arguments);
  ~Win32SaverWindow() override;
  Win32SaverWindow(const Win32SaverWindow&) = delete;
  Win32SaverWindow& operator=(const Win32SaverWindow&) = delete;

  // The window's handle, from its creation on; null before.
  HWND Handle() const { return hwnd_; }
  HINSTANCE Instance() const { return instance_; }
  // Called by the window procedure as the window is made and as it goes.
  void Attach(HWND hwnd);
  void NoteDestroying() { destroying_ = true; }
  [[nodiscard]] bool Destroying() const { return destroying_; }

  // The saver's message for a window message; false for a message the
  // saver does not know (or a notice it must not see).
  [[nodiscard]] bool Translate(UINT message, WPARAM wParam, LPARAM lParam,
                               WindowMessage& out) const;
  // Paints `area` of the window again from the copy of the last frame (or
  // asks the device to show its screen again).
  void Repaint(HDC dc, const RECT& area);

  // SaverWindow.
  void Post(const WindowMessage& message) override;
  [[nodiscard]] bool Peek(WindowMessage& message) override;
  const std::vector<std::string>& Arguments() const override { return arguments_; }
  Rect WindowRect() const override;
  void DrawPicture(const Image& picture, int32_t x, int32_t y) override;
  void DrawSaverBitmap(const Rect& rect) override;
  uint32_t SetTimer(uint32_t id, uint32_t periodMs) override;
  void KillTimer(uint32_t id) override;
  void PaceIdlePass() override;
  void Quit(int32_t exitCode) override;

  // ScreenPresenter.
  void Present(const Image& picture, const Rect& source, int32_t x, int32_t y) override;
  void SetPixel(int32_t x, int32_t y, uint32_t colour) override;
  void RealisePalette(const uint8_t* entries) override;

  // The show's screen begins at this point of the window (the primary
  // monitor's place in the virtual screen the window covers).
  void SetScreenOrigin(int32_t x, int32_t y) { originX_ = x, originY_ = y; }
  // Full screen the window keeps one device context for its whole life
  // (CS_OWNDC); a child window takes one for every drawing.
  void SetOwnDc(bool own) { ownDc_ = own; }
  void SetPreview(bool preview) { preview_ = preview; }
  [[nodiscard]] bool Preview() const { return preview_; }
  // A show in another program's window: its movements and activation are
  // that program's (keys and buttons still reach the show).
  void SetChildShow(bool child) { childShow_ = child; }
  [[nodiscard]] bool ChildShow() const { return childShow_; }
  // The device back-end, when the show may draw through it.
  void SetDevice(DirectDrawSurfaces* device) { device_ = device; }
  // Test hooks: the show holds its picture after `frames` frames, printing
  // "gambolix: holding frame N" on standard error; the device's surfaces are
  // lost before frame `frame`.
  void HoldAfterFrames(int64_t frames) { holdAfter_ = frames; }
  void LoseSurfacesAtFrame(int64_t frame) { loseAt_ = frame; }

  [[nodiscard]] bool QuitRequested() const { return quit_; }

  // A modal message box is up: its own loop dispatches the window's
  // messages, and the saver must not close (nor tear down the show it is
  // still loading) for the activation the box takes; a close request waits
  // until the box has gone.
  void BeginModalBox() { ++modalBoxes_; }
  void EndModalBox();

  // The run the window's messages go to; set before the window is made.
  SaverSession* session = nullptr;

 private:
  // The copy of the screen, made at the window's size on first use.
  [[nodiscard]] bool EnsureShadow();
  void CopyToShadow(const Image& picture, const Rect& source, int32_t x, int32_t y);
  void UsePalette(HDC dc);

  HINSTANCE instance_;
  std::vector<std::string> arguments_;
  HWND hwnd_ = nullptr;
  HWND parent_ = nullptr;  // another program's window the saver is a child of
  // Waits for the next message of the window, or a moment.
  void WaitForMessage();
  // The device context to draw with, and its return.
  HDC TakeDc();
  void GiveDc(HDC dc);

  bool ownDc_ = false;
  HDC dc_ = nullptr;  // the window's own device context (CS_OWNDC)
  bool destroying_ = false;
  int32_t originX_ = 0;
  int32_t originY_ = 0;

  HDC shadowDc_ = nullptr;
  HBITMAP shadow_ = nullptr;
  HGDIOBJ shadowOld_ = nullptr;
  uint32_t* shadowBits_ = nullptr;  // top-down, 0x00RRGGBB
  int32_t shadowWidth_ = 0;
  int32_t shadowHeight_ = 0;

  HPALETTE palette_ = nullptr;
  uint8_t paletteEntries_[1024] = {};

  DirectDrawSurfaces* device_ = nullptr;
  FramePacer pacer_;
  bool preview_ = false;
  bool childShow_ = false;
  int64_t idlePasses_ = 0;
  int64_t holdAfter_ = 0;
  int64_t loseAt_ = 0;
  bool frozen_ = false;
  bool holdAnnounced_ = false;
  bool quit_ = false;
  int modalBoxes_ = 0;
  mutable bool closeDeferred_ = false;
};

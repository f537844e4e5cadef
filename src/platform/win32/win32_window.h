#pragma once
// The saver window on Win32. Posted engine messages become window messages
// (WM_CLOSE, WM_USER + 1, ...); the window's own messages become the saver's
// on their way to the saver procedure. The window is made of three parts:
// itself (the HWND, its device contexts, its messages, the modal boxes, the
// quit), its presenter (GdiPresenter: the screen the memory back-end presents
// on) and its frame scheduler (Win32FrameScheduler: the pacing of idle
// passes, the hold, the lost-surfaces test hook).
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/platform/saver_window.h"
#include "platform/win32/gdi_presenter.h"
#include "platform/win32/win32_frame_scheduler.h"

class DirectDrawSurfaces;
struct SaverSession;

// The timing message the saver posts itself once it has started.
inline constexpr UINT kTimingLoopMessage = WM_USER + 1;

class Win32SaverWindow : public SaverWindow {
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
  // Paints `area` of the window again from the presenter's copy of the last
  // frame (or asks the device to show its screen again).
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

  // Called at the start of every idle pass (a session that moves on checks
  // its clock here); empty: nothing.
  std::function<void()> onIdlePass;

  // The screen the memory back-end presents on.
  GdiPresenter& Presenter() { return presenter_; }
  // When frames are drawn: the pace, the hold, the test hook, the idle passes.
  Win32FrameScheduler& Scheduler() { return scheduler_; }

  // The device context to draw with, and its return: the window's own one
  // (CS_OWNDC), or one taken for this drawing; null without a window.
  HDC TakeDc();
  void GiveDc(HDC dc);
  // The window's own device context while the window is there; null for a
  // window that takes one for every drawing.
  HDC KeptDc() const { return dc_ && hwnd_ ? dc_ : nullptr; }

  // Full screen the window keeps one device context for its whole life
  // (CS_OWNDC); a child window takes one for every drawing.
  void SetOwnDc(bool own) { ownDc_ = own; }
  // The preview draws once and then only waits for its window's messages.
  void SetPreview(bool preview);
  [[nodiscard]] bool Preview() const { return preview_; }
  // A show in another program's window: its movements and activation are
  // that program's (keys and buttons still reach the show).
  void SetChildShow(bool child) { childShow_ = child; }
  [[nodiscard]] bool ChildShow() const { return childShow_; }
  // The device back-end, when the show may draw through it (the scheduler
  // is told too).
  void SetDevice(DirectDrawSurfaces* device);
  // The show scale: the presenter enlarges by it, mouse positions are
  // divided by it.
  void SetScale(int32_t factor) { presenter_.SetScale(factor); }
  // Another window of the framework's without a show of its own (the black
  // cover over monitors that do not play): its messages are dispatched
  // whenever this window's are taken, since no other loop runs meanwhile.
  void DispatchAlso(HWND other) { companion_ = other; }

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
  HINSTANCE instance_;
  std::vector<std::string> arguments_;
  HWND hwnd_ = nullptr;
  HWND parent_ = nullptr;  // another program's window the saver is a child of
  HWND companion_ = nullptr;
  // Waits for the next message of the window, or a moment.
  void WaitForMessage();

  bool ownDc_ = false;
  HDC dc_ = nullptr;  // the window's own device context (CS_OWNDC)
  bool destroying_ = false;
  // When the window was made (and shown): a key counts only when it goes
  // down from then on.
  DWORD shownAt_ = 0;

  DirectDrawSurfaces* device_ = nullptr;
  bool preview_ = false;
  bool childShow_ = false;
  bool quit_ = false;
  int modalBoxes_ = 0;
  mutable bool closeDeferred_ = false;

  // Last, so that they go first: the presenter lets go of its palette on the
  // window's device context.
  GdiPresenter presenter_{*this};
  Win32FrameScheduler scheduler_{presenter_};
};

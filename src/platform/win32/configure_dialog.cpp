#include "platform/win32/configure_dialog.h"

// windows.h (through configure_dialog.h) first: these build on it.
#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <cwchar>
#include <string>

#include "engine/platform/host.h"
#include "engine/shell/settings.h"
#include "platform/win32/wide_text.h"
#include "resources/configure_dialog_template.h"
#include "resources/saver_bitmap.h"

namespace {

// Drawing the picture waits for this message, posted while the dialog
// paints: by the time it comes, the dialog and its frame have painted
// themselves and would not paint over it.
constexpr UINT kDrawPictureMessage = WM_APP + 1;

// The dialog of a settings window (/c:HWND) watches it: when it has gone
// (the Display settings closed under it) the dialog closes, storing nothing.
constexpr UINT_PTR kOwnerWatch = 1;
constexpr UINT kOwnerWatchMs = 250;
HWND theOwner = nullptr;  // one dialog a process

// Bitmap 102, stretched with a plain copy over the whole frame control.
void DrawPicture(HWND dialog) {
  HWND frame = GetDlgItem(dialog, kIdPictureFrame);
  if (!frame) return;
  RECT r{};
  GetWindowRect(frame, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  HINSTANCE instance = HINSTANCE(GetWindowLongPtrA(dialog, GWLP_HINSTANCE));
  HBITMAP bitmap = LoadBitmapA(instance, MAKEINTRESOURCEA(kSaverBitmapId));
  HDC dc = GetDC(frame);
  if (bitmap && dc) {
    BITMAP size{};
    GetObjectA(bitmap, sizeof size, &size);
    HDC memory = CreateCompatibleDC(dc);
    if (memory) {
      HGDIOBJ old = SelectObject(memory, bitmap);
      StretchBlt(dc, 0, 0, w, h, memory, 0, 0, size.bmWidth, size.bmHeight, SRCCOPY);
      SelectObject(memory, old);
      DeleteDC(memory);
    }
  }
  if (dc) ReleaseDC(frame, dc);
  if (bitmap) DeleteObject(bitmap);
}

// The text of control `id`, in UTF-8 (rules and the movie name folders).
std::string ItemText(HWND dialog, int id) {
  HWND item = GetDlgItem(dialog, id);
  if (!item) return std::string();
  std::wstring text(size_t(GetWindowTextLengthW(item)) + 1, L'\0');
  const int n = GetWindowTextW(item, text.data(), int(text.size()));
  text.resize(n > 0 ? size_t(n) : 0);
  return Utf8(text);
}

void SetItemText(HWND dialog, int id, const std::string& text) {
  SetDlgItemTextW(dialog, id, Wide(text).c_str());
}

// The session band as stored: the minutes, and the rules a line each.
void ShowSession(HWND dialog, Host& host) {
  const SessionSettings session = ReadSessionSettings(host);
  SetItemText(dialog, kIdCycleMinutes, std::to_string(session.cycleMinutes));
  SetItemText(dialog, kIdQuietMinutes, std::to_string(session.quietAfterMinutes));
  std::string rules;
  for (const std::string& line : session.schedule) rules += line + "\r\n";
  SetItemText(dialog, kIdSchedule, rules);
}

// The system's file chooser for a movie; the chosen path goes into the path
// box (stored under OK).
void ChooseMovie(HWND dialog) {
  std::wstring file(32768, L'\0');
  const std::wstring current = Wide(ItemText(dialog, kIdMoviePath));
  if (current.size() < file.size()) std::copy(current.begin(), current.end(), file.begin());
  OPENFILENAMEW open{};
  open.lStructSize = sizeof open;
  open.hwndOwner = dialog;
  open.lpstrFilter = L"Gambolix movies (*.apj)\0*.apj\0All files\0*.*\0";
  open.lpstrFile = file.data();
  open.nMaxFile = DWORD(file.size());
  open.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_EXPLORER;
  if (!GetOpenFileNameW(&open)) return;
  file.resize(std::wcslen(file.c_str()));
  SetDlgItemTextW(dialog, kIdMoviePath, file.c_str());
}

}  // namespace

INT_PTR CALLBACK ScreenSaverConfigureDialog(HWND dialog, UINT message, WPARAM wParam,
                                            LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      SetWindowLongPtrA(dialog, DWLP_USER, LONG_PTR(lParam));
      Host* host = reinterpret_cast<Host*>(lParam);
      CheckDlgButton(dialog, kIdSoundBox,
                     host && ReadSoundSetting(*host) ? BST_CHECKED : BST_UNCHECKED);
      if (host) ShowSession(dialog, *host);
      if (host) SetItemText(dialog, kIdMoviePath, ReadMovieSetting(*host));
      theOwner = GetWindow(dialog, GW_OWNER);
      if (theOwner) SetTimer(dialog, kOwnerWatch, kOwnerWatchMs, nullptr);
      return TRUE;
    }
    case WM_TIMER:
      if (wParam != kOwnerWatch) return FALSE;
      if (!IsWindow(theOwner)) {
        KillTimer(dialog, kOwnerWatch);
        EndDialog(dialog, kIdCancel);
      }
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == kIdOk) {
        // When the setting cannot be stored the user is told and the dialog
        // stays, as the desktop's dialog does.
        Host* host = reinterpret_cast<Host*>(GetWindowLongPtrA(dialog, DWLP_USER));
        // What is typed is checked before anything is stored.
        SessionSettings session;
        const Status typed =
            ParseSessionFields(ItemText(dialog, kIdCycleMinutes), ItemText(dialog, kIdQuietMinutes),
                               ItemText(dialog, kIdSchedule), session);
        if (host && !typed.Ok()) {
          host->ShowMessageBox(BoxKind::Error, "Error", typed.Message());
          return TRUE;
        }
        if (host &&
            (!WriteSoundSetting(*host, IsDlgButtonChecked(dialog, kIdSoundBox) == BST_CHECKED) ||
             !WriteSessionSettings(*host, session) ||
             !WriteMovieSetting(*host, ItemText(dialog, kIdMoviePath)))) {
          host->ShowMessageBox(BoxKind::Error, "Error",
                               "The settings could not be saved. What was not saved is "
                               "unchanged.");
          return TRUE;
        }
        EndDialog(dialog, 1);
        return TRUE;
      }
      // Cancel, and what the dialog manager turns into it (Esc, the close
      // box): closed, nothing stored.
      if (LOWORD(wParam) == kIdCancel) {
        EndDialog(dialog, kIdCancel);
        return TRUE;
      }
      if (LOWORD(wParam) == kIdMovieChoose && HIWORD(wParam) == BN_CLICKED) {
        ChooseMovie(dialog);
        return TRUE;
      }
      // The check box only repaints the picture.
      DrawPicture(dialog);
      return FALSE;
    case WM_PAINT:
      PostMessageA(dialog, kDrawPictureMessage, 0, 0);
      return FALSE;
    case kDrawPictureMessage:
      DrawPicture(dialog);
      return TRUE;
    default:
      return FALSE;
  }
}

BOOL WINAPI RegisterDialogClasses(HANDLE) { return TRUE; }

INT_PTR RunConfigureDialog(HINSTANCE instance, HWND owner, Host& host) {
  if (!RegisterDialogClasses(instance)) return -1;
  // Today's controls (common controls 6, which the manifest asks for).
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  (void)InitCommonControlsEx(&controls);
  return DialogBoxParamW(instance, MAKEINTRESOURCEW(kConfigureDialogId), owner,
                         ScreenSaverConfigureDialog, LPARAM(&host));
}

#pragma once
// The configuration dialog, resource 2003: bitmap 102 in its frame, the
// "Sound Effects" box, the session band and the movie (a file or a folder;
// empty: the library), stored in the profile when the dialog is closed with
// OK; Cancel, Esc and the close box close it storing nothing, and so does
// the end of the window that owns it (the Display settings', /c:HWND).
#include <windows.h>

class Host;

// The dialog procedure. `lParam` of WM_INITDIALOG is the Host that keeps the
// setting.
INT_PTR CALLBACK ScreenSaverConfigureDialog(HWND dialog, UINT message, WPARAM wParam,
                                            LPARAM lParam);
// Registers the window classes the dialog needs (none); the dialog is shown
// only when it returns TRUE.
BOOL WINAPI RegisterDialogClasses(HANDLE instance);

// Shows the dialog owned by `owner` (null for none) until OK or Cancel; its
// result (1 for OK, kIdCancel for Cancel), or -1 when it cannot be shown.
INT_PTR RunConfigureDialog(HINSTANCE instance, HWND owner, Host& host);

#pragma once
// The configuration dialog, resource 2003: bitmap 102 in its frame and the
// "Sound Effects" box, stored in the profile when the dialog is closed with
// OK; Cancel, Esc and the close box close it storing nothing.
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

#pragma once
// The screen-saver framework on Win32, our own (the toolchain's screen-saver
// library is empty): the window class "WindowsScreenSaverClass", the saver
// window full screen (top-most, over the whole virtual screen) or as a child
// of a given window, the window procedure that hands every message to the
// saver procedure, the default procedure, and the message loop.
#include <windows.h>

#include "platform/win32/framework_command_line.h"

// The saver window's procedure: the window's messages become the saver's
// and go to the engine's saver procedure; the rest to Win32DefaultSaverProc.
LRESULT CALLBACK Win32ScreenSaverWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// The framework's default handling of what the saver leaves: the cursor is
// hidden over a full-screen saver, no other saver is started over it, and
// everything else goes to DefWindowProcA. (Closing on input is the engine's
// default handling, which every front-end shares.)
LRESULT WINAPI Win32DefaultSaverProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Runs what `command` asks for: the configuration dialog, or the saver
// window until it is closed. The process's exit status: 0 when the show
// ended normally, 1 when it ended on an error or could not start.
[[nodiscard]] int RunScreenSaverFramework(HINSTANCE instance, const FrameworkCommand& command);

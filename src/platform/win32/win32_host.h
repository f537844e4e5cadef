#pragma once
// The Host on Win32: message boxes (MessageBoxA, their text on standard error
// too), the primary screen from the system metrics and the screen's device
// context, key states by scan code (MapVirtualKeyA, GetAsyncKeyState), the
// cursor, the profile value in win.ini, free disk space and the desktop copy
// from the screen's device context.
#include <optional>

#include "engine/platform/host.h"

class Win32SaverWindow;

class Win32Host : public Host {
 public:
  void ShowMessageBox(BoxKind kind, const std::string& title, const std::string& text) override;
  // On standard error, after the program's name.
  void ReportLine(const std::string& line) override;
  ScreenInfo Screen() override;
  int16_t KeyState(int scanCode) override;
  CursorPos Cursor() override;
  std::optional<std::string> ReadProfileString(const std::string& section,
                                               const std::string& key) override;
  [[nodiscard]] bool WriteProfileString(const std::string& section, const std::string& key,
                                        const std::string& value) override;
  int64_t TimeSeconds() override;
  std::optional<uint64_t> FreeSpace(const std::string& directory) override;
  [[nodiscard]] bool CopyDesktop(int32_t width, int32_t height, uint8_t* pixels,
                                 int32_t rowBytes) override;

  // The saver window, told while a message box is up.
  Win32SaverWindow* window = nullptr;
  // A show in a window of its own size rather than on the screen (a child of
  // another program's window, one monitor of several, a scaled show): the
  // size the engine is told, in its own (logical) pixels.
  std::optional<ScreenInfo> showArea;
  // The show scale: the cursor is told in logical pixels, and the desktop
  // copy is taken at the show's size from the physical pixels it covers.
  int32_t scale = 1;
  // Where the show's screen begins on the virtual screen (the desktop copy
  // is taken from there).
  int32_t originX = 0;
  int32_t originY = 0;
  // When set, the sound setting reads as this (a quiet schedule rule, a
  // session gone quiet) whatever win.ini holds.
  std::optional<bool> soundOverride;
};

#pragma once
// Host for tests and `gbx render`: every value is set by the caller, and every
// message box is recorded (and optionally echoed to standard error).
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/platform/host.h"

class IniProfile;

struct RecordedBox {
  BoxKind kind;
  std::string title;
  std::string text;
};

class HeadlessHost : public Host {
 public:
  void ShowMessageBox(BoxKind kind, const std::string& title, const std::string& text) override;
  void ReportLine(const std::string& line) override;
  ScreenInfo Screen() override { return screen; }
  int16_t KeyState(int scanCode) override;
  CursorPos Cursor() override { return cursor; }
  std::optional<std::string> ReadProfileString(const std::string& section,
                                               const std::string& key) override;
  [[nodiscard]] bool WriteProfileString(const std::string& section, const std::string& key,
                                        const std::string& value) override;
  int64_t TimeSeconds() override { return timeSeconds; }
  std::optional<uint64_t> FreeSpace(const std::string& directory) override;
  [[nodiscard]] bool CopyDesktop(int32_t width, int32_t height, uint8_t* pixels,
                                 int32_t rowBytes) override;

  // What the engine sees.
  ScreenInfo screen{1024, 768, 32, false};
  CursorPos cursor;
  int16_t keyStates[256] = {};
  int64_t timeSeconds = 0;
  // Free space to report; nullopt asks the real file system.
  std::optional<uint64_t> freeSpace;
  std::map<std::pair<std::string, std::string>, std::string> profile;
  // When set, the profile value lives in this INI file instead of `profile`
  // (a real front-end's store); not owned.
  IniProfile* iniProfile = nullptr;
  // The desktop copy: 24-bit blue-green-red, top-down, desktopWidth x
  // desktopHeight; empty means a generated pattern, and noDesktop means none.
  std::vector<uint8_t> desktopPixels;
  int32_t desktopWidth = 0;
  int32_t desktopHeight = 0;
  bool noDesktop = false;

  std::vector<RecordedBox> boxes;
  // Report lines, in order.
  std::vector<std::string> reports;
  // Boxes and report lines also go to standard error, the lines after
  // `reportPrefix`.
  bool echoBoxes = false;
  std::string reportPrefix;
};

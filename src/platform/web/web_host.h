#pragma once
// The host in the browser: boxes go to the page's panel, the settings live
// in memory for the page's life, the cursor is what the page last saw, and
// the desktop is the stand-in `gbx render` shows (a page sees none).

#include <map>
#include <string>
#include <utility>

#include "engine/platform/host.h"

class WebHost : public Host {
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

  ScreenInfo screen{1024, 768, 32, false};
  CursorPos cursor;
  // The page's clock: 0 for a show that must draw the same frames as
  // `gbx render` (which plays at time 0), the real time otherwise.
  int64_t timeSeconds = 0;
  // Keys pressed since the engine last asked, by scan code.
  bool pressed[256] = {};
  std::map<std::pair<std::string, std::string>, std::string> profile;
};

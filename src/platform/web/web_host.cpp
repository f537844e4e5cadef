#include "platform/web/web_host.h"

#include "platform/web/web_bridge.h"

void WebHost::ShowMessageBox(BoxKind kind, const std::string& title, const std::string& text) {
  web::ShowBox(kind == BoxKind::Error ? 0 : 1, title, text);
}

void WebHost::ReportLine(const std::string& line) { web::Report(line); }

int16_t WebHost::KeyState(int scanCode) {
  if (scanCode < 0 || scanCode > 255) return 0;
  const bool was = pressed[scanCode];
  pressed[scanCode] = false;
  return was ? 1 : 0;
}

std::optional<std::string> WebHost::ReadProfileString(const std::string& section,
                                                      const std::string& key) {
  const auto found = profile.find({section, key});
  if (found == profile.end()) return std::nullopt;
  return found->second;
}

bool WebHost::WriteProfileString(const std::string& section, const std::string& key,
                                 const std::string& value) {
  profile[{section, key}] = value;
  return true;
}

// MEMFS lives in the page's memory: no limit the engine could plan by.
std::optional<uint64_t> WebHost::FreeSpace(const std::string& directory) {
  (void)directory;
  return std::nullopt;
}

// A page cannot see the desktop behind the browser: the show gets the calm
// stand-in the headless host gives `gbx render` (a blue-grey gradient with a
// grid), so that a show over the desktop draws the same frames.
bool WebHost::CopyDesktop(int32_t width, int32_t height, uint8_t* pixels, int32_t rowBytes) {
  if (width <= 0 || height <= 0) return false;
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* p = pixels + size_t(y) * size_t(rowBytes);
    for (int32_t x = 0; x < width; ++x, p += 3) {
      const bool grid = (x % 64 == 0) || (y % 64 == 0);
      p[0] = uint8_t(grid ? 200 : 120 + (y * 80) / height);
      p[1] = uint8_t(grid ? 180 : 90 + (x * 40) / width);
      p[2] = uint8_t(grid ? 160 : 60);
    }
  }
  return true;
}

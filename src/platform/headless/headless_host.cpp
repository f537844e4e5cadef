/*
 * Answers the engine's host calls from plain fields, so a test decides what the engine sees and
 * can afterwards read what it did. Boxes and report lines are appended to vectors in call order.
 * Profile calls go to the INI store while one is attached and to the in-memory map otherwise, so
 * the two are never merged. Free space and the desktop copy also use the caller's values first,
 * with the real file system or a generated pattern as the fallback.
 */
#include "platform/headless/headless_host.h"

#include <cstdio>
#include <filesystem>

#include "platform/headless/ini_profile.h"

void HeadlessHost::ShowMessageBox(BoxKind kind, const std::string& title, const std::string& text) {
  boxes.push_back(RecordedBox{kind, title, text});
  if (echoBoxes) std::fprintf(stderr, "%s: %s", title.c_str(), text.c_str());
}

void HeadlessHost::ReportLine(const std::string& line) {
  reports.push_back(line);
  if (echoBoxes) std::fprintf(stderr, "%s%s\n", reportPrefix.c_str(), line.c_str());
}

int16_t HeadlessHost::KeyState(int scanCode) {
  // Codes outside the 256-entry table read as zero instead of indexing past it.
  if (scanCode < 0 || scanCode > 255) return 0;
  return keyStates[scanCode];
}

std::optional<std::string> HeadlessHost::ReadProfileString(const std::string& section,
                                                           const std::string& key) {
  if (iniProfile) return iniProfile->Read(section, key);
  auto it = profile.find({section, key});
  if (it == profile.end()) return std::nullopt;
  return it->second;
}

bool HeadlessHost::WriteProfileString(const std::string& section, const std::string& key,
                                      const std::string& value) {
  if (iniProfile) return iniProfile->Write(section, key, value);
  profile[{section, key}] = value;
  return true;
}

std::optional<uint64_t> HeadlessHost::FreeSpace(const std::string& directory) {
  if (freeSpace) return freeSpace;
  // The standard library's query, so that gbx.exe asks Windows the same way.
  std::error_code error;
  // The error_code overload reports failure through `error` instead of throwing. An empty
  // directory means the current one.
  const std::filesystem::space_info space =
      std::filesystem::space(directory.empty() ? "." : directory, error);
  if (error) return std::nullopt;
  return uint64_t(space.available);
}

bool HeadlessHost::CopyDesktop(int32_t width, int32_t height, uint8_t* pixels, int32_t rowBytes) {
  if (noDesktop || width <= 0 || height <= 0) return false;
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = pixels + size_t(y) * rowBytes;
    for (int32_t x = 0; x < width; ++x) {
      uint8_t* p = row + size_t(x) * 3;
      // The given picture must hold desktopWidth * desktopHeight * 3 bytes with no padding between
      // rows, since samples are addressed that way.
      if (!desktopPixels.empty() && desktopWidth > 0 && desktopHeight > 0) {
        // Nearest sample of the given picture, stretched over the screen.
        const int32_t sx = int32_t(int64_t(x) * desktopWidth / width);
        // The 64-bit product cannot overflow, and the result stays below desktopHeight: with 240
        // rows stretched over 480, y = 479 gives 239.
        const int32_t sy = int32_t(int64_t(y) * desktopHeight / height);
        const uint8_t* s = desktopPixels.data() + (size_t(sy) * desktopWidth + sx) * 3;
        p[0] = s[0];
        p[1] = s[1];
        p[2] = s[2];
      } else {
        // A calm generated desktop: a blue-grey gradient with a grid.
        const bool grid = (x % 64 == 0) || (y % 64 == 0);
        // The gradient stays within a byte: y / height is below 1, so this channel runs from 120
        // to at most 199.
        p[0] = uint8_t(grid ? 200 : 120 + (y * 80) / height);
        p[1] = uint8_t(grid ? 180 : 90 + (x * 40) / width);
        p[2] = uint8_t(grid ? 160 : 60);
      }
    }
  }
  return true;
}

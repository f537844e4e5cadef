// The user's profile file in place of the headless front-end's INI reader on
// Windows: the same file format, read and written by the system's own
// private-profile calls.
#include <windows.h>

#include <cstdlib>
#include <vector>

#include "platform/headless/ini_profile.h"

namespace {

constexpr DWORD kProfileChars = 256;

[[nodiscard]] bool Fits(const std::string& text) {
  return text.find_first_of("\r\n") == std::string::npos;
}

}  // namespace

std::string IniProfile::DefaultPath() {
  const char* appData = std::getenv("APPDATA");
  if (!appData || !*appData) return std::string();
  return std::string(appData) + "\\gambolix\\gambolix.ini";
}

std::optional<std::string> IniProfile::Read(const std::string& section,
                                            const std::string& key) const {
  if (path_.empty() || GetFileAttributesA(path_.c_str()) == INVALID_FILE_ATTRIBUTES)
    return std::nullopt;
  // Two different defaults tell a missing key from a stored one.
  char first[kProfileChars] = {}, second[kProfileChars] = {};
  GetPrivateProfileStringA(section.c_str(), key.c_str(), "\x01", first, kProfileChars,
                           path_.c_str());
  GetPrivateProfileStringA(section.c_str(), key.c_str(), "\x02", second, kProfileChars,
                           path_.c_str());
  if (std::string(first) == "\x01" && std::string(second) == "\x02") return std::nullopt;
  return std::string(first);
}

bool IniProfile::Write(const std::string& section, const std::string& key,
                       const std::string& value) {
  if (path_.empty() || !Fits(section) || !Fits(key) || !Fits(value)) return false;
  const size_t slash = path_.find_last_of("\\/");
  if (slash != std::string::npos) CreateDirectoryA(path_.substr(0, slash).c_str(), nullptr);
  return WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), path_.c_str()) !=
         FALSE;
}

/*
 * Reads and writes two profile entries through the host, turning an absent entry into its default.
 */
#include "engine/shell/settings.h"

#include <string>

#include "engine/platform/host.h"

namespace {
constexpr const char* kSoundSection = "EnableSound";
constexpr const char* kSoundKey = "SoundsOn";
constexpr const char* kMovieSection = "Movie";
constexpr const char* kMovieKey = "Path";
}  // namespace

bool ReadSoundSetting(Host& host) {
  const std::string value = host.ReadProfileString(kSoundSection, kSoundKey).value_or("Y");
  return value.empty() || value[0] != 'N';
}

bool WriteSoundSetting(Host& host, bool on) {
  return host.WriteProfileString(kSoundSection, kSoundKey, on ? "Y" : "N");
}

std::string ReadMovieSetting(Host& host) {
  // An absent entry and a stored empty path read alike, so writing an empty path undoes a choice.
  return host.ReadProfileString(kMovieSection, kMovieKey).value_or("");
}

bool WriteMovieSetting(Host& host, const std::string& path) {
  return host.WriteProfileString(kMovieSection, kMovieKey, path);
}

#include "engine/shell/settings.h"

#include <string>

#include "engine/platform/host.h"
#include "engine/shell/battery_pacing.h"

namespace {
constexpr const char* kSoundSection = "EnableSound";
constexpr const char* kSoundKey = "SoundsOn";
constexpr const char* kMovieSection = "Movie";
constexpr const char* kMovieKey = "Path";
constexpr const char* kPowerSection = "Power";
constexpr const char* kBatteryFpsKey = "BatteryFps";
}  // namespace

bool ReadSoundSetting(Host& host) {
  const std::string value = host.ReadProfileString(kSoundSection, kSoundKey).value_or("Y");
  return value.empty() || value[0] != 'N';
}

bool WriteSoundSetting(Host& host, bool on) {
  return host.WriteProfileString(kSoundSection, kSoundKey, on ? "Y" : "N");
}

std::string ReadMovieSetting(Host& host) {
  return host.ReadProfileString(kMovieSection, kMovieKey).value_or("");
}

bool WriteMovieSetting(Host& host, const std::string& path) {
  return host.WriteProfileString(kMovieSection, kMovieKey, path);
}

int32_t ReadBatteryFpsSetting(Host& host) {
  const std::string value = host.ReadProfileString(kPowerSection, kBatteryFpsKey).value_or("");
  if (value.empty() || value.size() > 4) return kDefaultBatteryFramesPerSecond;
  int32_t fps = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return kDefaultBatteryFramesPerSecond;
    fps = fps * 10 + (c - '0');
  }
  return fps <= kMaxBatteryFramesPerSecond ? fps : kDefaultBatteryFramesPerSecond;
}

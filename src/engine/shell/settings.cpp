#include "engine/shell/settings.h"

#include <string>
#include <vector>

#include "engine/platform/host.h"

namespace {
constexpr const char* kSoundSection = "EnableSound";
constexpr const char* kSoundKey = "SoundsOn";
constexpr const char* kMovieSection = "Movie";
constexpr const char* kMovieKey = "Path";
constexpr const char* kCycleKey = "CycleMinutes";
constexpr const char* kQuietKey = "QuietAfterMinutes";
constexpr const char* kStateSection = "State";
constexpr const char* kPlayedKey = "Played";
constexpr const char* kScheduleSection = "Schedule";

// A stored count of minutes, 0 unless it is a plain number in range.
int32_t ReadMinutes(Host& host, const char* key) {
  const std::string value = host.ReadProfileString(kMovieSection, key).value_or("");
  if (value.empty() || value.size() > 4) return 0;
  int32_t minutes = 0;
  for (const char c : value) {
    if (c < '0' || c > '9') return 0;
    minutes = minutes * 10 + (c - '0');
  }
  return minutes <= kMaxSessionMinutes ? minutes : 0;
}

std::string RuleKey(int32_t n) { return "Rule" + std::to_string(n); }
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

int32_t ReadCycleMinutes(Host& host) { return ReadMinutes(host, kCycleKey); }

int32_t ReadQuietAfterMinutes(Host& host) { return ReadMinutes(host, kQuietKey); }

bool WriteCycleMinutes(Host& host, int32_t minutes) {
  return minutes >= 0 && minutes <= kMaxSessionMinutes &&
         host.WriteProfileString(kMovieSection, kCycleKey, std::to_string(minutes));
}

bool WriteQuietAfterMinutes(Host& host, int32_t minutes) {
  return minutes >= 0 && minutes <= kMaxSessionMinutes &&
         host.WriteProfileString(kMovieSection, kQuietKey, std::to_string(minutes));
}

std::string ReadShuffleState(Host& host) {
  return host.ReadProfileString(kStateSection, kPlayedKey).value_or("");
}

bool WriteShuffleState(Host& host, const std::string& state) {
  return host.WriteProfileString(kStateSection, kPlayedKey, state);
}

std::vector<std::string> ReadScheduleLines(Host& host) {
  std::vector<std::string> lines;
  for (int32_t n = 1; n <= kMaxScheduleLines; ++n) {
    const std::string line = host.ReadProfileString(kScheduleSection, RuleKey(n)).value_or("");
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

bool WriteScheduleLines(Host& host, const std::vector<std::string>& lines) {
  if (lines.size() > size_t(kMaxScheduleLines)) return false;
  for (int32_t n = 1; n <= kMaxScheduleLines; ++n) {
    const std::string line = size_t(n) <= lines.size() ? lines[size_t(n - 1)] : std::string();
    // Rules never stored are not written empty.
    if (line.empty() && !host.ReadProfileString(kScheduleSection, RuleKey(n))) continue;
    if (!host.WriteProfileString(kScheduleSection, RuleKey(n), line)) return false;
  }
  return true;
}

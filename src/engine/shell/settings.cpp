/*
 * Reads and writes the user's settings as text values in the host's profile, and checks what a
 * dialog's fields hold before it is stored. Nothing is cached here: each read goes to the host,
 * and values that do not parse fall back to a default instead of being reported. Typed and stored
 * minutes share one parser, so both obey the same limits. For a dialog, ParseSessionFields comes
 * first and WriteSessionSettings then stores its result.
 */
#include "engine/shell/settings.h"

#include <string>
#include <vector>

#include "engine/platform/host.h"
#include "engine/shell/battery_pacing.h"
#include "engine/shell/schedule.h"

namespace {
constexpr const char* kSoundSection = "EnableSound";
constexpr const char* kSoundKey = "SoundsOn";
constexpr const char* kMovieSection = "Movie";
constexpr const char* kMovieKey = "Path";
constexpr const char* kPowerSection = "Power";
constexpr const char* kBatteryFpsKey = "BatteryFps";
constexpr const char* kCycleKey = "CycleMinutes";
constexpr const char* kQuietKey = "QuietAfterMinutes";
constexpr const char* kStateSection = "State";
constexpr const char* kPlayedKey = "Played";
constexpr const char* kScheduleSection = "Schedule";

// A stored count of minutes, 0 unless it is a plain number in range.
int32_t ReadMinutes(Host& host, const char* key) {
  int32_t minutes = 0;
  const std::string value = host.ReadProfileString(kMovieSection, key).value_or("");
  return ParseSessionMinutes(value, minutes) ? minutes : 0;
}

std::string RuleKey(int32_t n) { return std::string("Rule").append(std::to_string(n)); }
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
  // An empty value must take the default here, as the loop would otherwise leave 0, which means a
  // blank screen. Four digits at most also keep the sum far from overflow.
  if (value.empty() || value.size() > 4) return kDefaultBatteryFramesPerSecond;
  int32_t fps = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return kDefaultBatteryFramesPerSecond;
    fps = fps * 10 + (c - '0');
  }
  return fps <= kMaxBatteryFramesPerSecond ? fps : kDefaultBatteryFramesPerSecond;
}

bool ParseSessionMinutes(const std::string& text, int32_t& minutes) {
  // Set first, so a refused text leaves 0 in `minutes`.
  minutes = 0;
  if (text.size() > 4) return false;
  int32_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value > kMaxSessionMinutes) return false;
  minutes = value;
  return true;
}

int32_t ReadCycleMinutes(Host& host) { return ReadMinutes(host, kCycleKey); }

int32_t ReadQuietAfterMinutes(Host& host) { return ReadMinutes(host, kQuietKey); }

bool WriteCycleMinutes(Host& host, int32_t minutes) {
  // The range is tested before the write, so a refused count leaves the stored value as it was.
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

// Gaps close up: with only Rule1 and Rule3 stored, the result has two lines, and a line's index
// need not match its key.
std::vector<std::string> ReadScheduleLines(Host& host) {
  std::vector<std::string> lines;
  for (int32_t n = 1; n <= kMaxScheduleLines; ++n) {
    const std::string line = host.ReadProfileString(kScheduleSection, RuleKey(n)).value_or("");
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

bool WriteScheduleLines(Host& host, const std::vector<std::string>& lines) {
  // Refused before the first write, so too long a list changes nothing in the profile.
  if (lines.size() > size_t(kMaxScheduleLines)) return false;
  for (int32_t n = 1; n <= kMaxScheduleLines; ++n) {
    // The loop runs over every slot, not just the lines given, so that a shorter list clears old
    // rules: with two lines and a stored Rule3, Rule3 is overwritten with an empty string.
    const std::string line = size_t(n) <= lines.size() ? lines[size_t(n - 1)] : std::string();
    // Rules never stored are not written empty.
    if (line.empty() && !host.ReadProfileString(kScheduleSection, RuleKey(n))) continue;
    // A failure here leaves the rules before this one already replaced.
    if (!host.WriteProfileString(kScheduleSection, RuleKey(n), line)) return false;
  }
  return true;
}

SessionSettings ReadSessionSettings(Host& host) {
  return SessionSettings{ReadCycleMinutes(host), ReadQuietAfterMinutes(host),
                         ReadScheduleLines(host)};
}

Status ParseSessionFields(const std::string& cycle, const std::string& quiet,
                          const std::string& schedule, SessionSettings& settings) {
  // Filled apart from `settings` and copied over only at the end, which keeps the caller's values
  // intact on failure.
  SessionSettings read;
  // Appended piece by piece: GCC 12 misreads some concatenations of a
  // literal and a temporary (a false -Wrestrict in the Windows cross build).
  std::string why;
  if (!ParseSessionMinutes(cycle, read.cycleMinutes) ||
      !ParseSessionMinutes(quiet, read.quietAfterMinutes)) {
    why.append("Minutes go from 0 (never) to ").append(std::to_string(kMaxSessionMinutes));
    why.append(".");
    return Status::Failure(why);
  }
  read.schedule = ScheduleLinesOfText(schedule);
  // Parsed only to find the problems; the lines themselves are what is kept, and they are parsed
  // again when the rules are needed.
  const Schedule parsed = ParseSchedule(read.schedule);
  // Each problem starts with a line break, so it stands on its own line below the heading added at
  // the end.
  for (const std::string& problem : parsed.problems) why.append("\n").append(problem);
  if (read.schedule.size() > size_t(kMaxScheduleLines)) {
    why.append("\nmore than ").append(std::to_string(kMaxScheduleLines)).append(" rules");
  }
  if (!why.empty())
    return Status::Failure(std::string("The schedule cannot be stored:").append(why));
  settings = read;
  return Status::Success();
}

// The writes stop at the first failure, and values written before it stay stored: if the quiet
// time fails, the new cycle is kept and the schedule is not touched.
bool WriteSessionSettings(Host& host, const SessionSettings& settings) {
  return WriteCycleMinutes(host, settings.cycleMinutes) &&
         WriteQuietAfterMinutes(host, settings.quietAfterMinutes) &&
         WriteScheduleLines(host, settings.schedule);
}

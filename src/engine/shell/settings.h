#pragma once
// The saver's user settings: whether sound is on, kept as the profile value
// "SoundsOn" of section "EnableSound"; and the movie the configuration dialog
// chose, the value "Path" of section "Movie", with the session's minutes
// ("CycleMinutes", "QuietAfterMinutes") beside it; the shuffle's round, the
// value "Played" of section "State"; the time-of-day rules, the values
// "Rule1", "Rule2", ... of section "Schedule"; the frames a second on
// battery, the value "BatteryFps" of section "Power".
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/status.h"

class Host;

// True unless the stored value starts with 'N' (upper case only); an absent
// entry reads as "Y", an empty value as on.
[[nodiscard]] bool ReadSoundSetting(Host& host);
// Stores "Y" or "N"; false when the profile could not be written, so that
// the dialog can say so.
[[nodiscard]] bool WriteSoundSetting(Host& host, bool on);

// The movie (a file or a folder of movies) chosen in the dialog; empty when
// none is stored.
std::string ReadMovieSetting(Host& host);
// Stores the choice (empty: none). False when it could not be stored.
[[nodiscard]] bool WriteMovieSetting(Host& host, const std::string& path);

// The frames a second on battery, 0 for a blank screen; the default
// (kDefaultBatteryFramesPerSecond) when none is stored or the value is no
// whole number from 0 to kMaxBatteryFramesPerSecond.
[[nodiscard]] int32_t ReadBatteryFpsSetting(Host& host);
// Minutes from 0 (off) to this many for the cycle and the quiet time.
inline constexpr int32_t kMaxSessionMinutes = 1440;

// Minutes as typed or stored: digits only (at most four), 0 to
// kMaxSessionMinutes; empty reads as 0. False for anything else.
[[nodiscard]] bool ParseSessionMinutes(const std::string& text, int32_t& minutes);

// The minutes a show plays before the next movie is started (0: one movie
// for the whole session) and before effects and music stop (0: never).
// Absent, unreadable or out-of-range values read as 0.
[[nodiscard]] int32_t ReadCycleMinutes(Host& host);
[[nodiscard]] int32_t ReadQuietAfterMinutes(Host& host);
[[nodiscard]] bool WriteCycleMinutes(Host& host, int32_t minutes);
[[nodiscard]] bool WriteQuietAfterMinutes(Host& host, int32_t minutes);

// The shuffle's remembered round (MovieShuffle::State); empty when none.
std::string ReadShuffleState(Host& host);
[[nodiscard]] bool WriteShuffleState(Host& host, const std::string& state);

// At most this many schedule lines are read and written.
inline constexpr int32_t kMaxScheduleLines = 32;
// The schedule's lines in order ("22:00-07:00 = PATH, quiet"), the empty
// ones left out.
std::vector<std::string> ReadScheduleLines(Host& host);
// Stores `lines` as Rule1 ... RuleN and empties the stored rules after them.
// False when one could not be stored or there are more than fit.
[[nodiscard]] bool WriteScheduleLines(Host& host, const std::vector<std::string>& lines);

// What a dialog edits of the session: the two counts of minutes and the
// schedule's lines.
struct SessionSettings {
  int32_t cycleMinutes = 0;
  int32_t quietAfterMinutes = 0;
  std::vector<std::string> schedule;
};
// The session as stored.
SessionSettings ReadSessionSettings(Host& host);
// The dialog's fields as typed (the schedule one text, a rule a line); a
// failure naming what is wrong (minutes out of range, each bad rule with its
// reason, too many rules), `settings` then unchanged.
Status ParseSessionFields(const std::string& cycle, const std::string& quiet,
                          const std::string& schedule, SessionSettings& settings);
// Stores all three; false when one could not be stored.
[[nodiscard]] bool WriteSessionSettings(Host& host, const SessionSettings& settings);

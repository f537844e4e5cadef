#pragma once
// The saver's user settings: whether sound is on, kept as the profile value
// "SoundsOn" of section "EnableSound"; and the movie the configuration dialog
// chose, the value "Path" of section "Movie"; the frames a second on battery,
// the value "BatteryFps" of section "Power".
#include <cstdint>
#include <string>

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

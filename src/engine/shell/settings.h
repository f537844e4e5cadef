#pragma once
// The saver's one user setting: whether sound is on, kept as the profile
// value "SoundsOn" of section "EnableSound".
class Host;

// True unless the stored value starts with 'N' (upper case only); an absent
// entry reads as "Y", an empty value as on.
bool ReadSoundSetting(Host& host);
// Stores "Y" or "N"; false when the profile could not be written, so that
// the dialog can say so.
bool WriteSoundSetting(Host& host, bool on);

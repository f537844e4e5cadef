#pragma once
// The SoundFont the saver plays MIDI tracks with (Debian's
// timgm6mb-soundfont), which a render of the show's sound uses too.
inline constexpr const char* kSaverSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

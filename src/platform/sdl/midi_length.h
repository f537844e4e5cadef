#pragma once
// The playing time of a Standard MIDI File, for audio layers that cannot tell
// it themselves (SDL_mixer's FluidSynth decoder). Every read is checked
// against the file's size; a damaged file gives no length.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// The time in milliseconds from the start to the last event of any track,
// following the tempo changes (ticks per quarter note; SMPTE divisions give
// frames and ticks per second). nullopt when the bytes are no complete file.
std::optional<uint32_t> MidiLengthMs(const uint8_t* data, size_t size);

// The same for the file at `path`; nullopt when it cannot be read.
std::optional<uint32_t> MidiFileLengthMs(const std::string& path);

#pragma once
// The calls the browser's front-end makes into the page's script
// (web/player.js answers them on the `Module` object). Kept in one place so
// that every seam reaches JavaScript the same way.
#include <cstdint>
#include <string>
#include <vector>

namespace web {

// A message box of the show, shown in the page's panel. `kind`: 0 an error,
// 1 information (BoxKind's order).
void ShowBox(int32_t kind, const std::string& title, const std::string& text);
// A report line (an exit code no box explains).
void Report(const std::string& line);

// Starts the wave `bytes` (a whole WAV file) once or looping; replaces the
// one playing. `frame` is the show's frame number, for the page's sound log.
void PlayWave(const std::string& name, const std::vector<uint8_t>& bytes, bool loop, int64_t frame);
void StopWave(int64_t frame);

// The MIDI track: a whole standard MIDI file played from `fromMs` to `toMs`
// (-1: to its end) on the page's synthesizer as `device`; the page calls
// gbx_music_ended(device) when it reaches its end.
void PlayMidi(uint32_t device, const std::vector<uint8_t>& bytes, int64_t fromMs, int64_t toMs,
              int64_t frame);
void StopMidi(uint32_t device, int64_t frame);

}  // namespace web

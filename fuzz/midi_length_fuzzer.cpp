// The MIDI playing-time reader of the desktop's audio on any bytes.
#include <cstddef>
#include <cstdint>

#include "platform/sdl/midi_length.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MidiLengthMs(data, size);
  return 0;
}

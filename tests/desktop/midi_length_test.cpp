// The playing time of MIDI files, read for audio layers that cannot tell it,
// and the refusal of damaged files.
#include "platform/sdl/midi_length.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A format-0 file at `division` ticks per quarter note holding `events`.
std::vector<uint8_t> MidiFile(const std::vector<uint8_t>& events, uint16_t division = 480) {
  std::vector<uint8_t> file = {
      'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, uint8_t(division >> 8), uint8_t(division)};
  const uint32_t n = uint32_t(events.size());
  for (uint8_t b : {'M', 'T', 'r', 'k'}) file.push_back(b);
  for (int shift = 24; shift >= 0; shift -= 8) file.push_back(uint8_t(n >> shift));
  file.insert(file.end(), events.begin(), events.end());
  return file;
}

TEST(MidiLength, FollowsTheTempoMap) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    uint32_t ms;
  };
  const Case cases[] = {
      // 480 ticks at the default 120 beats a minute: half a second.
      {"default tempo",
       MidiFile({0x00, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00}), 500},
      // Running status carries the second note-off.
      {"running status",
       MidiFile({0x00, 0x90, 60, 100, 0x00, 64, 100, 0x87, 0x40, 0x80, 60, 0, 0x00, 64, 0, 0x00,
                 0xFF, 0x2F, 0x00}),
       1000},
      // One quarter at 120, then the tempo halves: 500 ms + 1000 ms.
      {"tempo change",
       MidiFile({0x83, 0x60, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40, 0x83, 0x60, 0xFF, 0x2F, 0x00}),
       1500},
      // 25 frames of 40 ticks a second: 1000 ticks are one second.
      {"SMPTE", MidiFile({0x87, 0x68, 0xFF, 0x2F, 0x00}, uint16_t(0xE728)), 1000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MidiLengthMs(c.file.data(), c.file.size()), c.ms) << c.what;
  }
}

TEST(MidiLength, RefusesDamagedFiles) {
  const std::vector<uint8_t> good =
      MidiFile({0x00, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00});
  // Every cut of the file is refused (the track's length then overruns it).
  for (size_t size = 0; size < good.size(); ++size) {
    EXPECT_EQ(MidiLengthMs(good.data(), size), std::nullopt) << size;
  }
  const std::vector<std::vector<uint8_t>> bad = {
      MidiFile({0x00, 60, 100, 0x00, 0xFF, 0x2F, 0x00}),           // data before any status
      MidiFile({0x00, 0xFF, 0x01, 0x7F, 'a'}),                     // meta longer than the track
      MidiFile({0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x2F, 0x00}),  // five-byte delta
      MidiFile({0x00, 0xF3, 0x01, 0x00, 0xFF, 0x2F, 0x00}),        // system message in a file
      // A delta time without its event: the next delta is read as running
      // status, and the meta event's status byte as a note's data.
      MidiFile({0x00, 0x90, 60, 100, 0x40, 0x80, 60, 0, 0x14, 0x00, 0xFF, 0x01, 0x00, 0x00, 0xFF,
                0x2F, 0x00}),
  };
  for (const auto& file : bad) EXPECT_EQ(MidiLengthMs(file.data(), file.size()), std::nullopt);
}

}  // namespace

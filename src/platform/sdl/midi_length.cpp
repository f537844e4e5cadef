/*
 * Computes how long a MIDI file plays by walking its events without playing them. The file loader
 * gathers the bytes and hands them to the parser, which checks the header and then walks the
 * chunks. The tracks it reads add to one shared tempo map and one shared last tick, so a tempo
 * change in one track times the notes of the others. Ticks become time only after the last track
 * is read, because a later track may still add an earlier tempo change.
 */
#include "platform/sdl/midi_length.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace {

// A MIDI file larger than this is not read: sequences are small.
constexpr size_t kMaxMidiBytes = 16u << 20;
constexpr uint32_t kDefaultTempo = 500000;  // microseconds per quarter note

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;

  // Testing `at <= size` first keeps the unsigned subtraction from wrapping.
  bool Has(size_t n) const { return at <= size && size - at >= n; }
  bool U8(uint8_t& v) {
    if (!Has(1)) return false;
    v = data[at++];
    return true;
  }
  bool U16(uint32_t& v) {
    if (!Has(2)) return false;
    v = uint32_t(data[at]) << 8 | data[at + 1];
    at += 2;
    return true;
  }
  bool U32(uint32_t& v) {
    if (!Has(4)) return false;
    v = uint32_t(data[at]) << 24 | uint32_t(data[at + 1]) << 16 | uint32_t(data[at + 2]) << 8 |
        data[at + 3];
    at += 4;
    return true;
  }
  // A variable-length quantity: at most four bytes.
  bool Vlq(uint32_t& v) {
    // Seven bits per byte, high bit meaning more follow: 0x81 0x48 gives 1 * 128 + 72 = 200. A
    // fourth byte that still has the high bit set fails the read.
    v = 0;
    for (int i = 0; i < 4; ++i) {
      uint8_t b;
      if (!U8(b)) return false;
      v = v << 7 | (b & 0x7F);
      if (!(b & 0x80)) return true;
    }
    return false;
  }
};

// Reads one track's events from `r` (positioned on its data, `end` bytes on);
// records tempo changes by tick and the tick of its last event.
[[nodiscard]] bool ReadTrack(Reader r, std::multimap<uint64_t, uint32_t>& tempos,
                             uint64_t& lastTick) {
  uint64_t tick = 0;
  uint8_t running = 0;
  while (r.at < r.size) {
    uint32_t delta;
    if (!r.Vlq(delta)) return false;
    tick += delta;
    uint8_t status;
    if (!r.U8(status)) return false;
    if (status < 0x80) {
      if (!running) return false;  // data without a status to run on
      // The byte is already the event's first data byte, so it is put back and the previous
      // channel status applies again.
      --r.at;
      status = running;
    }
    if (status == 0xFF) {
      uint8_t type;
      uint32_t length;
      if (!r.U8(type) || !r.Vlq(length) || !r.Has(length)) return false;
      if (type == 0x51 && length == 3) {
        tempos.emplace(tick, uint32_t(r.data[r.at]) << 16 | uint32_t(r.data[r.at + 1]) << 8 |
                                 r.data[r.at + 2]);
      }
      r.at += length;
      lastTick = std::max(lastTick, tick);
      if (type == 0x2F) return true;
      continue;
    }
    if (status == 0xF0 || status == 0xF7) {
      uint32_t length;
      if (!r.Vlq(length) || !r.Has(length)) return false;
      r.at += length;
      running = 0;
      lastTick = std::max(lastTick, tick);
      continue;
    }
    if (status >= 0xF0) return false;  // system messages have no place in a file
    const int dataBytes = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
    if (!r.Has(size_t(dataBytes))) return false;
    for (int i = 0; i < dataBytes; ++i)
      if (r.data[r.at + size_t(i)] & 0x80) return false;  // a data byte is 7 bits
    r.at += size_t(dataBytes);
    running = status;
    lastTick = std::max(lastTick, tick);
  }
  // A track without its end-of-track event still ends with its data.
  return true;
}

}  // namespace

std::optional<uint32_t> MidiLengthMs(const uint8_t* data, size_t size) {
  if (!data) return std::nullopt;
  Reader r{data, size};
  uint32_t id, headerLength, format, tracks, division;
  if (!r.U32(id) || id != 0x4D546864 || !r.U32(headerLength) || headerLength < 6 ||
      !r.U16(format) || !r.U16(tracks) || !r.U16(division) || !r.Has(headerLength - 6))
    return std::nullopt;
  r.at += headerLength - 6;
  if (format > 2 || tracks == 0 || division == 0) return std::nullopt;

  std::multimap<uint64_t, uint32_t> tempos;
  uint64_t lastTick = 0;
  uint32_t found = 0;
  while (found < tracks && r.Has(8)) {
    uint32_t chunk, length;
    r.U32(chunk);
    r.U32(length);
    if (!r.Has(length)) return std::nullopt;
    if (chunk == 0x4D54726B) {
      // The track gets its own reader limited to the chunk, so a damaged event cannot read into
      // the next one; the outer reader then skips by the stated length wherever the track stopped.
      Reader track{r.data + r.at, length};
      if (!ReadTrack(track, tempos, lastTick)) return std::nullopt;
      ++found;
    }
    r.at += length;
  }
  if (found < tracks) return std::nullopt;

  double micros = 0;
  if (division & 0x8000) {
    // SMPTE: frames per second times ticks per frame.
    const int frames = -int(int8_t(division >> 8));
    const int ticksPerFrame = int(division & 0xFF);
    if (frames <= 0 || ticksPerFrame <= 0) return std::nullopt;
    micros = double(lastTick) * 1e6 / (double(frames) * ticksPerFrame);
  } else {
    uint64_t at = 0;
    uint32_t tempo = kDefaultTempo;
    // The map is ordered by tick, so `tick - at` cannot wrap. With division 480, a change to
    // 250000 at tick 960 and a last tick of 1920, the default tempo gives 1000 ms and the rest 500
    // ms.
    for (const auto& [tick, value] : tempos) {
      if (tick >= lastTick) break;
      micros += double(tick - at) * tempo / division;
      at = tick;
      tempo = value;
    }
    micros += double(lastTick - at) * tempo / division;
  }
  const double ms = micros / 1000.0;
  // Checked before the cast, since converting an out-of-range double to an integer is undefined.
  if (ms > double(UINT32_MAX - 1)) return std::nullopt;
  return uint32_t(ms);
}

std::optional<uint32_t> MidiFileLengthMs(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return std::nullopt;
  std::vector<uint8_t> bytes;
  uint8_t buffer[8192];
  size_t n;
  bool tooLarge = false;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    if (bytes.size() + n > kMaxMidiBytes) {
      tooLarge = true;
      break;
    }
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  // A zero from fread means either end of file or an error; only the stream can tell which, so it
  // is asked before closing.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (tooLarge || failed) return std::nullopt;
  return MidiLengthMs(bytes.data(), bytes.size());
}

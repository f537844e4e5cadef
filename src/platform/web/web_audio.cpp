/*
 * Reads sound files whole and hands their bytes to the page through the web:: functions. At most
 * one MIDI sequence is open: its bytes, length and number last from OpenSequence to CloseSequence,
 * and calls with any other number are refused. PlaySequence remembers the window to notify, and
 * PlayEnded posts to it once; stopping or closing forgets it, so a late end from the page posts
 * nothing.
 */
#include "platform/web/web_audio.h"

#include <cstdio>
#include <utility>

#include "engine/platform/saver_window.h"
#include "platform/sdl/midi_length.h"
#include "platform/web/web_bridge.h"

namespace {

// Sounds are small: a file larger than this is not handed to the page.
constexpr long kMaxSoundBytes = 64L << 20;

// Finds the size by seeking to the end. An empty file succeeds with no bytes; a failed seek, an
// oversized file or a short read gives false.
[[nodiscard]] bool ReadWhole(const std::string& path, std::vector<uint8_t>& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  bool ok = std::fseek(file, 0, SEEK_END) == 0;
  const long size = ok ? std::ftell(file) : -1;
  ok = ok && size >= 0 && size <= kMaxSoundBytes && std::fseek(file, 0, SEEK_SET) == 0;
  if (ok) {
    bytes.resize(size_t(size));
    ok = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
  }
  std::fclose(file);
  return ok;
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool WebAudio::PlayWave(const std::string& path, bool loop) {
  std::vector<uint8_t> bytes;
  if (!ReadWhole(path, bytes)) {
    // Even a sound that cannot play replaces the one playing.
    web::StopWave(frame_);
    return false;
  }
  web::PlayWave(BaseName(path), bytes, loop, frame_);
  // True means that the bytes were handed over, not that the page could decode them.
  return true;
}

void WebAudio::StopWave() { web::StopWave(frame_); }

uint32_t WebAudio::OpenSequence(const std::string& path) {
  // The open sequence is closed even if the new file then cannot be read, in which case 0 is
  // returned.
  if (device_ != 0) CloseSequence(device_, true);
  std::vector<uint8_t> bytes;
  if (!ReadWhole(path, bytes)) return 0;
  midi_ = std::move(bytes);
  lengthMs_ = MidiLengthMs(midi_.data(), midi_.size());
  // Numbers count upwards, so an end reported late for a closed sequence does not match the next
  // one.
  device_ = nextDevice_++;
  return device_;
}

std::optional<uint32_t> WebAudio::SequenceLength(uint32_t device) {
  if (device == 0 || device != device_) return std::nullopt;
  return lengthMs_;
}

bool WebAudio::PlaySequence(uint32_t device, std::optional<uint32_t> fromMs,
                            std::optional<uint32_t> toMs, SaverWindow* notify) {
  // A sequence whose length is unknown is not played, even when toMs is given.
  if (device == 0 || device != device_ || !lengthMs_) return false;
  notify_ = notify;
  // The play ends at `to`, else at the track's length, as on the desktop.
  const std::optional<uint32_t> end = toMs ? toMs : lengthMs_;
  web::PlayMidi(device, midi_, fromMs.value_or(0), end ? int64_t(*end) : -1, frame_);
  return true;
}

// The sequence stays open and can be played again under the same number.
bool WebAudio::StopSequence(uint32_t device) {
  if (device == 0 || device != device_) return false;
  notify_ = nullptr;
  web::StopMidi(device, frame_);
  return true;
}

void WebAudio::CloseSequence(uint32_t device, bool wait) {
  (void)wait;
  if (device == 0 || device != device_) return;
  notify_ = nullptr;
  web::StopMidi(device, frame_);
  device_ = 0;
  midi_.clear();
  lengthMs_.reset();
}

void WebAudio::PlayEnded(uint32_t device) {
  if (device == 0 || device != device_ || !notify_) return;
  SaverWindow* notify = notify_;
  // Cleared before posting, so a repeated end for the same play is ignored.
  notify_ = nullptr;
  notify->Post(WindowMessage{SaverMessage::MusicNotify, kMusicNotifySuccessful, int64_t(device)});
}

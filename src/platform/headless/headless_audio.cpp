/*
 * Each request to the audio layer is appended to one call log with its arguments, then answered
 * from the failure switches and device count, so failed requests are logged as well. One wave
 * sound and one open sequence are tracked. A sequence id must come from OpenSequence and still be
 * the open one for length, play and stop to succeed. The window given to PlaySequence is kept
 * until FinishSequence posts to it, or until a stop, close or new open drops it.
 */
#include "platform/headless/headless_audio.h"

#include <sys/stat.h>

#include "engine/platform/saver_window.h"

namespace {

// Size of the file at `path`, -1 when there is no regular file.
int64_t FileBytes(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return int64_t(st.st_size);
}

// Fields the kind doesn't use keep their defaults, such as fileBytes -1 and device 0.
AudioCall Call(AudioCallKind kind, const std::string& path = {}) {
  AudioCall call{};
  call.kind = kind;
  call.path = path;
  return call;
}

}  // namespace

bool HeadlessAudio::PlayWave(const std::string& path, bool loop) {
  AudioCall call = Call(AudioCallKind::PlayWave, path);
  call.loop = loop;
  call.fileBytes = FileBytes(path);
  calls.push_back(call);
  // With requireFiles off a missing file still counts as playing, though the log shows its size as
  // -1.
  if (requireFiles && call.fileBytes < 0) {
    wave.clear();  // the old sound is replaced even by one that fails
    waveLooping = false;
    return false;
  }
  wave = path;
  waveLooping = loop;
  return true;
}

void HeadlessAudio::StopWave() {
  calls.push_back(Call(AudioCallKind::StopWave));
  wave.clear();
  waveLooping = false;
}

bool HeadlessAudio::QueryMidiMapper() {
  calls.push_back(Call(AudioCallKind::QueryMidiMapper));
  return !failMapperQuery && midiDevices > 0;
}

uint32_t HeadlessAudio::OpenSequence(const std::string& path) {
  AudioCall call = Call(AudioCallKind::OpenSequence, path);
  call.fileBytes = FileBytes(path);
  const bool ok = !failOpen && midiDevices > 0 && (!requireFiles || call.fileBytes >= 0);
  // Ids are used up only by successful opens and don't repeat: open, failed open, open gives 1, 0,
  // 2.
  call.device = ok ? nextDevice_++ : 0;
  calls.push_back(call);
  if (ok) {
    // The new sequence displaces one still open, whose id is refused from here on.
    openDevice = call.device;
    sequencePlaying = false;
    notify_ = nullptr;
  }
  return call.device;
}

std::optional<uint32_t> HeadlessAudio::SequenceLength(uint32_t device) {
  AudioCall call = Call(AudioCallKind::SequenceLength);
  call.device = device;
  calls.push_back(call);
  if (failLength || device == 0 || device != openDevice) return std::nullopt;
  return 60000;
}

bool HeadlessAudio::PlaySequence(uint32_t device, std::optional<uint32_t> fromMs,
                                 std::optional<uint32_t> toMs, SaverWindow* notify) {
  AudioCall call = Call(AudioCallKind::PlaySequence);
  call.device = device;
  call.fromMs = fromMs;
  call.toMs = toMs;
  call.notify = notify != nullptr;
  calls.push_back(call);
  // A refused play leaves an earlier play and its pending notice as they were.
  if (failPlay || device == 0 || device != openDevice) return false;
  sequencePlaying = true;
  notify_ = notify;  // a new play supersedes the old one's notice
  return true;
}

bool HeadlessAudio::StopSequence(uint32_t device) {
  AudioCall call = Call(AudioCallKind::StopSequence);
  call.device = device;
  calls.push_back(call);
  if (failStop || device == 0 || device != openDevice) return false;
  sequencePlaying = false;
  notify_ = nullptr;
  return true;
}

void HeadlessAudio::CloseSequence(uint32_t device, bool wait) {
  AudioCall call = Call(AudioCallKind::CloseSequence);
  call.device = device;
  call.wait = wait;
  calls.push_back(call);
  // Closing a stale id is logged but doesn't disturb the sequence now open.
  if (device != 0 && device == openDevice) {
    openDevice = 0;
    sequencePlaying = false;
    notify_ = nullptr;
  }
}

bool HeadlessAudio::FinishSequence() {
  if (!sequencePlaying) return false;
  sequencePlaying = false;
  SaverWindow* target = notify_;
  // Cleared before posting, so one play gives at most one notice. The device stays open and can be
  // played again.
  notify_ = nullptr;
  if (!target) return false;
  target->Post(WindowMessage{SaverMessage::MusicNotify, kMusicNotifySuccessful, openDevice});
  return true;
}

std::vector<AudioCall> HeadlessAudio::CallsOf(AudioCallKind kind) const {
  std::vector<AudioCall> out;
  for (const AudioCall& c : calls)
    if (c.kind == kind) out.push_back(c);
  return out;
}

#include "engine/sound/music_player.h"

#include <optional>

#include "engine/core/services.h"
#include "engine/platform/audio.h"
#include "engine/platform/saver_window.h"

MusicPlayer::MusicPlayer(Platform& platform, Services& services) : platform_(platform) {
  Audio* audio = platform_.audio;
  if (!audio) return;  // a tool without audio: no MIDI output at all
  nMidiDevices = audio->MidiOutputDevices();
  if (nMidiDevices != 0 && !audio->QueryMidiMapper()) nMidiDevices = 0;
  // Without MIDI output nobody would send a notice: no receiver is needed.
  if (nMidiDevices == 0) return;
  if (!platform_.window) {
    services.ExitWithCode(ExitCode::MusicWindow);
    return;
  }
  hNotifyWnd = platform_.window;
}

MusicPlayer::~MusicPlayer() {
  // With the receiver null, NotifyProc still consumes a notice but no longer passes it to
  // OnNotify, so no repeat can start during teardown.
  hNotifyWnd = nullptr;
  Close();
}

bool MusicPlayer::Open(const char* file) {
  Audio* audio = platform_.audio;
  // A device still open would be lost by the new one: close it first.
  if (bPlaying || nDeviceId != 0) {
    Close();
  }
  if (!audio || !file) return false;
  const uint32_t device = audio->OpenSequence(file);
  if (device == 0) return false;
  nDeviceId = device;
  // Only success counts here; the length itself is not kept.
  if (!audio->SequenceLength(nDeviceId)) {
    CloseAfterFailure();
    return false;
  }
  return true;
}

bool MusicPlayer::Play(int32_t loops, uint32_t from, uint32_t to) {
  nLoops = loops;
  nFrom = from;
  nTo = to;
  return StartPlay(false);
}

bool MusicPlayer::StartPlay(bool fromAlways) {
  Audio* audio = platform_.audio;
  if (!audio || nDeviceId == 0) return false;
  std::optional<uint32_t> from;
  if (fromAlways || nFrom != 0) from = nFrom;
  std::optional<uint32_t> to;
  if (nTo != kTrackEnd) to = nTo;
  if (!audio->PlaySequence(nDeviceId, from, to, hNotifyWnd)) {
    CloseAfterFailure();
    return false;
  }
  bPlaying = true;
  return true;
}

void MusicPlayer::OnNotify() {
  // A play that fails to start has closed the device: nothing is left to do.
  if (nLoops == -1) {
    (void)StartPlay(true);
  } else if (nLoops > 0) {
    --nLoops;
    (void)StartPlay(true);
  } else {
    Close();
  }
}

void MusicPlayer::Stop() {
  Audio* audio = platform_.audio;
  if (!audio || nDeviceId == 0) return;
  if (!audio->StopSequence(nDeviceId)) {
    CloseAfterFailure();
    return;
  }
  bPlaying = false;
}

void MusicPlayer::Close() {
  Audio* audio = platform_.audio;
  if (audio && nDeviceId != 0) audio->CloseSequence(nDeviceId, true);
  bPlaying = false;
  nDeviceId = 0;
}

void MusicPlayer::CloseAfterFailure() {
  Audio* audio = platform_.audio;
  if (audio && nDeviceId != 0) audio->CloseSequence(nDeviceId, false);
  // A closed device is never spoken to again.
  bPlaying = false;
  nDeviceId = 0;
}

bool MusicPlayer::NotifyProc(const WindowMessage& message) {
  if (message.message != SaverMessage::MusicNotify) return false;
  if (hNotifyWnd) OnNotify();
  return true;
}

/*
 * Plays waves and MIDI sequences by passing each request straight to the system's multimedia
 * calls, keeping no state of its own. A wave needs no handle, while a sequence is known by the
 * device number OpenSequence returns, which the caller passes to the later calls and finally to
 * CloseSequence. SequenceLength also sets that device's time unit, so it comes before a
 * PlaySequence that gives positions.
 */
#include "platform/win32/win32_audio.h"

// windows.h before the headers that build on it.
// clang-format off
#include <windows.h>
#include <mmsystem.h>
// clang-format on

#include <cstdio>

#include "engine/core/services.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_window.h"

namespace {

// `format` must take a string and then a long long, in that order; a caller with no text passes ""
// for the string.
void Trace(const char* format, const char* text, long long value) {
  if (!DebugLogEnabled()) return;
  std::fprintf(stderr, format, text, value);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

}  // namespace

Win32Audio::~Win32Audio() { SilenceAll(); }

void Win32Audio::SilenceAll() { sndPlaySoundW(nullptr, 0); }

bool Win32Audio::PlayWave(const std::string& path, bool loop) {
  // SND_ASYNC returns while the wave is still playing, and SND_LOOP is valid only together with
  // it.
  const BOOL played = sndPlaySoundW(WidePath(path).c_str(), SND_ASYNC | (loop ? SND_LOOP : 0));
  Trace("sndPlaySoundW %s: %lld", path.c_str(), static_cast<long long>(played));
  return played != FALSE;
}

void Win32Audio::StopWave() { sndPlaySoundW(nullptr, 0); }

int32_t Win32Audio::MidiOutputDevices() {
  const UINT devices = midiOutGetNumDevs();
  Trace("%smidiOutGetNumDevs: %lld", "", static_cast<long long>(devices));
  return int32_t(devices);
}

bool Win32Audio::QueryMidiMapper() {
  MIDIOUTCAPSA caps{};
  return midiOutGetDevCapsA(MIDI_MAPPER, &caps, sizeof caps) == MMSYSERR_NOERROR;
}

// Returns 0 when the open fails, so 0 must not be used as a device.
uint32_t Win32Audio::OpenSequence(const std::string& path) {
  const std::wstring element = WidePath(path);
  MCI_OPEN_PARMSW open{};
  open.lpstrDeviceType = L"sequencer";
  open.lpstrElementName = element.c_str();
  const MCIERROR error =
      mciSendCommandW(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, DWORD_PTR(&open));
  Trace("MCI MCI_OPEN sequencer %s: error %lld", path.c_str(), static_cast<long long>(error));
  return error == 0 ? uint32_t(open.wDeviceID) : 0;
}

std::optional<uint32_t> Win32Audio::SequenceLength(uint32_t device) {
  MCI_SET_PARMS set{};
  // Set before the length is asked for, since MCI answers in the device's current time format.
  set.dwTimeFormat = MCI_FORMAT_MILLISECONDS;
  MCIERROR error = mciSendCommandW(device, MCI_SET, MCI_SET_TIME_FORMAT, DWORD_PTR(&set));
  Trace("MCI %s: error %lld", "MCI_SET time format", static_cast<long long>(error));
  if (error != 0) return std::nullopt;
  MCI_STATUS_PARMS status{};
  // Only the success of this query counts: the port itself is not read, but an error means no
  // length.
  status.dwItem = MCI_SEQ_STATUS_PORT;
  error = mciSendCommandW(device, MCI_STATUS, MCI_STATUS_ITEM, DWORD_PTR(&status));
  Trace("MCI %s: error %lld", "MCI_STATUS port", static_cast<long long>(error));
  if (error != 0) return std::nullopt;
  status = MCI_STATUS_PARMS{};
  status.dwItem = MCI_STATUS_LENGTH;
  status.dwTrack = 1;
  error = mciSendCommandW(device, MCI_STATUS, MCI_STATUS_ITEM | MCI_TRACK, DWORD_PTR(&status));
  Trace("MCI %s: error %lld", "MCI_STATUS length", static_cast<long long>(error));
  if (error != 0) return std::nullopt;
  return uint32_t(status.dwReturn);
}

// True means that playing has started, not that it has ended: without MCI_WAIT the command returns
// at once.
bool Win32Audio::PlaySequence(uint32_t device, std::optional<uint32_t> fromMs,
                              std::optional<uint32_t> toMs, SaverWindow* notify) {
  MCI_PLAY_PARMS play{};
  DWORD flags = 0;
  // A null `notify`, or a window without a handle yet, still plays, but no notice comes at the
  // end.
  if (auto* window = dynamic_cast<Win32SaverWindow*>(notify); window && window->Handle()) {
    play.dwCallback = DWORD_PTR(window->Handle());
    flags |= MCI_NOTIFY;
  }
  // Zero differs from absent: 0 sets MCI_FROM and plays from the beginning, while no value leaves
  // the flag out and plays from the current position.
  if (fromMs) {
    play.dwFrom = *fromMs;
    flags |= MCI_FROM;
  }
  if (toMs) {
    play.dwTo = *toMs;
    flags |= MCI_TO;
  }
  const MCIERROR error = mciSendCommandW(device, MCI_PLAY, flags, DWORD_PTR(&play));
  Trace("MCI %s: error %lld",
        flags & MCI_NOTIFY ? "MCI_PLAY with a notice" : "MCI_PLAY without a notice",
        static_cast<long long>(error));
  return error == 0;
}

bool Win32Audio::StopSequence(uint32_t device) {
  return mciSendCommandW(device, MCI_STOP, 0, 0) == 0;
}

void Win32Audio::CloseSequence(uint32_t device, bool wait) {
  mciSendCommandW(device, MCI_CLOSE, wait ? MCI_WAIT : 0, 0);
}

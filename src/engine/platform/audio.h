#pragma once
// The audio seam: one wave sound at a time in the background, and a MIDI
// sequencer whose plays announce their end through the saver's message queue.
// A front-end implements it over whatever audio layer it has; the engine only
// relies on what is written here.
#include <cstdint>
#include <optional>
#include <string>

class SaverWindow;

// The wParam of a SaverMessage::MusicNotify: the play reached its end.
inline constexpr int64_t kMusicNotifySuccessful = 1;

class Audio {
 public:
  virtual ~Audio() = default;

  // Starts the wave file `path` in the background, once or looping without
  // end. A new wave sound replaces the one playing. False when it cannot be
  // played (the caller may ignore it: a sound that cannot play is silent).
  virtual bool PlayWave(const std::string& path, bool loop) = 0;
  // Silences the wave sound playing, if any.
  virtual void StopWave() = 0;

  // Number of MIDI output devices; 0 when there is no MIDI output.
  virtual int32_t MidiOutputDevices() = 0;
  // True when the default MIDI output (the mapper) answers its capability
  // query; a MIDI output that does not is treated as absent.
  [[nodiscard]] virtual bool QueryMidiMapper() = 0;

  // Opens `path` on the sequencer; the new device id, or 0 when it cannot be
  // opened (then nothing is open).
  virtual uint32_t OpenSequence(const std::string& path) = 0;
  // Length of the opened sequence in milliseconds; nullopt when the device
  // cannot tell it (the file is no playable sequence).
  virtual std::optional<uint32_t> SequenceLength(uint32_t device) = 0;
  // Plays the open device from `fromMs` (nullopt: from where it stands) to
  // `toMs` (nullopt: to the end). When `notify` is given, exactly one
  // SaverMessage::MusicNotify is posted to it when the play reaches its end;
  // none is posted for a play that is stopped, superseded or closed. False
  // when the play cannot start.
  [[nodiscard]] virtual bool PlaySequence(uint32_t device, std::optional<uint32_t> fromMs,
                                          std::optional<uint32_t> toMs, SaverWindow* notify) = 0;
  // Stops the play of `device`; false on failure.
  [[nodiscard]] virtual bool StopSequence(uint32_t device) = 0;
  // Closes `device`; `wait` asks to return only once it is closed.
  virtual void CloseSequence(uint32_t device, bool wait) = 0;
};

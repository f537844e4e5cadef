#pragma once
// The audio seam on Win32's multimedia layer: waves through sndPlaySoundW
// (one at a time, a new one replacing the one playing), MIDI through the MCI
// sequencer, whose completion notices (MM_MCINOTIFY) go to the saver window.
// With GBX_DEBUG set, every call and its result is traced on standard error.
#include "engine/platform/audio.h"

class Win32Audio : public Audio {
 public:
  ~Win32Audio() override;

  [[nodiscard]] bool PlayWave(const std::string& path, bool loop) override;
  void StopWave() override;
  int32_t MidiOutputDevices() override;
  [[nodiscard]] bool QueryMidiMapper() override;
  uint32_t OpenSequence(const std::string& path) override;
  std::optional<uint32_t> SequenceLength(uint32_t device) override;
  [[nodiscard]] bool PlaySequence(uint32_t device, std::optional<uint32_t> fromMs,
                                  std::optional<uint32_t> toMs, SaverWindow* notify) override;
  [[nodiscard]] bool StopSequence(uint32_t device) override;
  void CloseSequence(uint32_t device, bool wait) override;

  // Stops every sound, so that no file of ours stays open in the player.
  static void SilenceAll();
};

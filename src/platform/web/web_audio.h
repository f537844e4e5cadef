#pragma once
// Sound in the page: the engine's files are read from the in-memory file
// system and handed whole to the page, which decodes the waves with Web
// Audio and plays the MIDI track on its SoundFont synthesizer. The page
// tells the end of a play back through gbx_music_ended.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/platform/audio.h"

class WebAudio : public Audio {
 public:
  // `frame` counts the show's frames, for the page's log of sound calls.
  explicit WebAudio(const int64_t& frame) : frame_(frame) {}

  bool PlayWave(const std::string& path, bool loop) override;
  void StopWave() override;
  int32_t MidiOutputDevices() override { return 1; }
  [[nodiscard]] bool QueryMidiMapper() override { return true; }
  uint32_t OpenSequence(const std::string& path) override;
  std::optional<uint32_t> SequenceLength(uint32_t device) override;
  [[nodiscard]] bool PlaySequence(uint32_t device, std::optional<uint32_t> fromMs,
                                  std::optional<uint32_t> toMs, SaverWindow* notify) override;
  [[nodiscard]] bool StopSequence(uint32_t device) override;
  void CloseSequence(uint32_t device, bool wait) override;

  // The page's synthesizer reached the end of the play of `device`: the
  // notice the play asked for is posted.
  void PlayEnded(uint32_t device);

 private:
  const int64_t& frame_;
  uint32_t device_ = 0;  // 0: no sequence open
  uint32_t nextDevice_ = 1;
  std::vector<uint8_t> midi_;
  std::optional<uint32_t> lengthMs_;
  SaverWindow* notify_ = nullptr;
};

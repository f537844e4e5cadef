#pragma once
// The show's sound track for a video: an audio front-end that plays nothing
// but keeps every sound the show starts and stops on the show's own clock
// (the effects as the wave files they are, the music rendered with
// FluidSynth and the saver's SoundFont), and mixes them into 48 kHz stereo,
// a stretch at a time as the show goes on.
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/status.h"
#include "engine/platform/audio.h"

inline constexpr int32_t kSoundRate = 48000;  // samples a second, each a stereo pair

// A sound as stereo pairs at kSoundRate, interleaved left, right.
struct SoundSamples {
  std::vector<float> pairs;
  [[nodiscard]] int64_t Length() const { return int64_t(pairs.size() / 2); }
};

// The wave file at `path` decoded (any format FFmpeg reads) into `samples`.
[[nodiscard]] Status DecodeSound(const std::string& path, SoundSamples& samples);

class MidiRendering;

class SoundTrack : public Audio {
 public:
  // `soundFont`: the SoundFont the music is played with ("" or a missing
  // file: the music is left out, said once on standard error).
  explicit SoundTrack(std::string soundFont);
  ~SoundTrack() override;
  SoundTrack(const SoundTrack&) = delete;
  SoundTrack& operator=(const SoundTrack&) = delete;

  // The show's clock: what is started or stopped from now on happens at
  // `micros`; a play of the music that has reached its end by then is
  // announced (the saver's sequencer posts its notice so).
  void SetTime(int64_t micros);
  // Adds the sound of [from, to) (samples from the start) to `pairs`, which
  // holds (to - from) stereo pairs; every sound that starts at `from` or
  // before must have been started. The stretches asked for follow each other.
  void MixInto(int64_t from, int64_t to, float* pairs);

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

 private:
  // One sound heard from `start` to `end` (a sample of the track; INT64_MAX
  // until it is cut): a wave from its beginning, looping or not, or the music
  // from `offset`, up to `stop`.
  struct Voice {
    int64_t start = 0;
    int64_t end = INT64_MAX;
    std::shared_ptr<const SoundSamples> wave;
    bool loop = false;
    std::shared_ptr<MidiRendering> music;
    int64_t offset = 0;
    int64_t stop = INT64_MAX;
  };
  // The decoded wave at `path`, read once per file and size.
  std::shared_ptr<const SoundSamples> WaveAt(const std::string& path);
  void Cut(std::optional<std::list<Voice>::iterator>& voice);

  std::string soundFont_;
  bool fontMissingSaid_ = false;
  int64_t now_ = 0;  // in samples
  std::list<Voice> voices_;
  std::optional<std::list<Voice>::iterator> wave_;   // the voice of the wave playing
  std::optional<std::list<Voice>::iterator> music_;  // the voice of the music playing
  std::map<std::string, std::shared_ptr<const SoundSamples>> waves_;
  std::shared_ptr<MidiRendering> sequence_;  // the open sequence
  std::optional<int64_t> sequenceLength_;    // to its last event, in samples, when readable
  uint32_t device_ = 0;
  uint32_t nextDevice_ = 1;
  SaverWindow* notify_ = nullptr;  // the receiver of the current play's end
};

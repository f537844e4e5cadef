#pragma once
// Audio for tests and `gbx render`: plays nothing, records every call, and
// lets the caller set the MIDI device count, script failures and end the
// current MIDI play (which posts the completion notice the way a real
// sequencer would).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/platform/audio.h"

enum class AudioCallKind {
  PlayWave,
  StopWave,
  QueryMidiMapper,
  OpenSequence,
  SequenceLength,
  PlaySequence,
  StopSequence,
  CloseSequence,
};

struct AudioCall {
  AudioCallKind kind;
  std::string path;                // PlayWave, OpenSequence
  bool loop = false;               // PlayWave
  int64_t fileBytes = -1;          // PlayWave, OpenSequence: size of the file then; -1 missing
  uint32_t device = 0;             // sequence calls (OpenSequence: the id handed out)
  std::optional<uint32_t> fromMs;  // PlaySequence
  std::optional<uint32_t> toMs;    // PlaySequence
  bool notify = false;             // PlaySequence: a notice was asked for
  bool wait = false;               // CloseSequence
};

class HeadlessAudio : public Audio {
 public:
  [[nodiscard]] bool PlayWave(const std::string& path, bool loop) override;
  void StopWave() override;
  int32_t MidiOutputDevices() override { return midiDevices; }
  [[nodiscard]] bool QueryMidiMapper() override;
  uint32_t OpenSequence(const std::string& path) override;
  std::optional<uint32_t> SequenceLength(uint32_t device) override;
  [[nodiscard]] bool PlaySequence(uint32_t device, std::optional<uint32_t> fromMs,
                                  std::optional<uint32_t> toMs, SaverWindow* notify) override;
  [[nodiscard]] bool StopSequence(uint32_t device) override;
  void CloseSequence(uint32_t device, bool wait) override;

  // Ends the current MIDI play as if it had reached its end: posts the notice
  // when one was asked for. False when no play was running or none was asked.
  [[nodiscard]] bool FinishSequence();

  // Calls of one kind, in order.
  std::vector<AudioCall> CallsOf(AudioCallKind kind) const;

  // Settings.
  int32_t midiDevices = 1;
  bool failMapperQuery = false;
  bool failOpen = false;
  bool failLength = false;
  bool failPlay = false;
  bool failStop = false;
  // A missing file fails OpenSequence (and PlayWave) as a real layer would.
  bool requireFiles = true;

  // What is going on now.
  std::string wave;  // the wave sound playing; empty when silent
  bool waveLooping = false;
  uint32_t openDevice = 0;  // 0: none open
  bool sequencePlaying = false;

  std::vector<AudioCall> calls;

 private:
  uint32_t nextDevice_ = 1;
  SaverWindow* notify_ = nullptr;
};

#pragma once
// The audio seam on SDL_mixer: the wave player on one mixer channel (a new
// sound replaces the one playing), and the MIDI sequencer as SDL_mixer's
// music (FluidSynth with the small TimGM6mb SoundFont, else Timidity with
// freepats). The end of a play (the decoder's, or a timer's at the track's
// length or the requested end) is seen off the main thread; it travels to the
// main thread as an SDL event and becomes the saver's MusicNotify there. With
// no audio device everything is silent and nothing fails.
#include <SDL.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "engine/platform/audio.h"

struct Mix_Chunk;
struct _Mix_Music;

// Routes the messages that the audio libraries print on their own (ALSA's
// "cannot find card" lines where there is no sound card) away from standard
// error; the saver says once that it plays silently instead.
void QuietAudioLibrary();

class SdlAudio : public Audio {
 public:
  SdlAudio() = default;
  ~SdlAudio() override;
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  // Opens the audio device. False (and a silent show) when there is none.
  [[nodiscard]] bool Start();
  [[nodiscard]] bool Started() const { return open_; }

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

  // Hands the audio layer's own events (a play's end) to the sequencer; the
  // window passes on every event that is not window input. True when the
  // event was the audio layer's.
  [[nodiscard]] bool HandleEvent(const SDL_Event& event);

 private:
  struct Wave {
    Mix_Chunk* chunk = nullptr;
    int64_t size = -1;
    int64_t modified = 0;
  };
  // The loaded sound of `path`, loaded afresh when the file has changed.
  Mix_Chunk* WaveFor(const std::string& path);
  // Halts the music so that its end brings no notice.
  void HaltQuietly();

  bool open_ = false;
  std::map<std::string, Wave> waves_;
  _Mix_Music* music_ = nullptr;
  uint32_t device_ = 0;  // the open sequence; 0 = none
  uint32_t nextDevice_ = 1;
  std::optional<uint32_t> lengthMs_;
  bool playing_ = false;
  SaverWindow* notify_ = nullptr;
  SDL_TimerID stopTimer_ = 0;
};

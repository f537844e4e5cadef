#include "platform/sdl/sdl_audio.h"

#include <SDL_mixer.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <atomic>

#include "engine/platform/saver_window.h"
#include "platform/headless/sound_font.h"
#include "platform/sdl/midi_length.h"

namespace {

constexpr const char* kSoundFont = kSaverSoundFont;
constexpr const char* kFreepats = "/etc/timidity/freepats.cfg";
constexpr int kWaveChannel = 0;

// The event type of the audio layer's notices, registered once.
Uint32 theMusicEvent = 0;
// Which play an end belongs to: bumped whenever a play is started, stopped or
// closed, so that the end of an old play is recognised as stale.
std::atomic<uint32_t> thePlay{0};

enum NoticeCode { kPlayFinished = 1, kPlayReachedTo = 2 };

void PushNotice(int code, uint32_t play) {
  SDL_Event event;
  SDL_zero(event);
  event.type = theMusicEvent;
  event.user.code = code;
  // The play's number rides in the pointer; it is never followed.
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  event.user.data1 = reinterpret_cast<void*>(uintptr_t(play));
  SDL_PushEvent(&event);
}

// Runs on the audio thread (or inside Mix_HaltMusic): only pushes an event.
void MusicFinished() { PushNotice(kPlayFinished, thePlay.load()); }

// Runs on SDL's timer thread; `play` is the play it was armed for, so a
// timer that fires while a newer play starts cannot end that one.
Uint32 ReachedTo(Uint32, void* play) {
  PushNotice(kPlayReachedTo, uint32_t(reinterpret_cast<uintptr_t>(play)));
  return 0;
}

[[nodiscard]] bool FileExists(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// ALSA's error handler type and a handler that drops the message.
using AlsaErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
void DropAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

void QuietAudioLibrary() {
  // SDL opens ALSA itself at run time, so the saver does not link it: the
  // handler is set in the same library, opened here first and kept open.
  static void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
  if (!alsa) return;
  using SetHandler = int (*)(AlsaErrorHandler);
  if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
    set(DropAlsaMessage);
}

SdlAudio::~SdlAudio() {
  if (!open_) return;
  if (stopTimer_) SDL_RemoveTimer(stopTimer_);
  Mix_HookMusicFinished(nullptr);
  Mix_HaltMusic();
  Mix_HaltChannel(-1);
  if (music_) Mix_FreeMusic(music_);
  for (auto& [path, wave] : waves_) Mix_FreeChunk(wave.chunk);
  Mix_CloseAudio();
  Mix_Quit();
  SDL_QuitSubSystem(SDL_INIT_AUDIO | SDL_INIT_TIMER);
}

bool SdlAudio::Start() {
  if (open_) return true;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO | SDL_INIT_TIMER) != 0) return false;
  // A SoundFont that cannot be opened would fail every MIDI file, so it is
  // named only when it is there; Timidity with freepats is the fallback.
  if (FileExists(kSoundFont)) Mix_SetSoundFonts(kSoundFont);
  if (FileExists(kFreepats)) Mix_SetTimidityCfg(kFreepats);
  Mix_Init(MIX_INIT_MID);
  if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 2048) != 0) {
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO | SDL_INIT_TIMER);
    return false;
  }
  Mix_AllocateChannels(1);
  if (theMusicEvent == 0) theMusicEvent = SDL_RegisterEvents(1);
  Mix_HookMusicFinished(MusicFinished);
  open_ = true;
  return true;
}

Mix_Chunk* SdlAudio::WaveFor(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  const int64_t modified = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  Wave& wave = waves_[path];
  if (wave.chunk && wave.size == int64_t(st.st_size) && wave.modified == modified)
    return wave.chunk;
  if (wave.chunk) {
    // It may be the one playing.
    Mix_HaltChannel(kWaveChannel);
    Mix_FreeChunk(wave.chunk);
  }
  wave.chunk = Mix_LoadWAV(path.c_str());
  wave.size = int64_t(st.st_size);
  wave.modified = modified;
  if (!wave.chunk) waves_.erase(path);
  return waves_.count(path) ? wave.chunk : nullptr;
}

bool SdlAudio::PlayWave(const std::string& path, bool loop) {
  if (!open_) return false;
  Mix_HaltChannel(kWaveChannel);  // even a sound that fails replaces the old one
  Mix_Chunk* chunk = WaveFor(path);
  if (!chunk) return false;
  return Mix_PlayChannel(kWaveChannel, chunk, loop ? -1 : 0) == kWaveChannel;
}

void SdlAudio::StopWave() {
  if (open_) Mix_HaltChannel(kWaveChannel);
}

int32_t SdlAudio::MidiOutputDevices() { return open_ && Mix_HasMusicDecoder("MIDI") ? 1 : 0; }

bool SdlAudio::QueryMidiMapper() { return MidiOutputDevices() > 0; }

void SdlAudio::HaltQuietly() {
  playing_ = false;
  if (stopTimer_) {
    SDL_RemoveTimer(stopTimer_);
    stopTimer_ = 0;
  }
  // The hook runs inside Mix_HaltMusic or has run before it took the audio
  // lock, so after the bump no end of this play can look current.
  Mix_HaltMusic();
  ++thePlay;
}

uint32_t SdlAudio::OpenSequence(const std::string& path) {
  if (!open_ || MidiOutputDevices() == 0) return 0;
  if (device_) CloseSequence(device_, true);
  _Mix_Music* music = Mix_LoadMUS(path.c_str());
  if (!music) return 0;
  music_ = music;
  device_ = nextDevice_++;
  if (device_ == 0) device_ = nextDevice_++;
  const double seconds = Mix_MusicDuration(music);
  if (seconds > 0) {
    lengthMs_ = uint32_t(seconds * 1000.0);
  } else {
    lengthMs_ = MidiFileLengthMs(path);
  }
  return device_;
}

std::optional<uint32_t> SdlAudio::SequenceLength(uint32_t device) {
  if (device == 0 || device != device_) return std::nullopt;
  return lengthMs_;
}

bool SdlAudio::PlaySequence(uint32_t device, std::optional<uint32_t> fromMs,
                            std::optional<uint32_t> toMs, SaverWindow* notify) {
  if (device == 0 || device != device_ || !music_) return false;
  HaltQuietly();
  if (Mix_PlayMusic(music_, 1) != 0) return false;
  const uint32_t from = fromMs.value_or(0);
  // Where the decoder cannot seek, the play runs from the beginning.
  if (from > 0) Mix_SetMusicPosition(double(from) / 1000.0);
  // The play ends at `to`, else at the track's length: FluidSynth reports
  // its end only seconds after the last note, which would leave a looping
  // track silent in between.
  const std::optional<uint32_t> end = toMs ? toMs : lengthMs_;
  if (end && *end > from) {
    stopTimer_ =
        // NOLINTNEXTLINE(performance-no-int-to-ptr): the play's number, as above
        SDL_AddTimer(*end - from, ReachedTo, reinterpret_cast<void*>(uintptr_t(thePlay.load())));
  }
  playing_ = true;
  notify_ = notify;
  return true;
}

bool SdlAudio::StopSequence(uint32_t device) {
  if (device == 0 || device != device_) return false;
  HaltQuietly();
  return true;
}

void SdlAudio::CloseSequence(uint32_t device, bool wait) {
  (void)wait;  // closing is immediate here
  if (device == 0 || device != device_) return;
  HaltQuietly();
  Mix_FreeMusic(music_);
  music_ = nullptr;
  device_ = 0;
  lengthMs_.reset();
  notify_ = nullptr;
}

bool SdlAudio::HandleEvent(const SDL_Event& event) {
  if (theMusicEvent == 0 || event.type != theMusicEvent) return false;
  const uint32_t play = uint32_t(reinterpret_cast<uintptr_t>(event.user.data1));
  if (!playing_ || play != thePlay.load()) return true;  // a stopped or older play
  if (event.user.code == kPlayReachedTo) {
    // The end asked for: halt without a second notice.
    playing_ = false;
    stopTimer_ = 0;
    Mix_HaltMusic();
    ++thePlay;
  }
  playing_ = false;
  if (notify_) {
    notify_->Post(
        WindowMessage{SaverMessage::MusicNotify, kMusicNotifySuccessful, int64_t(device_)});
  }
  return true;
}

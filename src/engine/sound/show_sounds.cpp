#include "engine/sound/show_sounds.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "engine/core/file_names.h"
#include "engine/core/services.h"
#include "engine/platform/audio.h"
#include "engine/platform/file_system.h"
#include "engine/platform/host.h"
#include "engine/project/project_content.h"
#include "engine/sound/music_player.h"
#include "engine/sound/pending_sounds.h"

namespace {

constexpr const char* kFileNames[] = {"temp1.mid", "temp1.wav", "temp2.wav", "temp3.wav",
                                      "temp4.wav"};

// Writes `bytes` bytes to the new file `path`, as many as the file system
// takes; the number that is safely in the file (0 when it cannot be created
// or completed).
int64_t WriteBytes(FileSystem& files, const std::string& path, const uint8_t* data, int64_t bytes) {
  std::unique_ptr<OutputFile> out = files.OpenForWriting(path, CreateMode::Replace);
  if (!out) return 0;
  const int64_t done = bytes > 0 ? int64_t(out->Write(data, size_t(bytes))) : 0;
  if (!out->Close()) return 0;
  return done;
}

}  // namespace

ShowSounds::ShowSounds(Platform& platform, Services& services, MusicPlayer& music)
    : platform_(platform), services_(services), music_(music) {}

ShowSounds::~ShowSounds() { RemoveWritten(); }

bool ShowSounds::MakeDirectory() {
  if (!directory_.empty()) return true;
  if (!platform_.files) return false;
  directory_ = platform_.files->MakePrivateFolder(kPrivateFolderPrefix);
  if (directory_.empty()) return false;
  for (int f = 0; f < kFileCount; ++f) paths_[f] = directory_ + "/" + kFileNames[f];
  return true;
}

const char* ShowSounds::WrittenPath(SoundFile file) const {
  return written_[file] ? paths_[file].c_str() : nullptr;
}

void ShowSounds::RemoveWritten() {
  if (directory_.empty() || !platform_.files) return;
  // What cannot be removed stays: nothing more can be done about it here.
  for (int f = 0; f < kFileCount; ++f) {
    if (written_[f]) (void)platform_.files->Remove(paths_[f]);
    written_[f] = false;
  }
  // Fails, harmlessly, if someone else put a file there: theirs is kept.
  (void)platform_.files->Remove(directory_);
  directory_.clear();
}

// Writes sound buffer `entry` into `file` of the show's folder. On a
// shortfall: the message, the exit request, and what was written is removed.
bool ShowSounds::WriteSoundFile(ProjectContent& project, SoundFile file, int entry) {
  const int64_t size = project.anSoundSize[entry] > 0 ? project.anSoundSize[entry] : 0;
  int64_t written = 0;
  if (MakeDirectory()) {
    written_[file] = true;
    int64_t room = size;
    // A full disk takes only what fits; asking first lets a host tell.
    if (std::optional<uint64_t> free = platform_.host.FreeSpace(directory_))
      if (*free < uint64_t(room)) room = int64_t(*free);
    written = WriteBytes(*platform_.files, paths_[file], project.apSoundData[entry].get(), room);
  }
  if (written >= size) return true;

  char text[256];
  std::snprintf(text, sizeof text,
                entry == kBackgroundTrack
                    ? "Insufficent disk space for Gambolix screensaver to re-save background "
                      "soundtrack; please free at least %ldk\n"
                    : "Insufficent disk space for Gambolix screensaver to re-save a .wav "
                      "soundtrack; please free at least %ldk\n",
                long((size - written) / 1000));
  platform_.host.ShowMessageBox(BoxKind::Information, "Information", text);
  // The program is to end here: ask for it and leave nothing behind.
  services_.ExitWithCode(ExitCode::Normal);
  services_.MarkFailed(text);
  RemoveWritten();
  return false;
}

namespace {

[[nodiscard]] bool TrackIsWave(const ProjectContent& project) {
  char name[kPathBytes];
  std::memcpy(name, project.szBackgroundTrack, sizeof name);
  name[sizeof name - 1] = '\0';
  const char* extension = FileExtension(name);
  return extension && EqualsIgnoringCase(extension, "wav");
}

}  // namespace

void ShowSounds::PlayEffect(SoundFile file) {
  Audio* audio = platform_.audio;
  const char* path = WrittenPath(file);
  if (audio && path) audio->PlayWave(path, false);
}

bool ShowSounds::WriteAndStartSounds(ProjectContent& project, bool soundEnabled) {
  if (!soundEnabled) {
    for (auto& data : project.apSoundData) data.reset();
    return true;
  }
  Audio* audio = platform_.audio;
  if (project.apSoundData[kBackgroundTrack]) {
    if (TrackIsWave(project)) {
      // A wave track would be cut off by every effect: it has none.
      for (int k = kEffect1; k <= kEffect3; ++k) project.apSoundData[k].reset();
      if (!WriteSoundFile(project, kTrackWav, kBackgroundTrack)) return false;
      if (audio) audio->PlayWave(WrittenPath(kTrackWav), project.bLoopBackgroundTrack);
    } else {
      if (!WriteSoundFile(project, kTrackMid, kBackgroundTrack)) return false;
      // A track that cannot be played is simply silent.
      if (music_.Open(WrittenPath(kTrackMid)))
        (void)music_.Play(project.bLoopBackgroundTrack ? -1 : 0, 0, kTrackEnd);
    }
  }
  for (int k = kEffect1; k <= kEffect3; ++k) {
    if (project.apSoundData[k] &&
        !WriteSoundFile(project, SoundFile(kEffect1File + k - kEffect1), k))
      return false;
  }
  return true;
}

void ShowSounds::PlaySounds(PendingSounds& pending, const ProjectContent& project) {
  if (silenced_) {
    pending.Reset();
    return;
  }
  if (pending.bBounceSoundPending) {
    pending.bBounceSoundPending = false;
    if (project.apSoundData[kEffect1]) PlayEffect(kEffect1File);
  }
  if (pending.bAppearSoundPending) {
    pending.bAppearSoundPending = false;
    if (project.apSoundData[kEffect2]) PlayEffect(kEffect2File);
  }
  if (pending.bExitSoundPending) {
    pending.bExitSoundPending = false;
    if (project.apSoundData[kEffect3]) PlayEffect(kEffect3File);
  }
}

void ShowSounds::Silence() {
  silenced_ = true;
  // Closed, not stopped: no end-of-play notice can start it again.
  music_.nLoops = 0;
  music_.Close();
  // An effect still sounding stops too.
  if (Audio* audio = platform_.audio) audio->StopWave();
}

void ShowSounds::StopAndRemoveSounds() {
  music_.Stop();
  if (directory_.empty()) return;
  // A looping wave track would otherwise outlive the show and its file.
  if (Audio* audio = platform_.audio; audio && written_[kTrackWav]) audio->StopWave();
  RemoveWritten();
}

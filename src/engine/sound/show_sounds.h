#pragma once
// The show's sounds: the background track and three effects are written to
// files in a private folder made for the show, the track is started, the
// effects that the motion behaviours request are played once per frame, and
// at the end everything written is removed again.
#include <string>

#include "engine/platform/platform.h"

class MusicPlayer;
class Services;
struct PendingSounds;
struct ProjectContent;

class ShowSounds {
 public:
  ShowSounds(Platform& platform, Services& services, MusicPlayer& music);
  // Removes whatever is still written.
  ~ShowSounds();
  ShowSounds(const ShowSounds&) = delete;
  ShowSounds& operator=(const ShowSounds&) = delete;

  // Writes the sounds and starts the background track (Initialise calls it
  // once, after the actor instances and the frame timer). With sound off the
  // four buffers are freed and nothing is written or played. A wave track
  // drops the effects. When a file cannot be written in full, the shortfall
  // is shown, the end of the program is requested with code 0, what was
  // written is removed and the rest is skipped. True when everything due was
  // written.
  [[nodiscard]] bool WriteAndStartSounds(ProjectContent& project, bool soundEnabled);

  // Plays the requested effects (bounce, appear, exit, in this order, so the
  // last one requested is heard) and clears every request, including those
  // for effects the show does not have. Runs once per frame.
  void PlaySounds(PendingSounds& pending, const ProjectContent& project);

  // Stops the background track and removes the files written and their
  // folder (Deinitialise calls it; a second call does nothing more).
  void StopAndRemoveSounds();

  // Stops the background track and every effect for the rest of the show,
  // the files left for StopAndRemoveSounds (a session that has played long
  // enough goes quiet, so that the display can sleep).
  void Silence();
  [[nodiscard]] bool Silenced() const { return silenced_; }

  // The private folder holding the sound files; empty when none.
  const std::string& SoundDirectory() const { return directory_; }

 private:
  // The fixed names inside the show's private folder.
  enum SoundFile { kTrackMid, kTrackWav, kEffect1File, kEffect2File, kEffect3File, kFileCount };

  // The folder, made on first use; false when it cannot be made.
  [[nodiscard]] bool MakeDirectory();
  [[nodiscard]] bool WriteSoundFile(ProjectContent& project, SoundFile file, int entry);
  // The path of `file` once written, else null.
  const char* WrittenPath(SoundFile file) const;
  void PlayEffect(SoundFile file);
  void RemoveWritten();

  Platform& platform_;
  Services& services_;
  MusicPlayer& music_;
  std::string directory_;
  std::string paths_[kFileCount];
  bool written_[kFileCount] = {};
  bool silenced_ = false;
};

#include "engine/sound/sound_effects.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "engine/actors/actor_instance.h"
#include "engine/platform/audio.h"
#include "engine/platform/host.h"
#include "engine/shell/services.h"
#include "engine/shell/viewer.h"

namespace {

// The fixed names inside the show's private directory.
enum SoundFile { kTrackMid, kTrackWav, kEffect1, kEffect2, kEffect3, kSoundFileCount };
constexpr const char* kSoundFileNames[kSoundFileCount] = {
    "temp1.mid", "temp1.wav", "temp2.wav", "temp3.wav", "temp4.wav"};

// One show's directory and the files written into it. The signal handler
// reads these tables, so they are plain arrays and flags that are set only
// after the paths they guard are complete.
struct SoundDirectorySlot {
  volatile sig_atomic_t inUse;
  volatile sig_atomic_t written[kSoundFileCount];
  const Viewer* owner;
  char directory[PATH_MAX];
  char files[kSoundFileCount][PATH_MAX];
};

// A few shows may run side by side in one process (tests do).
constexpr int kMaxSoundDirectories = 8;
SoundDirectorySlot theSlots[kMaxSoundDirectories];

void Publish() { std::atomic_signal_fence(std::memory_order_seq_cst); }

SoundDirectorySlot* FindSlot(const Viewer* viewer) {
  for (SoundDirectorySlot& slot : theSlots)
    if (slot.inUse && slot.owner == viewer) return &slot;
  return nullptr;
}

// Removes what was written into `slot` and its directory, then frees the slot.
// Async-signal-safe.
void RemoveSlot(SoundDirectorySlot& slot) {
  if (!slot.inUse) return;
  for (int f = 0; f < kSoundFileCount; ++f) {
    if (slot.written[f]) {
      unlink(slot.files[f]);
      slot.written[f] = 0;
    }
  }
  // Fails, harmlessly, if someone else put a file there: theirs is kept.
  rmdir(slot.directory);
  Publish();
  slot.inUse = 0;
}

void RemoveAtExit() { RemoveTemporarySoundFiles(); }

// The show's private directory, made on first use under $TMPDIR (or /tmp).
// Null when it cannot be made.
SoundDirectorySlot* SlotFor(const Viewer& viewer) {
  if (SoundDirectorySlot* slot = FindSlot(&viewer)) return slot;
  SoundDirectorySlot* slot = nullptr;
  for (SoundDirectorySlot& s : theSlots) {
    if (!s.inUse) {
      slot = &s;
      break;
    }
  }
  if (!slot) {
    DebugLog("No room for another temporary sound directory");
    return nullptr;
  }
  const char* base = std::getenv("TMPDIR");
  if (!base || base[0] != '/') base = "/tmp";
  char name[PATH_MAX];
  const int n = std::snprintf(name, sizeof name, "%s/gambolix-XXXXXX", base);
  // Room for the longest file name after the directory.
  if (n < 0 || size_t(n) + 12 >= sizeof name) return nullptr;
  if (!mkdtemp(name)) return nullptr;

  // Whatever way the process ends, the files go with it.
  static bool atExitRegistered = false;
  if (!atExitRegistered) atExitRegistered = std::atexit(RemoveAtExit) == 0;
  InstallSoundCleanupSignalHandlers();

  std::memcpy(slot->directory, name, size_t(n) + 1);
  for (int f = 0; f < kSoundFileCount; ++f) {
    slot->written[f] = 0;
    // Fits: the length was checked above.
    char* p = slot->files[f];
    std::memcpy(p, name, size_t(n));
    p[n] = '/';
    std::memcpy(p + n + 1, kSoundFileNames[f], std::strlen(kSoundFileNames[f]) + 1);
  }
  slot->owner = &viewer;
  Publish();
  slot->inUse = 1;
  return slot;
}

const char* WrittenPath(const Viewer& viewer, SoundFile file) {
  SoundDirectorySlot* slot = FindSlot(&viewer);
  if (!slot || !slot->written[file]) return nullptr;
  return slot->files[file];
}

// Writes `bytes` bytes to `path`, as many as the file system takes; the
// number that is safely in the file (0 when it cannot be created or closed).
int64_t WriteBytes(const char* path, const uint8_t* data, int64_t bytes) {
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return 0;
  int64_t done = 0;
  while (done < bytes) {
    const ssize_t n = write(fd, data + done, size_t(bytes - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (n == 0) break;
    done += n;
  }
  if (close(fd) != 0) return 0;
  return done;
}

// Writes sound buffer `entry` into `file` of the show's directory. On a
// shortfall: the message, the exit request, and what was written is removed.
bool WriteSoundFile(Viewer& viewer, SoundFile file, int entry) {
  const int64_t size = viewer.anSoundSize[entry] > 0 ? viewer.anSoundSize[entry] : 0;
  int64_t written = 0;
  if (SoundDirectorySlot* slot = SlotFor(viewer)) {
    // Recorded first, so that a signal during the write still removes it.
    slot->written[file] = 1;
    Publish();
    int64_t room = size;
    // A full disk takes only what fits; asking first lets a host tell.
    if (std::optional<uint64_t> free = viewer.platform.host.FreeSpace(slot->directory))
      if (*free < uint64_t(room)) room = int64_t(*free);
    written = WriteBytes(slot->files[file], viewer.apSoundData[entry].get(), room);
  }
  if (written >= size) return true;

  char text[256];
  std::snprintf(text, sizeof text,
                entry == 0
                    ? "Insufficent disk space for Gambolix screensaver to re-save background "
                      "soundtrack; please free at least %ldk\n"
                    : "Insufficent disk space for Gambolix screensaver to re-save a .wav "
                      "soundtrack; please free at least %ldk\n",
                long((size - written) / 1000));
  viewer.platform.host.ShowMessageBox(BoxKind::Information, "Information", text);
  // The program is to end here: ask for it and leave nothing behind.
  ExitWithCode(0);
  if (SoundDirectorySlot* slot = FindSlot(&viewer)) RemoveSlot(*slot);
  return false;
}

bool TrackIsWave(const Viewer& viewer) {
  char name[kPathBytes];
  std::memcpy(name, viewer.szBackgroundTrack, sizeof name);
  name[sizeof name - 1] = '\0';
  const char* extension = FileExtension(name);
  return extension && strcasecmp(extension, "wav") == 0;
}

void PlayEffect(Viewer& viewer, SoundFile file) {
  Audio* audio = viewer.platform.audio;
  const char* path = WrittenPath(viewer, file);
  if (audio && path) audio->PlayWave(path, false);
}

struct SavedAction {
  int signal;
  struct sigaction action;
  volatile sig_atomic_t saved;
};
SavedAction theSavedActions[] = {{SIGTERM, {}, 0}, {SIGINT, {}, 0}};

void CleanupSignalHandler(int signal) {
  const int savedErrno = errno;
  RemoveTemporarySoundFiles();
  // Give the signal back to whoever had it before and let it act again once
  // this handler returns (it is blocked while we run).
  for (SavedAction& s : theSavedActions) {
    if (s.signal == signal && s.saved) {
      sigaction(signal, &s.action, nullptr);
      s.saved = 0;
    }
  }
  raise(signal);
  errno = savedErrno;
}

}  // namespace

bool WriteAndStartSounds(Viewer& viewer) {
  if (!viewer.bSoundEnabled) {
    for (auto& data : viewer.apSoundData) data.reset();
    return true;
  }
  Audio* audio = viewer.platform.audio;
  if (viewer.apSoundData[0]) {
    if (TrackIsWave(viewer)) {
      // A wave track would be cut off by every effect: it has none.
      for (int k = 1; k <= 3; ++k) viewer.apSoundData[k].reset();
      if (!WriteSoundFile(viewer, kTrackWav, 0)) return false;
      if (audio) audio->PlayWave(WrittenPath(viewer, kTrackWav), viewer.bLoopBackgroundTrack != 0);
    } else {
      if (!WriteSoundFile(viewer, kTrackMid, 0)) return false;
      // A track that cannot be played is simply silent.
      viewer.music.Open(WrittenPath(viewer, kTrackMid));
      viewer.music.Play(viewer.bLoopBackgroundTrack ? -1 : 0, 0, kTrackEnd);
    }
  }
  for (int k = 1; k <= 3; ++k) {
    if (viewer.apSoundData[k] && !WriteSoundFile(viewer, SoundFile(kEffect1 + k - 1), k))
      return false;
  }
  return true;
}

void PlaySounds(Viewer& viewer) {
  if (bBounceSoundPending) {
    bBounceSoundPending = 0;
    if (viewer.apSoundData[1]) PlayEffect(viewer, kEffect1);
  }
  if (bAppearSoundPending) {
    bAppearSoundPending = 0;
    if (viewer.apSoundData[2]) PlayEffect(viewer, kEffect2);
  }
  if (bExitSoundPending) {
    bExitSoundPending = 0;
    if (viewer.apSoundData[3]) PlayEffect(viewer, kEffect3);
  }
}

void StopAndRemoveSounds(Viewer& viewer) {
  viewer.music.Stop();
  SoundDirectorySlot* slot = FindSlot(&viewer);
  if (!slot) return;
  // A looping wave track would otherwise outlive the show and its file.
  if (Audio* audio = viewer.platform.audio; audio && slot->written[kTrackWav]) audio->StopWave();
  RemoveSlot(*slot);
}

void RemoveTemporarySoundFiles() {
  for (SoundDirectorySlot& slot : theSlots) RemoveSlot(slot);
}

void InstallSoundCleanupSignalHandlers() {
  for (SavedAction& s : theSavedActions) {
    if (s.saved) continue;  // installed already
    struct sigaction old;
    if (sigaction(s.signal, nullptr, &old) != 0) continue;
    if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN) continue;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = CleanupSignalHandler;
    sigemptyset(&action.sa_mask);
    s.action = old;
    s.saved = 1;
    if (sigaction(s.signal, &action, nullptr) != 0) s.saved = 0;
  }
}

std::string SoundDirectory(const Viewer& viewer) {
  const SoundDirectorySlot* slot = FindSlot(&viewer);
  return slot ? std::string(slot->directory) : std::string();
}

#include "platform/posix/posix_files.h"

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

namespace {

// The record the signal handler reads: plain arrays and flags, each flag set
// only after the path it guards is complete. A few folders may be in use at
// once (tests run shows side by side), each with a few entries.
constexpr int kMaxFolders = 8;
constexpr int kMaxEntries = 64;

struct Entry {
  volatile sig_atomic_t used;
  volatile sig_atomic_t folder;
  char path[PATH_MAX];
};

struct FolderSlot {
  volatile sig_atomic_t inUse;
  char path[PATH_MAX];
  size_t length;
  Entry entries[kMaxEntries];
};

FolderSlot theFolders[kMaxFolders];

void Publish() { std::atomic_signal_fence(std::memory_order_seq_cst); }

bool Copy(char (&to)[PATH_MAX], const std::string& from) {
  if (from.size() >= sizeof to) return false;
  std::memcpy(to, from.c_str(), from.size() + 1);
  return true;
}

// The private folder that `path` lies inside, or null.
FolderSlot* FolderHolding(const std::string& path) {
  for (FolderSlot& slot : theFolders) {
    if (!slot.inUse || path.size() <= slot.length) continue;
    if (path.compare(0, slot.length, slot.path) == 0 && path[slot.length] == '/') return &slot;
  }
  return nullptr;
}

// Notes `path` as written into its private folder (before anything is
// written, so that a signal meanwhile still removes it).
void Record(const std::string& path, bool folder) {
  FolderSlot* slot = FolderHolding(path);
  if (!slot) return;
  for (Entry& entry : slot->entries)
    if (entry.used && path == entry.path) return;
  for (Entry& entry : slot->entries) {
    if (entry.used) continue;
    if (!Copy(entry.path, path)) return;
    entry.folder = folder ? 1 : 0;
    Publish();
    entry.used = 1;
    return;
  }
}

void Forget(const std::string& path) {
  for (FolderSlot& slot : theFolders) {
    if (!slot.inUse) continue;
    if (path == slot.path) {
      slot.inUse = 0;
      return;
    }
    for (Entry& entry : slot.entries)
      if (entry.used && path == entry.path) entry.used = 0;
  }
}

// Removes what was recorded in `slot`, later entries first, then the folder.
// Async-signal-safe.
void RemoveSlot(FolderSlot& slot) {
  if (!slot.inUse) return;
  for (int i = kMaxEntries - 1; i >= 0; --i) {
    Entry& entry = slot.entries[i];
    if (!entry.used) continue;
    if (entry.folder)
      rmdir(entry.path);
    else
      unlink(entry.path);
    entry.used = 0;
  }
  // Fails, harmlessly, if someone else put a file there: theirs is kept.
  rmdir(slot.path);
  Publish();
  slot.inUse = 0;
}

void RemoveAtExit() { RemovePrivateFiles(); }

class PosixOutputFile : public OutputFile {
 public:
  explicit PosixOutputFile(int fd) : fd_(fd) {}
  ~PosixOutputFile() override {
    if (fd_ >= 0) close(fd_);
  }
  size_t Write(const void* data, size_t size) override {
    const char* p = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size) {
      const ssize_t n = write(fd_, p + done, size - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (n == 0) break;
      done += size_t(n);
    }
    return done;
  }
  bool Close() override {
    const int fd = fd_;
    fd_ = -1;
    return fd >= 0 && close(fd) == 0;
  }

 private:
  int fd_;
};

struct SavedAction {
  int signal;
  struct sigaction action;
  volatile sig_atomic_t saved;
};
SavedAction theSavedActions[] = {{SIGTERM, {}, 0}, {SIGINT, {}, 0}};

void CleanupSignalHandler(int signal) {
  const int savedErrno = errno;
  RemovePrivateFiles();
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

std::string PosixFiles::MakePrivateFolder(const std::string& prefix) {
  FolderSlot* slot = nullptr;
  for (FolderSlot& s : theFolders) {
    if (!s.inUse) {
      slot = &s;
      break;
    }
  }
  if (!slot) return std::string();
  const char* base = std::getenv("TMPDIR");
  if (!base || base[0] != '/') base = "/tmp";
  std::string pattern = std::string(base) + "/" + prefix + "XXXXXX";
  // Room for file names inside it.
  if (pattern.size() + 64 >= size_t(PATH_MAX)) return std::string();
  if (!mkdtemp(pattern.data())) return std::string();

  // Whatever way the process ends, the files go with it.
  static bool atExitRegistered = false;
  if (!atExitRegistered) atExitRegistered = std::atexit(RemoveAtExit) == 0;
  InstallPrivateFilesCleanup();

  Copy(slot->path, pattern);
  slot->length = pattern.size();
  for (Entry& entry : slot->entries) entry.used = 0;
  Publish();
  slot->inUse = 1;
  return pattern;
}

bool PosixFiles::MakeFolder(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  Record(path, true);
  if (mkdir(path.c_str(), 0755) == 0) return true;
  Forget(path);
  return false;
}

std::unique_ptr<OutputFile> PosixFiles::OpenForWriting(const std::string& path, CreateMode mode) {
  // Inside a private folder a file is its user's alone.
  const bool inPrivate = FolderHolding(path) != nullptr;
  Record(path, false);
  int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC;
  flags |= mode == CreateMode::New ? O_EXCL : O_TRUNC;
  const int fd = open(path.c_str(), flags, inPrivate ? 0600 : 0644);
  if (fd < 0) {
    Forget(path);
    return nullptr;
  }
  return std::make_unique<PosixOutputFile>(fd);
}

bool PosixFiles::Remove(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) {
    Forget(path);
    return errno == ENOENT;
  }
  const int result = S_ISDIR(st.st_mode) ? rmdir(path.c_str()) : unlink(path.c_str());
  if (result != 0) return false;
  Forget(path);
  return true;
}

void RemovePrivateFiles() {
  for (FolderSlot& slot : theFolders) RemoveSlot(slot);
}

void InstallPrivateFilesCleanup() {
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

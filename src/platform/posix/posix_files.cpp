#include "platform/posix/posix_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/syscall.h>
#endif

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// The record the signal handler reads: plain arrays and flags, each flag set
// only after the path it guards is complete. A few folders may be in use at
// once (tests run shows side by side, a show has its sounds and its package).
constexpr int kMaxFolders = 8;
// Deeper trees than this are not made by any package we unpack (names are
// bounded by PATH_MAX); the removal stops there rather than recurse on.
constexpr int kMaxTreeDepth = 48;
// A folder of ours without a lock file is taken for stale only when it is
// older than this: the lock is made right after the folder.
constexpr time_t kUnlockedFolderAge = 60;

struct FolderSlot {
  volatile sig_atomic_t inUse;
  // The lock file, held for the process's life; closing it (or the end of
  // the process) tells later processes the folder is stale.
  volatile sig_atomic_t lockFd;
  char path[PATH_MAX];
  size_t length;
};

FolderSlot theFolders[kMaxFolders];

void Publish() { std::atomic_signal_fence(std::memory_order_seq_cst); }

[[nodiscard]] bool Copy(char (&to)[PATH_MAX], const std::string& from) {
  if (from.size() >= sizeof to) return false;
  std::memcpy(to, from.c_str(), from.size() + 1);
  return true;
}

[[nodiscard]] bool IsDots(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Removes `name` inside the folder `parent` and, when it is a folder,
// everything below it; symbolic links are removed, never followed.
// Async-signal-safe on Linux (raw getdents64); elsewhere it reads the folder
// through readdir.
void RemoveTreeAt(int parent, const char* name, int depth) {
  if (unlinkat(parent, name, 0) == 0 || errno == ENOENT) return;
  if (depth >= kMaxTreeDepth) return;
  const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  // Entries removed while the folder is read may hide others from that
  // reading: a few passes, until the folder itself can go.
  for (int pass = 0; pass < 8; ++pass) {
    bool any = false;
#if defined(__linux__)
    if (lseek(fd, 0, SEEK_SET) != 0) break;
    alignas(8) char buffer[2048];
    for (;;) {
      const long n = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
      if (n <= 0) break;
      for (long at = 0; at < n;) {
        // linux_dirent64: inode (8), offset (8), record length (2), type (1),
        // then the name.
        unsigned short length;
        std::memcpy(&length, buffer + at + 16, sizeof length);
        const char* entry = buffer + at + 19;
        if (!IsDots(entry)) {
          RemoveTreeAt(fd, entry, depth + 1);
          any = true;
        }
        at += length;
      }
    }
#else
    const int copy = dup(fd);
    DIR* dir = copy >= 0 ? fdopendir(copy) : nullptr;
    if (!dir) break;
    rewinddir(dir);
    while (dirent* entry = readdir(dir)) {
      if (IsDots(entry->d_name)) continue;
      RemoveTreeAt(fd, entry->d_name, depth + 1);
      any = true;
    }
    closedir(dir);
#endif
    if (!any || unlinkat(parent, name, AT_REMOVEDIR) == 0) break;
  }
  close(fd);
  unlinkat(parent, name, AT_REMOVEDIR);
}

// Removes the folder `path` (absolute) and everything in it.
void RemoveTree(const char* path) {
  const char* slash = std::strrchr(path, '/');
  if (!slash || slash[1] == '\0') return;
  char parent[PATH_MAX];
  const size_t length = size_t(slash - path);
  std::memcpy(parent, path, length);
  parent[length] = '\0';
  const int fd = open(length ? parent : "/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  RemoveTreeAt(fd, slash + 1, 0);
  close(fd);
}

// Removes the slot's folder with all it holds; the folder is ours alone (mode
// 0700, made afresh), so everything in it was written by this process.
// Async-signal-safe.
void RemoveSlot(FolderSlot& slot) {
  if (!slot.inUse) return;
  RemoveTree(slot.path);
  if (slot.lockFd >= 0) close(slot.lockFd);
  slot.lockFd = -1;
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
// The signals that end a process by default without its consent.
SavedAction theSavedActions[] = {
    {SIGTERM, {}, 0}, {SIGINT, {}, 0}, {SIGHUP, {}, 0}, {SIGQUIT, {}, 0}};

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

// The slot whose folder is exactly `path`, or null.
FolderSlot* SlotOf(const std::string& path) {
  for (FolderSlot& slot : theFolders)
    if (slot.inUse && path == slot.path) return &slot;
  return nullptr;
}

// Whether the folder `path`, one of ours by its name, belongs to no living
// process: its lock file is there and nobody holds it, or there is none and
// the folder is old.
[[nodiscard]] bool IsStale(const std::string& path, const struct stat& st) {
  const std::string lock = path + "/" + kPrivateFolderLock;
  const int fd = open(lock.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT && std::time(nullptr) - st.st_mtime > kUnlockedFolderAge;
  struct stat lockStat;
  bool stale = false;
  if (fstat(fd, &lockStat) == 0 && S_ISREG(lockStat.st_mode))
    stale = flock(fd, LOCK_EX | LOCK_NB) == 0;
  close(fd);
  return stale;
}

}  // namespace

std::string PrivateFolderBase() {
  const char* base = std::getenv("TMPDIR");
  struct stat st;
  // A relative TMPDIR, or one that names no folder, is not to be used.
  if (base && base[0] == '/' && stat(base, &st) == 0 && S_ISDIR(st.st_mode)) {
    std::string path = base;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
  }
  return "/tmp";
}

int RemoveStalePrivateFolders(const std::string& prefix) {
  const std::string base = PrivateFolderBase();
  DIR* dir = opendir(base.c_str());
  if (!dir) return 0;
  int removed = 0;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    // mkdtemp's names: the prefix and six characters.
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string path = base + "/" + name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) continue;
    if (SlotOf(path) || !IsStale(path, st)) continue;
    RemoveTree(path.c_str());
    ++removed;
  }
  closedir(dir);
  return removed;
}

std::string PosixFiles::MakePrivateFolder(const std::string& prefix) {
  FolderSlot* slot = nullptr;
  for (FolderSlot& s : theFolders) {
    if (!s.inUse) {
      slot = &s;
      break;
    }
  }
  if (!slot) return std::string();
  std::string pattern = PrivateFolderBase() + "/" + prefix + "XXXXXX";
  // Room for file names inside it.
  if (pattern.size() + 64 >= size_t(PATH_MAX)) return std::string();
  if (!mkdtemp(pattern.data())) return std::string();

  // Whatever way the process ends, the files go with it.
  static bool atExitRegistered = false;
  if (!atExitRegistered) atExitRegistered = std::atexit(RemoveAtExit) == 0;
  InstallPrivateFilesCleanup();

  (void)Copy(slot->path, pattern);  // it fits: the size is checked above
  slot->length = pattern.size();
  slot->lockFd = -1;
  Publish();
  slot->inUse = 1;

  // The lock says the folder is in use for as long as this process lives.
  const std::string lock = pattern + "/" + kPrivateFolderLock;
  const int fd =
      open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (fd >= 0) close(fd);
    RemoveSlot(*slot);
    return std::string();
  }
  char pid[32];
  const int length = std::snprintf(pid, sizeof pid, "%ld\n", long(getpid()));
  if (length > 0 && write(fd, pid, size_t(length)) < 0) {
    // The pid is for people; the lock alone decides.
  }
  slot->lockFd = fd;
  return pattern;
}

bool PosixFiles::MakeFolder(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  return mkdir(path.c_str(), 0755) == 0;
}

std::unique_ptr<OutputFile> PosixFiles::OpenForWriting(const std::string& path, CreateMode mode) {
  // Inside a private folder a file is its user's alone.
  bool inPrivate = false;
  for (const FolderSlot& slot : theFolders) {
    if (slot.inUse && path.size() > slot.length && path.compare(0, slot.length, slot.path) == 0 &&
        path[slot.length] == '/')
      inPrivate = true;
  }
  int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC;
  flags |= mode == CreateMode::New ? O_EXCL : O_TRUNC;
  const int fd = open(path.c_str(), flags, inPrivate ? 0600 : 0644);
  if (fd < 0) return nullptr;
  return std::make_unique<PosixOutputFile>(fd);
}

bool PosixFiles::Remove(const std::string& path) {
  // A private folder goes with its lock, once the engine has removed what it
  // wrote there.
  if (FolderSlot* slot = SlotOf(path)) {
    // Anything but the lock still there keeps the folder, and its lock, so
    // that no later start takes it for stale.
    if (DIR* dir = opendir(path.c_str())) {
      bool others = false;
      while (dirent* entry = readdir(dir))
        if (!IsDots(entry->d_name) && std::strcmp(entry->d_name, kPrivateFolderLock) != 0)
          others = true;
      closedir(dir);
      if (others) return false;
    }
    const std::string lock = path + "/" + kPrivateFolderLock;
    unlink(lock.c_str());
    if (rmdir(path.c_str()) != 0 && errno != ENOENT) return false;
    if (slot->lockFd >= 0) close(slot->lockFd);
    slot->lockFd = -1;
    Publish();
    slot->inUse = 0;
    return true;
  }
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  const int result = S_ISDIR(st.st_mode) ? rmdir(path.c_str()) : unlink(path.c_str());
  return result == 0;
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

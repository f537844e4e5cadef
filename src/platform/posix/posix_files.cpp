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
#include <system_error>
#include <thread>

namespace {

// The record the signal handler reads: plain arrays and flags, each flag set
// only after the path it guards is complete. A few folders may be in use at
// once (tests run shows side by side, a show has its sounds and its package).
constexpr int kMaxFolders = 8;
// The removal keeps one open folder per level: a tree deeper than this (no
// package makes one: their names are refused beyond 32 levels) is left where
// it goes deeper.
constexpr int kMaxTreeDepth = 128;
// The steps (entries read, files removed) one removal may take, and the time
// a signal's clean-up may take before it lets the process end: what is left
// then goes with the next start's clean-up of stale folders.
constexpr long kMaxRemovalSteps = 200000;
constexpr long kSignalRemovalNanoseconds = 50 * 1000 * 1000;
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

// The steps a removal may still take and, for a signal's, the time it ends
// by. Async-signal-safe (clock_gettime is).
struct RemovalBudget {
  long steps = kMaxRemovalSteps;
  bool timed = false;
  timespec deadline{};

  static RemovalBudget Timed(long nanoseconds) {
    RemovalBudget budget;
    budget.timed = clock_gettime(CLOCK_MONOTONIC, &budget.deadline) == 0;
    budget.deadline.tv_nsec += nanoseconds;
    budget.deadline.tv_sec += budget.deadline.tv_nsec / 1000000000;
    budget.deadline.tv_nsec %= 1000000000;
    return budget;
  }
  // Takes one step; true once the budget is spent.
  [[nodiscard]] bool Spent() {
    if (--steps < 0) return true;
    if (!timed || steps % 64 != 0) return false;
    timespec now;
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return false;
    if (now.tv_sec != deadline.tv_sec) return now.tv_sec > deadline.tv_sec;
    return now.tv_nsec >= deadline.tv_nsec;
  }
};

// One folder being emptied: its descriptor, its name in the folder above, and
// how many of its entries are known to stay (they could not be removed), so
// that a new reading from its start passes over them instead of trying again.
struct TreeLevel {
  int fd;
  long kept;
  char name[NAME_MAX + 1];
#if !defined(__linux__)
  DIR* dir;
#endif
};

// Reads a folder's entries one by one, one folder at a time. On Linux through
// the raw getdents64 call into one buffer (async-signal-safe); elsewhere
// through readdir.
class EntryReader {
 public:
  // Starts reading `level` from its first entry.
  [[nodiscard]] bool Restart(TreeLevel& level) {
    at_ = size_ = 0;
#if defined(__linux__)
    return lseek(level.fd, 0, SEEK_SET) == 0;
#else
    if (!level.dir) {
      const int copy = dup(level.fd);
      level.dir = copy >= 0 ? fdopendir(copy) : nullptr;
      if (!level.dir) {
        if (copy >= 0) close(copy);
        return false;
      }
    }
    rewinddir(level.dir);
    return true;
#endif
  }
  // The next entry's name, or null at the end of the folder.
  const char* Next(TreeLevel& level) {
#if defined(__linux__)
    if (at_ >= size_) {
      const long n = syscall(SYS_getdents64, level.fd, buffer_, sizeof buffer_);
      if (n <= 0) return nullptr;
      at_ = 0;
      size_ = n;
    }
    // linux_dirent64: inode (8), offset (8), record length (2), type (1),
    // then the name.
    unsigned short length;
    std::memcpy(&length, buffer_ + at_ + 16, sizeof length);
    const char* name = buffer_ + at_ + 19;
    at_ += length;
    return name;
#else
    dirent* entry = level.dir ? readdir(level.dir) : nullptr;
    return entry ? entry->d_name : nullptr;
#endif
  }

 private:
#if defined(__linux__)
  alignas(8) char buffer_[4096];
#endif
  long at_ = 0;
  long size_ = 0;
};

void CloseLevel(TreeLevel& level) {
#if !defined(__linux__)
  if (level.dir) closedir(level.dir);
  level.dir = nullptr;
#endif
  close(level.fd);
}

// Removes `name` inside the folder `parent` and, when it is a folder,
// everything below it, except, in that folder itself, the entry `keep` (when
// given). Symbolic links are removed, never followed. The walk is iterative
// and reads each entry once: what cannot be removed (beyond kMaxTreeDepth,
// or refused by the system) is counted and passed over, never tried again.
// True when everything but `keep` went within the budget. Async-signal-safe
// on Linux.
bool RemoveTreeAt(int parent, const char* name, const char* keep, RemovalBudget& budget) {
  if (!keep && (unlinkat(parent, name, 0) == 0 || errno == ENOENT)) return true;
  if (std::strlen(name) > NAME_MAX) return false;
  TreeLevel levels[kMaxTreeDepth];
  int depth = 0;
  levels[0].fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (levels[0].fd < 0) return errno == ENOENT;
  levels[0].kept = 0;
  std::strcpy(levels[0].name, name);
#if !defined(__linux__)
  levels[0].dir = nullptr;
#endif
  EntryReader reader;
  bool readable = reader.Restart(levels[0]);
  long skip = 0;  // entries of the current folder to pass over (kept ones)
  bool finished = true;
  bool whole = true;  // nothing but `keep` stays
  while (depth >= 0) {
    TreeLevel& level = levels[depth];
    const char* entry = readable ? reader.Next(level) : nullptr;
    if (entry && budget.Spent()) {
      finished = false;
      break;
    }
    if (!entry) {
      // This folder is read to its end: it goes if it is empty, once.
      const int above = depth > 0 ? levels[depth - 1].fd : parent;
      CloseLevel(level);
      const bool gone = (depth == 0 && keep) || unlinkat(above, level.name, AT_REMOVEDIR) == 0;
      if (--depth < 0) break;
      if (!gone) {
        ++levels[depth].kept;
        whole = false;
      }
      readable = reader.Restart(levels[depth]);
      skip = levels[depth].kept;
      continue;
    }
    if (IsDots(entry)) continue;
    if (skip > 0) {
      --skip;
      continue;
    }
    if (depth == 0 && keep && std::strcmp(entry, keep) == 0) {
      ++level.kept;
      continue;
    }
    if (unlinkat(level.fd, entry, 0) == 0 || errno == ENOENT) continue;
    const int sub = depth + 1 < kMaxTreeDepth
                        ? openat(level.fd, entry, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                        : -1;
    if (sub < 0) {
      ++level.kept;
      whole = false;
      continue;
    }
    TreeLevel& below = levels[++depth];
    below.fd = sub;
    below.kept = 0;
    std::strcpy(below.name, entry);  // a name the system gave: within NAME_MAX
#if !defined(__linux__)
    below.dir = nullptr;
#endif
    readable = reader.Restart(below);
    skip = 0;
  }
  for (; depth >= 0; --depth) CloseLevel(levels[depth]);
  return finished && whole;
}

// Removes the folder `path` (absolute) and everything in it; the lock file
// inside goes last, only when all the rest has gone, so that a folder left
// half-removed is still known for stale by its free lock. True when it went.
bool RemovePrivateTree(const char* path, RemovalBudget& budget) {
  const char* slash = std::strrchr(path, '/');
  if (!slash || slash[1] == '\0') return false;
  char parent[PATH_MAX];
  const size_t length = size_t(slash - path);
  std::memcpy(parent, path, length);
  parent[length] = '\0';
  const int fd = open(length ? parent : "/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool gone = false;
  if (RemoveTreeAt(fd, slash + 1, kPrivateFolderLock, budget)) {
    const int folder = openat(fd, slash + 1, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder >= 0) {
      gone = unlinkat(folder, kPrivateFolderLock, 0) == 0 || errno == ENOENT;
      close(folder);
    }
    gone = gone && unlinkat(fd, slash + 1, AT_REMOVEDIR) == 0;
  }
  close(fd);
  return gone;
}

// Removes the slot's folder with all it holds; the folder is ours alone (mode
// 0700, made afresh), so everything in it was written by this process.
// Async-signal-safe.
void RemoveSlot(FolderSlot& slot, RemovalBudget& budget) {
  if (!slot.inUse) return;
  (void)RemovePrivateTree(slot.path, budget);  // what is left is stale once we end
  if (slot.lockFd >= 0) close(slot.lockFd);
  slot.lockFd = -1;
  Publish();
  slot.inUse = 0;
}

void RemoveAllSlots(RemovalBudget& budget) {
  for (FolderSlot& slot : theFolders) RemoveSlot(slot, budget);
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
  // A signal ends the process soon, whatever the folders hold.
  RemovalBudget budget = RemovalBudget::Timed(kSignalRemovalNanoseconds);
  RemoveAllSlots(budget);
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
  // One budget for them all: a start never spends long here.
  RemovalBudget budget;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    // mkdtemp's names: the prefix and six characters.
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string path = base + "/" + name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) continue;
    if (SlotOf(path) || !IsStale(path, st)) continue;
    if (RemovePrivateTree(path.c_str(), budget)) ++removed;
    if (budget.steps <= 0) break;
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
  // It is locked under another name and then renamed into place: a clean-up
  // in another process that found it unlocked between its creation and the
  // flock would take a live folder for stale and remove it. Until the
  // rename, the folder has no lock and is too young to be stale.
  const std::string lock = pattern + "/" + kPrivateFolderLock;
  const std::string unnamed = lock + ".new";
  int fd = open(unnamed.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                S_IRUSR | S_IWUSR);
  if (fd >= 0 &&
      (flock(fd, LOCK_EX | LOCK_NB) != 0 || rename(unnamed.c_str(), lock.c_str()) != 0)) {
    close(fd);
    fd = -1;
  }
  if (fd < 0) {
    RemovalBudget budget;
    RemoveSlot(*slot, budget);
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
  RemovalBudget budget;
  RemoveAllSlots(budget);
}

StaleFolderCleanup::StaleFolderCleanup(const std::string& prefix) {
  // Beside the program's work, so that nothing waits for it; it touches only
  // folders of ended processes.
  try {
    thread_ = std::thread([prefix] { (void)RemoveStalePrivateFolders(prefix); });
  } catch (const std::system_error&) {
    // No thread to be had: the folders wait for another start.
  }
}

StaleFolderCleanup::~StaleFolderCleanup() {
  if (thread_.joinable()) thread_.join();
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

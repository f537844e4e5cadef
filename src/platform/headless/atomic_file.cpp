#include "platform/headless/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#endif

namespace fs = std::filesystem;

namespace {

std::string Reason() { return std::strerror(errno); }

#ifndef _WIN32
// The temporaries being written, for the signal handler: fixed arrays and a
// flag per slot, so that it reads them with no lock and no allocation.
constexpr int kSlots = 16;
constexpr size_t kPathRoom = 4096;
char gTempPaths[kSlots][kPathRoom];
std::atomic<bool> gTempUsed[kSlots];

struct SavedSignal {
  int signal;
  struct sigaction action;
  bool saved;
};
SavedSignal gSaved[] = {
    {SIGTERM, {}, false}, {SIGINT, {}, false}, {SIGHUP, {}, false}, {SIGQUIT, {}, false}};

// Removes the temporaries, then gives the signal back to whoever had it
// before (another clean-up, or the default end) and lets it act again once
// this handler returns.
void RemoveTemporariesOnSignal(int signal) {
  const int saved = errno;
  for (int i = 0; i < kSlots; ++i)
    if (gTempUsed[i].load()) unlink(gTempPaths[i]);
  for (SavedSignal& s : gSaved) {
    if (s.signal == signal && s.saved) {
      sigaction(signal, &s.action, nullptr);
      s.saved = false;
    }
  }
  raise(signal);
  errno = saved;
}

void InstallSignalCleanup() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (SavedSignal& s : gSaved) {
    struct sigaction old;
    if (sigaction(s.signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = RemoveTemporariesOnSignal;
    sigemptyset(&action.sa_mask);
    s.action = old;
    s.saved = sigaction(s.signal, &action, nullptr) == 0;
  }
}

// A slot holding `path`, or -1 when all are taken or the path is too long
// (the temporary is then removed on every failure but a signal).
int Record(const std::string& path) {
  if (path.size() >= kPathRoom) return -1;
  InstallSignalCleanup();
  for (int i = 0; i < kSlots; ++i) {
    if (gTempUsed[i].load()) continue;
    std::memcpy(gTempPaths[i], path.c_str(), path.size() + 1);
    gTempUsed[i].store(true);
    return i;
  }
  return -1;
}

void Forget(int slot) {
  if (slot >= 0) gTempUsed[slot].store(false);
}

// The mode a new file gets: what the umask leaves of 0666.
mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}
#endif

}  // namespace

AtomicFile::AtomicFile(std::string path) : path_(std::move(path)), target_(path_) {}

AtomicFile::~AtomicFile() { Discard(); }

Status AtomicFile::Open() {
  Discard();
  std::error_code ec;
  // A device or a pipe (/dev/null, /dev/stdout) holds no earlier file to
  // keep, and must never be renamed over: it is written as it is.
  const fs::file_status kind = fs::status(path_, ec);
  if (!ec && fs::exists(kind) && !fs::is_regular_file(kind) && !fs::is_directory(kind)) {
    file_ = std::fopen(path_.c_str(), "wb");
    if (!file_) return Status::Failure("cannot write " + path_ + ": " + Reason());
    return Status::Success();
  }
  if (fs::is_symlink(path_, ec)) {
    const fs::path resolved = fs::canonical(path_, ec);
    if (ec) return Status::Failure("cannot write " + path_ + ": the link leads nowhere");
    target_ = resolved.string();
  }
  const fs::path target(target_);
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  // Hidden, and named after the target, so that a stray one says what it was.
  std::string hidden = target.filename().string();
  hidden.insert(hidden.begin(), '.');
  const std::string stem = (folder / hidden).string();
#ifdef _WIN32
  static int counter = 0;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp_ = stem;
    temp_.append(".").append(std::to_string(_getpid())).append("-");
    temp_.append(std::to_string(++counter)).append(".tmp");
    fd = _open(temp_.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    const std::string why = Reason();
    temp_.clear();
    return Status::Failure("cannot write " + path_ + ": " + why);
  }
  file_ = _fdopen(fd, "wb");
  if (!file_) {
    _close(fd);
    Discard();
    return Status::Failure("cannot write " + path_);
  }
#else
  std::string name = stem + ".XXXXXX";
  // Recorded before it exists, so that no signal leaves it behind.
  sigset_t all, old;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &old);
  const int fd = mkstemp(name.data());
  const std::string why = Reason();
  if (fd >= 0) {
    temp_ = name;
    slot_ = Record(temp_);
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
  if (fd < 0) return Status::Failure("cannot write " + path_ + ": " + why);
  struct stat st;
  if (stat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    // Another owner's file keeps its owner when we may give it back.
    if (fchown(fd, st.st_uid, st.st_gid) != 0) {
    }
    if (fchmod(fd, st.st_mode & 07777) != 0) {
    }
  } else if (fchmod(fd, NewFileMode()) != 0) {
  }
  file_ = fdopen(fd, "wb");
  if (!file_) {
    close(fd);
    Discard();
    return Status::Failure("cannot write " + path_);
  }
#endif
  return Status::Success();
}

bool AtomicFile::Write(const void* data, size_t size) {
  if (!file_) return false;
  return size == 0 || std::fwrite(data, 1, size, file_) == size;
}

Status AtomicFile::Commit() {
  if (!file_) return Status::Failure("cannot write " + path_);
  bool ok = std::fflush(file_) == 0 && !std::ferror(file_);
#ifdef _WIN32
  ok = ok && (temp_.empty() || _commit(_fileno(file_)) == 0);
#else
  ok = ok && (temp_.empty() || fsync(fileno(file_)) == 0);
#endif
  std::string why = ok ? std::string() : Reason();
  ok = std::fclose(file_) == 0 && ok;
  file_ = nullptr;
  if (temp_.empty()) {
    // Written in place (a device or a pipe).
    return ok ? Status::Success() : Status::Failure("cannot write " + path_ + ": " + why);
  }
  if (!ok) {
    if (why.empty()) why = Reason();
    Discard();
    return Status::Failure("cannot write " + path_ + ": " + why);
  }
#ifdef _WIN32
  // The library's rename replaces an existing file on Windows too.
  std::error_code ec;
  fs::rename(temp_, target_, ec);
  if (ec) {
    Discard();
    return Status::Failure("cannot replace " + path_ + ": " + ec.message());
  }
#else
  if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
    why = Reason();
    Discard();
    return Status::Failure("cannot replace " + path_ + ": " + why);
  }
  Forget(slot_);
  slot_ = -1;
  // The rename itself is on the disk once the folder is.
  const fs::path folder = fs::path(target_).parent_path();
  const int dir = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    if (fsync(dir) != 0) {
      // The file is in place; only its durability across a crash is unsure.
    }
    close(dir);
  }
#endif
  temp_.clear();
  return Status::Success();
}

void AtomicFile::Discard() {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (temp_.empty()) return;
  std::remove(temp_.c_str());
#ifndef _WIN32
  Forget(slot_);
  slot_ = -1;
#endif
  temp_.clear();
}

Status WriteFileAtomically(const std::string& path, const void* data, size_t size) {
  AtomicFile file(path);
  if (Status opened = file.Open(); !opened.Ok()) return opened;
  if (!file.Write(data, size)) {
    const std::string why = Reason();
    file.Discard();
    return Status::Failure("cannot write " + path + ": " + why);
  }
  return file.Commit();
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return !a.empty() && !b.empty() && fs::equivalent(a, b, ec) && !ec;
}

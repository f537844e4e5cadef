#pragma once
// The file-system seam on POSIX: private folders made with mkdtemp (mode
// 0700) under $TMPDIR (when it names a folder) or /tmp, each holding a lock
// file that this process holds for its life, files opened with O_NOFOLLOW,
// and a record of the private folders, so that a signal or the end of the
// process removes them with everything in them even when the engine cannot.
#include <string>
#include <thread>

#include "engine/platform/file_system.h"

// The lock file inside every private folder.
inline constexpr const char* kPrivateFolderLock = ".lock";

// Where private folders are made: $TMPDIR when it is absolute and names a
// folder, else /tmp.
std::string PrivateFolderBase();

// Removes the private folders named `prefix` plus six characters in that
// place that belong to the user and to no living process (their lock is free,
// or they have none and are more than a minute old), with all they hold. The
// number removed. Bounded: it takes at most a fixed number of steps in all,
// and what is left waits for a later start.
int RemoveStalePrivateFolders(const std::string& prefix);

// RemoveStalePrivateFolders on a thread of its own, so that a program's work
// (a show's first frame) never waits for it; the end of the object waits for
// the thread (a bounded wait: the removal is bounded).
class StaleFolderCleanup {
 public:
  explicit StaleFolderCleanup(const std::string& prefix);
  ~StaleFolderCleanup();
  StaleFolderCleanup(const StaleFolderCleanup&) = delete;
  StaleFolderCleanup& operator=(const StaleFolderCleanup&) = delete;

 private:
  std::thread thread_;
};

class PosixFiles : public FileSystem {
 public:
  std::string MakePrivateFolder(const std::string& prefix) override;
  [[nodiscard]] bool MakeFolder(const std::string& path) override;
  std::unique_ptr<OutputFile> OpenForWriting(const std::string& path, CreateMode mode) override;
  [[nodiscard]] bool Remove(const std::string& path) override;
};

// Removes every private folder made through any PosixFiles that is still
// there, with everything in it, within a bounded number of steps. Uses only
// async-signal-safe calls, so a signal handler may call it; it also runs at
// process exit. The signal's own clean-up is bounded in time as well.
void RemovePrivateFiles();

// On SIGTERM, SIGINT, SIGHUP and SIGQUIT, removes the private files and then lets the signal
// take its former course. A signal that was ignored stays ignored. Done by
// itself when the first private folder is made; a front-end that installs its
// own handlers later should call RemovePrivateFiles from them.
void InstallPrivateFilesCleanup();

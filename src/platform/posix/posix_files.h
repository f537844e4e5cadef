#pragma once
// The file-system seam on POSIX: private folders made with mkdtemp (mode
// 0700) under $TMPDIR (when it names a folder) or /tmp, each holding a lock
// file that this process holds for its life, files opened with O_NOFOLLOW,
// and a record of the private folders, so that a signal or the end of the
// process removes them with everything in them even when the engine cannot.
#include <string>

#include "engine/platform/file_system.h"

// The lock file inside every private folder.
inline constexpr const char* kPrivateFolderLock = ".lock";

// Where private folders are made: $TMPDIR when it is absolute and names a
// folder, else /tmp.
std::string PrivateFolderBase();

// Removes the private folders named `prefix` plus six characters in that
// place that belong to the user and to no living process (their lock is free,
// or they have none and are more than a minute old), with all they hold. The
// number removed.
int RemoveStalePrivateFolders(const std::string& prefix);

class PosixFiles : public FileSystem {
 public:
  std::string MakePrivateFolder(const std::string& prefix) override;
  [[nodiscard]] bool MakeFolder(const std::string& path) override;
  std::unique_ptr<OutputFile> OpenForWriting(const std::string& path, CreateMode mode) override;
  [[nodiscard]] bool Remove(const std::string& path) override;
};

// Removes every private folder made through any PosixFiles that is still
// there, with everything in it. Uses only async-signal-safe calls, so a signal
// handler may call it; it also runs at process exit.
void RemovePrivateFiles();

// On SIGTERM, SIGINT, SIGHUP and SIGQUIT, removes the private files and then lets the signal
// take its former course. A signal that was ignored stays ignored. Done by
// itself when the first private folder is made; a front-end that installs its
// own handlers later should call RemovePrivateFiles from them.
void InstallPrivateFilesCleanup();

#pragma once
// The file-system seam on POSIX: private folders made with mkdtemp (mode
// 0700) under $TMPDIR or /tmp, files opened with O_NOFOLLOW, and a record of
// everything written into private folders, so that a signal or the end of the
// process removes it even when the engine cannot.
#include <string>

#include "engine/platform/file_system.h"

class PosixFiles : public FileSystem {
 public:
  std::string MakePrivateFolder(const std::string& prefix) override;
  bool MakeFolder(const std::string& path) override;
  std::unique_ptr<OutputFile> OpenForWriting(const std::string& path, CreateMode mode) override;
  bool Remove(const std::string& path) override;
};

// Removes every file and private folder made through any PosixFiles that is
// still there. Uses only async-signal-safe calls, so a signal handler may call
// it; it also runs at process exit.
void RemovePrivateFiles();

// On SIGTERM and SIGINT, removes the private files and then lets the signal
// take its former course. A signal that was ignored stays ignored. Done by
// itself when the first private folder is made; a front-end that installs its
// own handlers later should call RemovePrivateFiles from them.
void InstallPrivateFilesCleanup();

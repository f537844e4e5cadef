#pragma once
// The file-system seam on Win32: private folders made under GetTempPathA
// with an access list that lets only the current user in, files created
// without following reparse points (symbolic links, junctions), and a record
// of everything written into private folders, so that it goes at the end of
// the process, when the console is closed or the session ends, even when
// the engine cannot remove it.
#include <functional>
#include <string>

#include "engine/platform/file_system.h"

class Win32Files : public FileSystem {
 public:
  std::string MakePrivateFolder(const std::string& prefix) override;
  [[nodiscard]] bool MakeFolder(const std::string& path) override;
  std::unique_ptr<OutputFile> OpenForWriting(const std::string& path, CreateMode mode) override;
  [[nodiscard]] bool Remove(const std::string& path) override;

  // Called once when a file cannot be removed because a program still holds
  // it open (a sound still playing), before trying again.
  std::function<void()> releaseFiles;
};

// Removes every file and private folder made through any Win32Files that is
// still there.
void RemovePrivateFiles();

// Removes them at the end of the process and when the console is closed or
// the user logs off (a console program's window, Ctrl+C); a program with
// windows also calls RemovePrivateFiles on WM_ENDSESSION. Done by itself when
// the first private folder is made.
void InstallPrivateFilesCleanup();

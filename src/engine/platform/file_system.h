#pragma once
// The file-system seam: the few file operations whose safe form differs from
// one system to the next (named apart from the Windows API's macros, such as
// CreateFile, which a Win32 front-end has defined). A private folder belongs
// to the saver alone: it is made afresh, only its user may enter it, and
// whatever the engine wrote into it goes with it when the engine removes it
// or when the process is stopped (the front-end sees to the latter, since
// only it handles signals).
#include <cstddef>
#include <memory>
#include <string>

// The name every private folder of the engine's starts with; a front-end
// finds its stale folders by it.
inline constexpr const char* kPrivateFolderPrefix = "gambolix-";

// A file being written; closing it says whether every byte reached it.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  // Appends `size` bytes; how many reached the file (fewer when the file
  // system is full or failed).
  virtual size_t Write(const void* data, size_t size) = 0;
  // False when the file could not be completed.
  [[nodiscard]] virtual bool Close() = 0;
};

enum class CreateMode {
  Replace,  // an existing file of that name is emptied and written again
  New,      // an existing file (or anything else) of that name is an error
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // A new private folder whose name starts with `prefix`; its path, or empty
  // when none can be made.
  virtual std::string MakePrivateFolder(const std::string& prefix) = 0;
  // A folder at `path`, made when it is missing; true when a real folder (not
  // a symbolic link to one) stands there afterwards.
  [[nodiscard]] virtual bool MakeFolder(const std::string& path) = 0;
  // Opens the file `path` for writing, never through a symbolic link; null
  // when it cannot be created.
  virtual std::unique_ptr<OutputFile> OpenForWriting(const std::string& path, CreateMode mode) = 0;
  // Removes the file or empty folder `path`; false when it is there but
  // could not be removed (a missing one counts as removed).
  [[nodiscard]] virtual bool Remove(const std::string& path) = 0;
};

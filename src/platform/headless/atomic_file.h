#pragma once
// Files replaced whole. What is written goes to a fresh temporary file beside
// the target (made exclusively, with the mode the target has or a new file
// would get), which takes the target's name only once every byte is on the
// disk. A failure (a full disk, a folder that cannot be written) or a signal
// that ends the process leaves the earlier file as it was and no temporary
// behind. Used by every file the tools and the settings write.
#include <cstddef>
#include <cstdio>
#include <string>

#include "engine/core/status.h"

class AtomicFile {
 public:
  // Nothing is made until Open.
  explicit AtomicFile(std::string path);
  // Removes the temporary unless it was committed.
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Makes the temporary. A symbolic link at the path is written through: the
  // file it names is replaced and the link stays.
  [[nodiscard]] Status Open();
  // The temporary as a stream, for writers that take one; null when not open.
  std::FILE* Stream() const { return file_; }
  // Appends bytes; false when they could not all be written.
  [[nodiscard]] bool Write(const void* data, size_t size);
  // Flushes the temporary to the disk and renames it over the target (the
  // folder is flushed too, where the system allows). On failure the target
  // is as it was and the temporary is gone.
  [[nodiscard]] Status Commit();
  // Removes the temporary; the target stays as it was.
  void Discard();

  const std::string& Path() const { return path_; }

 private:
  std::string path_;    // as given, for messages
  std::string target_;  // the file replaced (a link's target)
  std::string temp_;
  std::FILE* file_ = nullptr;
  int slot_ = -1;  // in the record of temporaries a signal removes
};

// The whole of `size` bytes as the new content of `path`, through an
// AtomicFile.
[[nodiscard]] Status WriteFileAtomically(const std::string& path, const void* data, size_t size);

// Whether `a` and `b` name one existing file (the same device and inode), so
// that hard links, symbolic links and other spellings of a path are caught.
[[nodiscard]] bool SameFile(const std::string& a, const std::string& b);

/*
 * Gives the engine folders and write-only files through POSIX calls, with failures told by an
 * empty path, false or null. An opened descriptor belongs to its WebOutputFile.
 */
#include "platform/web/web_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

class WebOutputFile : public OutputFile {
 public:
  explicit WebOutputFile(int fd) : fd_(fd) {}
  ~WebOutputFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  size_t Write(const void* data, size_t size) override {
    const ssize_t written = ::write(fd_, data, size);
    // A short write counts as a failure too and is remembered, so Close reports it even if the
    // caller ignored the count.
    if (written < 0 || size_t(written) != size) failed_ = true;
    return written < 0 ? 0 : size_t(written);
  }
  bool Close() override {
    const bool closed = ::close(fd_) == 0;
    // Keeps the destructor from closing the descriptor again.
    fd_ = -1;
    return closed && !failed_;
  }

 private:
  int fd_;
  bool failed_ = false;
};

}  // namespace

std::string WebFiles::MakePrivateFolder(const std::string& prefix) {
  ::mkdir("/tmp", 0700);
  // The page is the only user: a folder with a new number is private enough.
  for (int tries = 0; tries < 1000; ++tries) {
    const std::string path = "/tmp/" + prefix + std::to_string(nextFolder_++);
    if (::mkdir(path.c_str(), 0700) == 0) return path;
    // Only a taken name is worth another number: with prefix "a", an existing /tmp/a1 leads to
    // /tmp/a2.
    if (errno != EEXIST) break;
  }
  return std::string();
}

bool WebFiles::MakeFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat info {};
  // An existing path passes only if it is itself a folder; lstat does not follow a link.
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::unique_ptr<OutputFile> WebFiles::OpenForWriting(const std::string& path, CreateMode mode) {
  const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | (mode == CreateMode::New ? O_EXCL : O_TRUNC);
  const int fd = ::open(path.c_str(), flags, 0600);
  if (fd < 0) return nullptr;
  return std::make_unique<WebOutputFile>(fd);
}

bool WebFiles::Remove(const std::string& path) {
  struct stat info {};
  // A path that is already gone counts as removed.
  if (::lstat(path.c_str(), &info) != 0) return errno == ENOENT;
  return (S_ISDIR(info.st_mode) ? ::rmdir(path.c_str()) : ::unlink(path.c_str())) == 0;
}

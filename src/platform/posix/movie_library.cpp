#include "platform/posix/movie_library.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "engine/project/project_format.h"

namespace {

// The kind of the regular file at `path` by its first bytes; None for
// anything else (a folder, a device, a pipe that would block).
MovieFileKind KindOfFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return MovieFileKind::None;
  struct stat st;
  uint8_t bytes[kMovieKindBytes] = {};
  ssize_t got = 0;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    do {
      got = read(fd, bytes, sizeof bytes);
    } while (got < 0 && errno == EINTR);
  }
  close(fd);
  return got > 0 ? MovieFileKindOf(bytes, size_t(got)) : MovieFileKind::None;
}

}  // namespace

bool IsFolder(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> ListMovies(const std::string& folder) {
  std::vector<std::string> movies;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return movies;
  const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = prefix + name;
    if (KindOfFile(path) != MovieFileKind::None) movies.push_back(path);
  }
  closedir(dir);
  std::sort(movies.begin(), movies.end());
  return movies;
}

std::string UserMovieLibrary() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // Only an absolute XDG_DATA_HOME counts; a relative one is to be ignored.
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/gambolix/movies";
  const char* home = std::getenv("HOME");
  if (home && home[0]) return std::string(home) + "/.local/share/gambolix/movies";
  return {};
}

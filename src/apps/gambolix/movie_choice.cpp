#include "apps/gambolix/movie_choice.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "engine/shell/saver_proc.h"
#include "platform/posix/movie_library.h"

namespace {

// `path` itself, or for a folder one of its movies.
Status Resolve(const std::string& path, uint32_t seed, std::string& movie) {
  if (!IsFolder(path)) {
    movie = path;
    return Status::Success();
  }
  movie = PickMovie(ListMovies(path), seed);
  if (movie.empty())
    return Status::Failure("the folder " + path + " holds no movie (a project or a package)");
  return Status::Success();
}

[[nodiscard]] bool IsFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

}  // namespace

Status ChooseMovie(const MovieSources& sources, std::string& movie) {
  movie.clear();
  if (!sources.named.empty()) return Resolve(sources.named, sources.seed, movie);
  std::string ownMovie;
  if (ProjectPathForSaver(sources.saverPath, ownMovie) && IsFile(ownMovie))
    return Status::Success();
  if (!sources.stored.empty()) return Resolve(sources.stored, sources.seed, movie);
  std::string looked;
  for (const std::string& library : sources.libraries) {
    if (library.empty()) continue;
    movie = PickMovie(ListMovies(library), sources.seed);
    if (!movie.empty()) return Status::Success();
    looked += (looked.empty() ? "" : " or ") + library;
  }
  return Status::Failure("no movie to play: none was named or chosen, and there is none in " +
                         (looked.empty() ? std::string("any library") : looked));
}

std::string InstalledMovieLibrary() {
  // The hack's own folder, links resolved, then the way to the library.
  char exe[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return {};
  const std::string path(exe, size_t(n));
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {};
  return path.substr(0, slash + 1) + GBX_LIBRARY_FROM_HACK;
}

/*
 * Settles which movie plays by trying the sources in a fixed order and stopping at the first that
 * applies. ChooseMovie passes named, scheduled and stored paths to ChooseFrom, which draws from
 * the shuffle only for a folder. The folder is kept in the choice so that a session can draw
 * again.
 */
#include "apps/gambolix/movie_choice.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "engine/shell/movie_shuffle.h"
#include "engine/shell/saver_proc.h"
#include "platform/posix/movie_library.h"

namespace {

[[nodiscard]] bool IsFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

}  // namespace

Status ChooseFrom(const std::string& path, MovieShuffle& shuffle, MovieChoice& choice) {
  choice = MovieChoice{};
  if (!IsFolder(path)) {
    // Passed on without a check that it exists.
    choice.movie = path;
    return Status::Success();
  }
  choice.folder = path;
  choice.movie = shuffle.Next(ListMovies(path));
  if (choice.movie.empty())
    return Status::Failure("the folder " + path + " holds no movie (a project or a package)");
  return Status::Success();
}

Status ChooseMovie(const MovieSources& sources, MovieShuffle& shuffle, MovieChoice& choice) {
  choice = MovieChoice{};
  // A source that is set is final: if its folder holds no movie, the failure is returned and no
  // later source is tried.
  if (!sources.named.empty()) return ChooseFrom(sources.named, shuffle, choice);
  if (!sources.scheduled.empty()) return ChooseFrom(sources.scheduled, shuffle, choice);
  std::string ownMovie;
  // The path found is only tested; choice stays empty.
  if (ProjectPathForSaver(sources.saverPath, ownMovie) && IsFile(ownMovie))
    return Status::Success();
  if (!sources.stored.empty()) return ChooseFrom(sources.stored, shuffle, choice);
  std::string looked;
  for (const std::string& library : sources.libraries) {
    if (library.empty()) continue;
    choice.movie = shuffle.Next(ListMovies(library));
    if (!choice.movie.empty()) {
      choice.folder = library;
      return Status::Success();
    }
    looked += (looked.empty() ? "" : " or ") + library;
  }
  return Status::Failure("no movie to play: none was named or chosen, and there is none in " +
                         (looked.empty() ? std::string("any library") : looked));
}

std::string InstalledMovieLibrary() {
  // The hack's own folder, links resolved, then the way to the library.
  char exe[PATH_MAX];
  // readlink writes no ending NUL, so the length makes the string. A failure returns an empty
  // path, which ChooseMovie skips.
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return {};
  const std::string path(exe, size_t(n));
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {};
  return path.substr(0, slash + 1) + GBX_LIBRARY_FROM_HACK;
}

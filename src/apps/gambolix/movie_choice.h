#pragma once
// Which movie a start of the saver plays, and the next one of a session that
// moves on.
#include <string>
#include <vector>

#include "engine/core/status.h"

class MovieShuffle;

struct MovieSources {
  std::string named;      // --movie or the command line's movie; empty: none
  std::string saverPath;  // the saver's own path
  std::string stored;     // the configuration dialog's choice; empty: none
  // The default libraries in order: the user's, then the installed one.
  std::vector<std::string> libraries;
  // The schedule's movie or folder for this time of day; empty: none.
  std::string scheduled;
};

struct MovieChoice {
  // The movie; empty: the saver finds its own (see ChooseMovie).
  std::string movie;
  // The folder it was drawn from, where the next movie of a session comes
  // from; empty for a movie named as a file.
  std::string folder;
};

// The movie to play, in this order: the one named (a folder: the shuffle's
// next of its movies); else the schedule's; else, when the saver's own name
// gives one that exists, nothing (`movie` empty: the saver finds it itself,
// as Sea.scr finds Sea.apj); else the stored choice (the same way as a named
// one); else the shuffle's next of the first library that holds any. A
// failure, with the reason, when a folder to pick from holds no movie or
// there is none at all.
Status ChooseMovie(const MovieSources& sources, MovieShuffle& shuffle, MovieChoice& choice);

// `path` itself, or for a folder the shuffle's next of its movies (the next
// movie of a session that moves on). A failure for a folder without movies.
Status ChooseFrom(const std::string& path, MovieShuffle& shuffle, MovieChoice& choice);

// The installed library: share/gambolix/movies under the prefix the running
// saver is installed in (found from its own path).
std::string InstalledMovieLibrary();

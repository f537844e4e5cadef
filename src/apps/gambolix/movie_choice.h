#pragma once
// Which movie a start of the saver plays.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/status.h"

struct MovieSources {
  std::string named;      // --movie or the command line's movie; empty: none
  std::string saverPath;  // the saver's own path
  std::string stored;     // the configuration dialog's choice; empty: none
  // The default libraries in order: the user's, then the installed one.
  std::vector<std::string> libraries;
  uint32_t seed = 0;  // for the pick among a folder's movies
};

// The movie to play, in this order: the one named (a folder: one of its
// movies at random); else, when the saver's own name gives one that exists,
// nothing (`movie` empty: the saver finds it itself, as Sea.scr finds
// Sea.apj); else the stored choice (the same way as a named one); else one
// movie at random of the first library that holds any. A failure, with the
// reason, when a folder to pick from holds no movie or there is none at all.
Status ChooseMovie(const MovieSources& sources, std::string& movie);

// The installed library: share/gambolix/movies under the prefix the running
// saver is installed in (found from its own path).
std::string InstalledMovieLibrary();

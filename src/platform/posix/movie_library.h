#pragma once
// A folder of movies: every regular file in it that is a project or a
// package by its content (whatever its name and its letter case), which the
// saver plays in a shuffled order (MovieShuffle).
#include <string>
#include <vector>

// Whether `path` is a folder (a link to one counts).
[[nodiscard]] bool IsFolder(const std::string& path);

// The movies directly inside `folder`, as paths, sorted by name so that a
// pick depends on the seed alone; empty when there are none or the folder
// cannot be read.
std::vector<std::string> ListMovies(const std::string& folder);

// The user's own library: "$XDG_DATA_HOME/gambolix/movies", else
// "$HOME/.local/share/gambolix/movies"; empty when neither is known.
std::string UserMovieLibrary();

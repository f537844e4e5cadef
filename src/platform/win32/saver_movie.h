#pragma once
// The movie a saver plays at its start, and where it looked for one. A
// saver named after its movie plays that one; when it is missing the saver
// falls back to the movie library, and only when nothing at all can be
// played does the user meet one message naming every place looked at.
#include <string>
#include <vector>

class Host;

struct SaverMovieSearch {
  std::string movie;  // empty: no movie anywhere
  // What was looked for and where, in order, as the message names it.
  std::vector<std::string> places;
};

// In order: the movie named after the saver ("apj" in place of the last
// three characters of its path); the movie or folder chosen in the dialog
// (the stored movie setting); the library folder `library`
// (%LOCALAPPDATA%\Gambolix\movies); the movies installed beside the saver
// (*.apj in its folder, where the installer puts the demo). The first movie
// of a folder, by name.
SaverMovieSearch FindSaverMovie(Host& host, const std::string& saverPath,
                                const std::string& library);

// The user's movie library: %LOCALAPPDATA%\Gambolix\movies; empty when the
// system names no local application data folder.
std::string UserMovieLibrary();

// The message of a search that found nothing.
std::string NoMovieMessage(const SaverMovieSearch& search);

// `movie` as the engine's path field holds it (fewer than 255 bytes): the
// path itself, else its short (8.3) form; empty when neither fits.
std::string EngineMoviePath(const std::string& movie);

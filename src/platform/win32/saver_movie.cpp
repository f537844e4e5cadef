/*
 * Chooses the movie the saver plays and prepares its path for the engine. The search tries its
 * places in a fixed order, from the most specific to the most general, and stops at the first
 * movie. It notes each place before looking there, so that when nothing is found the same record
 * supplies the list in the message to the user. A path too long for the engine is replaced by its
 * short form, or by an empty string when that does not help.
 */
#include "platform/win32/saver_movie.h"

#include <windows.h>
// windows.h first: shlobj.h builds on it.
#include <shlobj.h>

#include "engine/shell/settings.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_session.h"

namespace {

// The engine's path field keeps its terminator with room to spare.
constexpr size_t kEnginePathLimit = 255;

// An empty path answers like a missing file, so callers need no test of their own.
[[nodiscard]] DWORD AttributesOf(const std::string& path) {
  return path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(WidePath(path).c_str());
}

[[nodiscard]] bool IsFile(const std::string& path) {
  const DWORD a = AttributesOf(path);
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// The invalid value has every bit set, the directory bit included, so it must be ruled out first
// or a missing path would pass as a folder.
[[nodiscard]] bool IsFolder(const std::string& path) {
  const DWORD a = AttributesOf(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

SaverMovieSearch FindSaverMovie(Host& host, const std::string& saverPath,
                                const std::string& library) {
  SaverMovieSearch search;
  const auto found = [&search](const std::string& movie) {
    if (movie.empty()) return false;
    search.movie = movie;
    return true;
  };
  // The path rule on the whole (UTF-8) path: its last three characters are
  // the extension's, all of them one byte.
  if (saverPath.size() >= 3) {
    // "C:\Savers\show.scr" gives "C:\Savers\show.apj".
    const std::string own = saverPath.substr(0, saverPath.size() - 3) + "apj";
    search.places.push_back("the movie named after the saver: " + own);
    if (IsFile(own) && found(own)) return search;
  }
  const std::string chosen = ReadMovieSetting(host);
  if (!chosen.empty()) {
    search.places.push_back("the movie chosen in the settings: " + chosen);
    if (IsFile(chosen) && found(chosen)) return search;
    // The setting may name a folder instead of a file; the first movie listed there is then taken.
    // If neither gives a movie, the search goes on.
    if (IsFolder(chosen)) {
      const std::vector<std::string> movies = ListWin32Movies(chosen, false);
      if (!movies.empty() && found(movies.front())) return search;
    }
  }
  if (!library.empty()) {
    search.places.push_back("the movie library: " + library);
    const std::vector<std::string> movies = ListWin32Movies(library, false);
    if (!movies.empty() && found(movies.front())) return search;
  }
  const size_t slash = saverPath.find_last_of("\\/");
  // A saver path without any separator means the current folder.
  const std::string folder = slash == std::string::npos ? "." : saverPath.substr(0, slash);
  search.places.push_back("the movies installed beside the saver: " + folder + "\\*.apj");
  const std::vector<std::string> beside = ListWin32Movies(folder, true);
  if (!beside.empty()) (void)found(beside.front());
  return search;
}

// Gives an empty string when the system cannot name the folder, which FindSaverMovie skips as a
// library. The folder is neither created nor checked here.
std::string UserMovieLibrary() {
  wchar_t local[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, local)))
    return std::string();
  const std::string base = Utf8(local);
  return base.empty() ? base : base + "\\Gambolix\\movies";
}

std::string NoMovieMessage(const SaverMovieSearch& search) {
  std::string text = "There is no movie to play. The saver looked for";
  for (const std::string& place : search.places) text += "\n- " + place;
  text +=
      "\n\nPut a movie (.apj) in one of these places, or choose one in the saver's "
      "settings.";
  return text;
}

// The limit counts UTF-8 bytes, not characters; a path of 254 bytes is returned unchanged, and one
// of 255 is shortened.
std::string EngineMoviePath(const std::string& movie) {
  if (movie.size() < kEnginePathLimit) return movie;
  const std::wstring wide = WidePath(movie);
  // Without a buffer the call returns the size needed, terminator included; on success the second
  // call returns the length without it, so `got >= need` means the buffer no longer sufficed.
  const DWORD need = GetShortPathNameW(wide.c_str(), nullptr, 0);
  if (need == 0) return std::string();
  std::wstring shortened(size_t(need), L'\0');
  const DWORD got = GetShortPathNameW(wide.c_str(), shortened.data(), need);
  if (got == 0 || got >= need) return std::string();
  shortened.resize(got);
  // The long form's prefix is the wide calls' alone.
  if (shortened.rfind(L"\\\\?\\UNC\\", 0) == 0)
    shortened = L"\\\\" + shortened.substr(8);
  else if (shortened.rfind(L"\\\\?\\", 0) == 0)
    shortened = shortened.substr(4);
  // By now "\\?\UNC\srv\films" reads "\\srv\films" and "\\?\C:\films" reads "C:\films". The longer
  // prefix is tested first because the shorter one matches it too.
  const std::string result = Utf8(shortened);
  // Measured again, since a short form can still be too long.
  return result.size() < kEnginePathLimit ? result : std::string();
}

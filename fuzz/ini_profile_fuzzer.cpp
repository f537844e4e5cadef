// The settings file reader and writer on any file: the values the show
// reads, then a write of the movie setting. The value written reads back as
// written, the sound setting beside it stays as it was, and writing the same
// value again changes nothing.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/headless/ini_profile.h"

namespace {

std::string Slurp(const std::string& path) {
  std::string text;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The smoke run gives each target its own TMPDIR.
  const char* tmp = std::getenv("TMPDIR");
  const std::string path =
      std::string(tmp && tmp[0] ? tmp : "/tmp") + "/fuzz-" + std::to_string(getpid()) + ".ini";
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  } else {
    std::abort();
  }
  IniProfile profile(path);
  const auto sound = profile.Read("EnableSound", "SoundsOn");
  profile.Read("Movie", "Path");
  const std::string movie = "/movies/sea.apj";
  if (profile.Write("Movie", "Path", movie)) {
    if (profile.Read("Movie", "Path") != movie) std::abort();
    if (profile.Read("EnableSound", "SoundsOn") != sound) std::abort();
    const std::string once = Slurp(path);
    if (!profile.Write("Movie", "Path", movie) || Slurp(path) != once) std::abort();
  }
  std::remove(path.c_str());
  return 0;
}

// The configuration dialog's preview reader on any file: a project, or a
// package whose project it reads in memory.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/imaging/image.h"
#include "engine/project/preview_picture.h"
#include "fuzz_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The smoke run gives each target its own TMPDIR.
  const char* tmp = std::getenv("TMPDIR");
  const std::string path =
      std::string(tmp && tmp[0] ? tmp : "/tmp") + "/fuzz-" + std::to_string(getpid()) + ".apj";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  FuzzHost fuzz;
  LoadPreviewPicture(path, fuzz.services);
  std::remove(path.c_str());
  return 0;
}

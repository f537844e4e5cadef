// `gbx inspect`'s reader on any bytes: a project, an actor file or a package,
// read in memory with no folder to look named files up in. What it reads must
// write out as valid JSON: texts that are no UTF-8 go out as hex. (That
// `gbx pack` takes it back is not asked: a damaged file may hold an actor
// entry with neither name nor file name, which a manifest may not.)
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "apps/gbx/inspect.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  Inspection inspection;
  if (const Status read = InspectBytes(bytes, "fuzz.apj", "", inspection); !read.Ok()) {
    if (read.Message().empty()) std::abort();  // a refusal always says why
    return 0;
  }
  const std::string text =
      ManifestToJson(inspection.manifest).dump(-1, ' ', false, Json::error_handler_t::strict);
  if (Json::parse(text, nullptr, /*allow_exceptions=*/false).is_discarded()) std::abort();
  return 0;
}

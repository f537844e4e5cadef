// The manifest reader of `gbx pack` on any bytes: JSON first, then the
// manifest's own rules. A manifest it takes must write back (`gbx inspect`'s
// side) as JSON that reads again: texts that are no UTF-8 go out as hex.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "apps/gbx/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Json json = Json::parse(data, data + size, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded()) return 0;
  Manifest manifest;
  if (const Status parsed = ParseManifest(json, "base", manifest); !parsed.Ok()) {
    if (parsed.Message().empty()) std::abort();  // a refusal always says why
    return 0;
  }
  const Json written = ManifestToJson(manifest);
  const std::string text = written.dump(-1, ' ', false, Json::error_handler_t::strict);
  Manifest again;
  if (!ParseManifest(Json::parse(text), "", again).Ok()) std::abort();
  return 0;
}

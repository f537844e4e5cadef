// The PNG import of `gbx pack` on any bytes (first byte odd: an actor's frame,
// transparency taking a key colour). A PNG it converts must give a BMP that
// the player's own reader takes, at the PNG's size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apps/gbx/bmp_file.h"
#include "apps/gbx/png_import.h"
#include "engine/core/byte_stream.h"
#include "engine/imaging/image.h"
#include "fuzz_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::optional<uint32_t> key =
      (data[0] & 1) ? std::optional<uint32_t>(0xFF00FF) : std::nullopt;
  const std::vector<uint8_t> png(data + 1, data + size);
  std::vector<uint8_t> bmp;
  if (const Status converted = PngToBmp(png, key, bmp); !converted.Ok()) {
    if (converted.Message().empty()) std::abort();
    return 0;
  }
  BmpSummary summary;
  if (!NormaliseBmp(bmp, summary).Ok() || summary.bitCount != 24) std::abort();
  FuzzHost fuzz;
  MemoryStream stream(bmp.data(), bmp.size());
  const std::unique_ptr<Image> picture = Image::LoadBmp(stream, "fuzz.png", fuzz.services);
  if (!picture || picture->Width() != summary.width) std::abort();
  return 0;
}

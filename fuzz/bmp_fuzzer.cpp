// The BMP reader on any bytes: a plain image, or (first byte odd) a named
// record as actor files hold their frames.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/core/byte_stream.h"
#include "engine/imaging/image.h"
#include "engine/project/project_format.h"
#include "fuzz_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  FuzzHost fuzz;
  MemoryStream stream(data + 1, size - 1);
  FormatReader reader(stream);
  const std::unique_ptr<Image> frame = (data[0] & 1)
                                           ? LoadNamedBmp(reader, fuzz.services)
                                           : Image::LoadBmp(stream, "fuzz.bmp", fuzz.services);
  return 0;
}

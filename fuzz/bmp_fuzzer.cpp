// The BMP reader on any bytes: a plain image, or (first byte odd) a named
// record as actor files hold their frames.
#include <cstddef>
#include <cstdint>

#include "engine/imaging/image.h"
#include "engine/shell/byte_stream.h"
#include "fuzz_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  FuzzHost fuzz;
  MemoryStream stream(data + 1, size - 1);
  Image* head = nullptr;
  Image temporary;
  if (data[0] & 1) {
    temporary.LoadNamedBmp(stream, &head);
  } else {
    temporary.LoadBmp(stream, &head, "fuzz.bmp");
  }
  temporary.Release();
  Image::FreeSequence(&head);
  return 0;
}

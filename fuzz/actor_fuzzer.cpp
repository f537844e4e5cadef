// The actor reader on any bytes, as an actor file or an embedded actor holds
// them.
#include <cstddef>
#include <cstdint>

#include "engine/core/byte_stream.h"
#include "engine/project/actor_catalogue.h"
#include "fuzz_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzHost fuzz;
  MemoryStream stream(data, size);
  ActorRecord record;
  (void)record.ReadActor(stream, fuzz.services, "fuzz.act");  // refused or read: both are fine
  return 0;
}

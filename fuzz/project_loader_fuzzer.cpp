// The project loader on any bytes, read from memory: header checks, sound
// slots, both pictures, the show parameters, the actor list and the frame
// preparation. Projects that name their files read them relative to the
// current directory, which the smoke run keeps empty.
#include <cstddef>
#include <cstdio>
#include <cstdint>

#include "engine/platform/platform.h"
#include "engine/project/project_loader.h"
#include "engine/shell/byte_stream.h"
#include "engine/shell/process_state.h"
#include "engine/shell/viewer.h"
#include "fuzz_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzHost fuzz;
  Platform platform{fuzz.host};
  Viewer viewer(platform);
  std::snprintf(viewer.szProjectPath, sizeof viewer.szProjectPath, "fuzz.apj");
  viewer.nScreenWidth = 640;
  viewer.nScreenHeight = 480;
  // Both depths: the 8-bit display remaps every frame.
  viewer.nDisplayBits = (size & 1) ? 8 : 24;
  bPreviewMode = 0;
  bRotateActors = 0;
  viewer.SnapshotInput();
  MemoryStream stream(data, size);
  ReadProjectStream(viewer, stream);
  return 0;
}

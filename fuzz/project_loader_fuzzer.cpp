// The project loader on any bytes, read from memory: header checks, sound
// slots, both pictures, the show parameters, the actor list and the frame
// preparation. Projects that name their files read them relative to the
// current directory, which the smoke run keeps empty.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "engine/core/byte_stream.h"
#include "engine/core/process_state.h"
#include "engine/project/project_content.h"
#include "engine/project/project_loader.h"
#include "engine/project/show_parameters.h"
#include "fuzz_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzHost fuzz;
  ProcessState process;
  ShowParameters show;
  ProjectContent project;
  std::snprintf(project.szProjectPath, sizeof project.szProjectPath, "fuzz.apj");
  // Reading from memory never reaches the package branch: nothing is
  // written. Both depths: the 8-bit display remaps every frame. Nobody
  // touches the headless host's keyboard or mouse.
  ProjectLoad load{fuzz.services,       nullptr, process, show, project, (size & 1) ? 8 : 24,
                   [] { return false; }};
  MemoryStream stream(data, size);
  ReadProjectStream(load, stream);
  return 0;
}

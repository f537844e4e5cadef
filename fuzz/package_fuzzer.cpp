// A package on any bytes: written where the project file is expected in a
// directory of its own, then loaded, which unpacks it into a private folder
// (under $TMPDIR) and reads the project inside; what was unpacked is removed
// again, and the directory emptied, after every input. Anything found beside
// the package afterwards is a finding.
#include <dirent.h>
#include <ftw.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/core/process_state.h"
#include "engine/project/package.h"
#include "engine/project/project_content.h"
#include "engine/project/project_loader.h"
#include "engine/project/show_parameters.h"
#include "fuzz_host.h"
#include "platform/posix/posix_files.h"

namespace {

// The directory's name lives in plain storage, so that the removal at exit
// cannot outlive it.
char theWorkDirectory[] = "/tmp/gbx-fuzz-package-XXXXXX";

const std::string& WorkDirectory() {
  static const std::string directory = [] {
    if (!mkdtemp(theWorkDirectory)) abort();
    // The directory goes when the run ends (it is emptied after each input).
    atexit([] { rmdir(theWorkDirectory); });
    return std::string(theWorkDirectory);
  }();
  return directory;
}

// Removes everything below the work directory, keeping the directory.
void EmptyWorkDirectory() {
  nftw(
      WorkDirectory().c_str(),
      [](const char* path, const struct stat*, int, struct FTW* ftw) {
        return ftw->level > 0 ? remove(path) : 0;
      },
      16, FTW_DEPTH | FTW_PHYS);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = WorkDirectory() + "/show.apj";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) abort();
  if (size) std::fwrite(data, 1, size, file);
  std::fclose(file);

  {
    FuzzHost fuzz;
    // Room for what a small input can hold, whatever the disk has.
    fuzz.host.freeSpace = uint64_t(64) << 20;
    // The package is unpacked through the real file system.
    PosixFiles files;
    ProcessState process;
    ShowParameters show;
    ProjectContent project;
    std::snprintf(project.szProjectPath, sizeof project.szProjectPath, "%s", path.c_str());
    // A 24-bit display; nobody touches the headless host's keyboard or mouse.
    ProjectLoad load{fuzz.services,
                     &files,
                     &fuzz.host,
                     process,
                     show,
                     project,
                     24,
                     [] { return false; },
                     PictureBudget{int64_t(64) << 20}};
    (void)LoadProject(load);  // refused or loaded, both are answers to random bytes
    RemoveUnpacked(project.unpacked, files);
  }
  // Nothing may have been written beside the package.
  int entries = 0;
  if (DIR* dir = opendir(WorkDirectory().c_str())) {
    while (dirent* e = readdir(dir)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") ++entries;
    }
    closedir(dir);
  }
  if (entries != 1) abort();
  EmptyWorkDirectory();
  return 0;
}

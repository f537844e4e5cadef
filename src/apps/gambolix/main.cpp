// gambolix: the desktop screen saver. See --help.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "apps/gambolix/command_line.h"
#include "apps/gambolix/saver_app.h"
#include "platform/posix/huge_pages.h"

namespace {

// The saver's own path as it was started (so a copy or link named Sea.scr
// finds Sea.apj beside it); the executable's real path when it was found
// through PATH.
std::string OwnPath(const char* argv0) {
  if (argv0 && std::string(argv0).find('/') != std::string::npos) return argv0;
  char buffer[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n > 0) return std::string(buffer, size_t(n));
  return argv0 ? argv0 : "gambolix";
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  SaverOptions options;
  const Status parsed = ParseSaverCommandLine(args, std::getenv("XSCREENSAVER_WINDOW"), options);
  if (!parsed.Ok()) {
    std::fprintf(stderr, "gambolix: %s\nRun gambolix --help for the options.\n",
                 parsed.Message().c_str());
    return 2;
  }
  if (options.mode == SaverMode::Help) {
    std::fputs(SaverUsage().c_str(), stdout);
    return 0;
  }
  if (options.mode == SaverMode::Version) {
    std::printf("gambolix %s\n", GBX_VERSION);
    return 0;
  }
  // The screen-sized surfaces on huge pages where the system has them.
  InstallHugePageMemory();
  return RunSaver(options, OwnPath(argc > 0 ? argv[0] : nullptr));
}

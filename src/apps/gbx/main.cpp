// gbx: the tool for Gambolix movies. Each subcommand lives in its own file and
// is registered here.
#include <CLI/CLI.hpp>

#include "apps/gbx/commands.h"
// The render command joins once its source is there (CMake defines
// GBX_HAS_RENDER_COMMAND when render_command.cpp exists).
#if defined(GBX_HAS_RENDER_COMMAND) && __has_include("apps/gbx/render_command.h")
#include "apps/gbx/render_command.h"
#else
#undef GBX_HAS_RENDER_COMMAND
#endif

int main(int argc, char** argv) {
  CLI::App app{"gbx: make, inspect and render Gambolix movies", "gbx"};
  app.require_subcommand(1);
  AddPackCommand(app);
  AddInspectCommand(app);
#ifdef GBX_HAS_RENDER_COMMAND
  AddRenderCommand(app);
#endif
  CLI11_PARSE(app, argc, argv);
  return 0;
}

// gbx: the tool for Gambolix movies. Each subcommand lives in its own file and
// is registered here.
#include <CLI/CLI.hpp>

#include "apps/gbx/commands.h"
#include "apps/gbx/render_command.h"

int main(int argc, char** argv) {
  CLI::App app{"gbx: make, inspect and render Gambolix movies", "gbx"};
  app.require_subcommand(1);
  AddPackCommand(app);
  AddInspectCommand(app);
  AddRenderCommand(app);
  CLI11_PARSE(app, argc, argv);
  return 0;
}

#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>

#include "apps/gbx/commands.h"
#include "apps/gbx/manifest.h"
#include "apps/gbx/project_writer.h"
#include "apps/gbx/show_check.h"

namespace {

struct PackArguments {
  std::string manifest;
  std::string output;
  PackOptions options;
};

}  // namespace

void AddPackCommand(CLI::App& app, CommandWork work) {
  auto args = std::make_shared<PackArguments>();
  CLI::App* pack = app.add_subcommand(
      "pack", "Build a project file (or an actor file, or a package) from a JSON manifest");
  pack->add_option("manifest", args->manifest, "The manifest (JSON)")->required();
  pack->add_option("-o,--output", args->output, "The file to write")->required();
  pack->add_flag(
      "--files", args->options.files,
      "Write a project that names its actor and sound files, and write those files beside it");
  pack->add_flag("--package", args->options.package,
                 "Write a package: a ZIP archive of \"GBXxxx.apj\" and the files it names "
                 "(with --files, the actor and sound files are members of their own)");
  pack->callback([args, work]() {
    if (work == CommandWork::CheckOnly) return;
    Manifest manifest;
    std::vector<std::string> warnings;
    Status done = LoadManifestFile(args->manifest, manifest);
    if (done.Ok()) done = CheckShow(manifest, warnings).Within(args->manifest + ": ");
    if (done.Ok()) {
      for (const std::string& warning : warnings)
        std::cerr << "gbx pack: warning: " << args->manifest << ": " << warning << "\n";
      done = PackManifest(manifest, args->output, args->options);
    }
    if (!done.Ok()) {
      std::cerr << "gbx pack: " << done.Message() << "\n";
      throw CLI::RuntimeError(1);
    }
  });
}

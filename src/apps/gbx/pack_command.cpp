/*
 * Adds the pack subcommand, whose callback loads the manifest, checks the show, builds the whole
 * pack in memory, compares its outputs with its inputs and only then writes. Warnings and errors
 * go to stderr, the lines about imported files to stdout. The exit status tells two kinds of
 * failure apart: 1 when loading, checking, building or writing fails, 2 when the outputs are
 * refused.
 */
#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>

#include "apps/gbx/commands.h"
#include "apps/gbx/manifest.h"
#include "apps/gbx/project_writer.h"
#include "apps/gbx/show_check.h"

namespace {

constexpr int kFailedStatus = 1;
constexpr int kRefusedStatus = 2;

struct PackArguments {
  std::string manifest;
  std::string output;
  PackOptions options;
};

}  // namespace

void AddPackCommand(CLI::App& app, CommandWork work) {
  // The options are bound to fields of this object and filled during parsing, after this function
  // has returned, so the callback shares its ownership.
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
  pack->add_flag("--force", args->options.force,
                 "Let the files written beside the project replace files already there");
  pack->callback([args, work]() {
    if (work == CommandWork::CheckOnly) return;
    Manifest manifest;
    std::vector<std::string> warnings;
    // Each later step runs only while `done` is Ok, so the first failure is the one reported. The
    // warnings are printed before BuildPack and therefore appear even when building fails.
    Status done = LoadManifestFile(args->manifest, manifest);
    if (done.Ok()) done = CheckShow(manifest, warnings).Within(args->manifest + ": ");
    PackOutput output;
    if (done.Ok()) {
      for (const std::string& warning : warnings)
        std::cerr << "gbx pack: warning: " << args->manifest << ": " << warning << "\n";
      done = BuildPack(manifest, args->options, output);
    }
    if (!done.Ok()) {
      std::cerr << "gbx pack: " << done.Message() << "\n";
      throw CLI::RuntimeError(kFailedStatus);
    }
    // An output that would destroy an input, or a file of the user's, is a
    // command to give again otherwise: refused before anything is written.
    std::vector<std::string> inputs = ManifestInputs(manifest);
    inputs.insert(inputs.end(), output.inputs.begin(), output.inputs.end());
    // The manifest counts as an input as well, so an output path that names it is refused, with or
    // without --force.
    inputs.push_back(args->manifest);
    if (const Status safe = CheckPackOutputs(inputs, args->output, output, args->options.force);
        !safe.Ok()) {
      std::cerr << "gbx pack: " << safe.Message() << "\n";
      throw CLI::RuntimeError(kRefusedStatus);
    }
    if (const Status written = WritePack(args->output, output); !written.Ok()) {
      std::cerr << "gbx pack: " << written.Message() << "\n";
      throw CLI::RuntimeError(kFailedStatus);
    }
    // A file's line, and the lines of the actors it made, indented.
    for (const std::string& line : output.imported)
      std::cout << (line.rfind(' ', 0) == 0 ? "" : "imported ") << line << "\n";
  });
}

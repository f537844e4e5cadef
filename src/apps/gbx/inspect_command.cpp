/*
 * Registers the inspect subcommand, whose callback does the work once parsing has filled its
 * arguments. It reads the file, prints notes to stderr and the manifest to stdout, then extracts
 * if a directory was given. The output check has to come between reading and writing, since it
 * needs the list of inputs.
 */
#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>

#include "apps/gbx/commands.h"
#include "apps/gbx/inspect.h"

namespace {

struct InspectArguments {
  std::string file;
  std::string extract;
};

}  // namespace

void AddInspectCommand(CLI::App& app, CommandWork work) {
  // Shared with the callback, which runs after this function has returned; the options write into
  // the same object.
  auto args = std::make_shared<InspectArguments>();
  CLI::App* inspect = app.add_subcommand(
      "inspect", "Print what a project, actor or package file holds, as a manifest");
  inspect->add_option("file", args->file, "The project, actor or package file")->required();
  inspect->add_option("--extract", args->extract,
                      "Also write its pictures, sounds and manifest.json into this directory");
  inspect->callback([args, work]() {
    if (work == CommandWork::CheckOnly) return;
    Inspection inspection;
    if (const Status read = InspectFile(args->file, inspection); !read.Ok()) {
      std::cerr << "gbx inspect: " << read.Message() << "\n";
      throw CLI::RuntimeError(1);
    }
    // Notes stay off stdout so that it carries nothing but JSON.
    for (const std::string& note : inspection.notes)
      std::cerr << "gbx inspect: note: " << note << "\n";
    std::cout << ManifestToJson(inspection.manifest).dump(2) << "\n";
    if (!args->extract.empty()) {
      // Extracting over the files just read would destroy them.
      if (const Status safe = CheckExtractOutputs(inspection, args->extract); !safe.Ok()) {
        std::cerr << "gbx inspect: " << safe.Message() << "\n";
        // Exit code 2 marks refused outputs, before anything is written; failed reads and writes
        // give 1.
        throw CLI::RuntimeError(2);
      }
      if (const Status written = ExtractInspection(inspection, args->extract); !written.Ok()) {
        std::cerr << "gbx inspect: " << written.Message() << "\n";
        throw CLI::RuntimeError(1);
      }
    }
  });
}

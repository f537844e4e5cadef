#pragma once
// Reading project, actor and package files back into a manifest, for
// `gbx inspect`. Everything read is outside input: every count and length is
// checked against what the file holds, and a damaged file is refused with the
// byte offset and the field at fault.
#include <string>
#include <vector>

#include "apps/gbx/manifest.h"
#include "apps/gbx/project_writer.h"
#include "engine/core/status.h"

struct Inspection {
  // File paths inside it are relative to the extraction directory.
  Manifest manifest;
  // The pictures and sounds, under the paths the manifest gives them.
  std::vector<NamedFile> files;
  // Things worth knowing that do not stop the reading (a missing actor file,
  // bytes after the end).
  std::vector<std::string> notes;
  // The files read: the one inspected and those it names that were found.
  std::vector<std::string> inputs;
};

// Reads the project, actor or package file at `path`. Files that a project
// names are looked up beside it (inside a package: among its members). A
// failure with the reason for a file that cannot be read or is damaged.
Status InspectFile(const std::string& path, Inspection& inspection);

// The same for bytes in memory; `directory` is where named files are looked up
// ("" for none), `label` names the bytes in messages.
Status InspectBytes(const std::vector<uint8_t>& bytes, const std::string& label,
                    const std::string& directory, Inspection& inspection);

// On disk (inspect_files.cpp, in the tool's library alone):

// Writes the pictures and sounds, and the manifest as "manifest.json", into
// `directory` (made when missing), each file replaced whole.
Status ExtractInspection(const Inspection& inspection, const std::string& directory);

// A refusal, naming both paths, when a file ExtractInspection would write into
// `directory` is one of the files read (by device and inode).
Status CheckExtractOutputs(const Inspection& inspection, const std::string& directory);

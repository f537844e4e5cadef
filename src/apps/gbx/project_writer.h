#pragma once
// The writer side of the project, actor and package formats.
#include <cstdint>
#include <string>
#include <vector>

#include "apps/gbx/manifest.h"
#include "engine/core/status.h"
#include "engine/project/package.h"  // kPackagedProjectName

// A file that a project names and that is written beside it (or put into the
// package): an actor file, a sound, a picture.
struct NamedFile {
  std::string name;
  std::vector<uint8_t> bytes;
};

// The bytes of one actor's data (an actor file, or an actor embedded in a
// project). A failure with the reason when a frame cannot be read; `where` names
// the actor in messages ("actors[2]").
Status BuildActorData(const ActorSpec& actor, const std::string& where, std::vector<uint8_t>& out);

// The bytes of a project as the manifest describes it, and, for a project that
// names its files, the files it names that the manifest supplies. A failure with
// the manifest key at fault and the reason.
Status BuildProject(const Manifest& manifest, std::vector<uint8_t>& project,
                    std::vector<NamedFile>& files);

// A package: a ZIP archive of "GBXxxx.apj" and the named files, followed by
// the 32-bit little-endian count of the bytes they need unpacked.
Status BuildPackage(const std::vector<uint8_t>& project, const std::vector<NamedFile>& files,
                    std::vector<uint8_t>& package);

struct PackOptions {
  bool files = false;    // the project names its files
  bool package = false;  // write a package
  bool force = false;    // files beside the output may replace files already there
};

// What a pack writes: the output's bytes, and the files written beside it
// (named relative to the output's folder).
struct PackOutput {
  std::vector<uint8_t> bytes;
  std::vector<NamedFile> beside;
  // What each imported file (GIF, APNG, sheet, Aseprite export) gave, a line
  // each, and the files read beyond those the manifest names.
  std::vector<std::string> imported;
  std::vector<std::string> inputs;
};

// Builds what the manifest describes, its imported files expanded first
// (frame_import.h): an actor file for an actor manifest;
// otherwise a project, embedded unless the manifest or `--files` says
// otherwise, with the files it names to go beside it, or a package of that
// project and those files. Nothing is written.
Status BuildPack(const Manifest& manifest, const PackOptions& options, PackOutput& output);

// The files the manifest takes its pictures, sounds and frames from.
std::vector<std::string> ManifestInputs(const Manifest& manifest);

// Whether writing `output` to `outPath` is safe: no file written is one of
// `inputs` (by device and inode, whatever its spelling), no file is written
// twice, and, unless `force`, no file beside the output replaces one that is
// already there. A refusal names the paths.
Status CheckPackOutputs(const std::vector<std::string>& inputs, const std::string& outPath,
                        const PackOutput& output, bool force);

// Writes the files beside the output and then the output, each replaced
// whole (an earlier file stays as it was when its writing fails).
Status WritePack(const std::string& outPath, const PackOutput& output);

// BuildPack and WritePack, without the checks of CheckPackOutputs.
Status PackManifest(const Manifest& manifest, const std::string& outPath,
                    const PackOptions& options);

// Whether `name` may be written as a file under a directory: relative, no
// ".." component, no backslash or empty component.
[[nodiscard]] bool IsSafeRelativeName(const std::string& name);

// What `gbx inspect --extract` writes, and its check of the outputs.
#include <filesystem>

#include "apps/gbx/inspect.h"
#include "platform/headless/atomic_file.h"

namespace fs = std::filesystem;

Status ExtractInspection(const Inspection& inspection, const std::string& directory) {
  const fs::path dir(directory);
  std::error_code ec;
  fs::create_directories(dir, ec);
  auto write = [&](const fs::path& path, const void* data, size_t size) {
    // Names carry subfolders, as in "pictures/backdrop.bmp", so each file's parent is made first.
    fs::create_directories(path.parent_path(), ec);
    return WriteFileAtomically(path.string(), data, size);
  };
  for (const NamedFile& file : inspection.files)
    if (Status s = write(dir / file.name, file.bytes.data(), file.bytes.size()); !s.Ok()) return s;
  // The manifest goes last: an earlier failed write returns before it, leaving any old
  // manifest.json untouched.
  const std::string text = ManifestToJson(inspection.manifest).dump(2) + "\n";
  return write(dir / "manifest.json", text.data(), text.size());
}

// Writes nothing itself, and must build the same paths as ExtractInspection for its answer to
// hold.
Status CheckExtractOutputs(const Inspection& inspection, const std::string& directory) {
  const fs::path dir(directory);
  std::vector<std::string> outputs;
  for (const NamedFile& file : inspection.files) outputs.push_back((dir / file.name).string());
  outputs.push_back((dir / "manifest.json").string());
  for (const std::string& out : outputs) {
    // Every output is held against every input, because a project's named files count too:
    // extracting beside a project that uses its own pictures/backdrop.bmp is refused.
    for (const std::string& in : inspection.inputs) {
      if (SameFile(out, in))
        return Status::Failure("the output " + out + " is the input " + in +
                               "; extract into another folder");
    }
  }
  return Status::Success();
}

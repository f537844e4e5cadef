// The pack's outputs on disk: the checks before writing and the writing.
#include <filesystem>

#include "apps/gbx/project_writer.h"
#include "platform/headless/atomic_file.h"

namespace fs = std::filesystem;

namespace {

// Writes a file whole, making its directory; a failure with the reason.
Status WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::error_code ec;
  // A bare name such as movie.apj has no parent to make. An error here is not returned: when the
  // folder is missing, the write below fails and its Status is the one the caller sees.
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
  return WriteFileAtomically(path.string(), bytes.data(), bytes.size());
}

}  // namespace

// Makes three checks in order: no companion file shares the project's path, no output is an input,
// and no companion file exists yet. `force` lifts only the last, and that one does not look at
// outPath.
Status CheckPackOutputs(const std::vector<std::string>& inputs, const std::string& outPath,
                        const PackOutput& output, bool force) {
  const fs::path dir = fs::path(outPath).parent_path();
  std::vector<std::string> outputs;
  for (const NamedFile& file : output.beside) outputs.push_back((dir / file.name).string());
  // outPath goes last, so the loops that stop at i + 1 < size see just the companion files, and i
  // is also the index into output.beside.
  outputs.push_back(outPath);
  std::error_code ec;
  const fs::path outWhere = fs::absolute(outPath, ec).lexically_normal();
  for (size_t i = 0; i + 1 < outputs.size(); ++i) {
    // Comparing normalised paths works before either file exists: out/../movie.apj and movie.apj
    // come out equal.
    if (fs::absolute(outputs[i], ec).lexically_normal() == outWhere ||
        SameFile(outputs[i], outPath))
      return Status::Failure(outPath + " is also the name of a file written beside it (" +
                             output.beside[i].name + ")");
  }
  for (const std::string& out : outputs) {
    for (const std::string& in : inputs) {
      if (SameFile(out, in))
        return Status::Failure("the output " + out + " is the input " + in +
                               "; write it somewhere else");
    }
  }
  if (force) return Status::Success();
  for (size_t i = 0; i + 1 < outputs.size(); ++i) {
    // The link itself is tested, not its target, so a dangling link counts as a file already
    // there.
    if (fs::exists(fs::symlink_status(outputs[i], ec)))
      return Status::Failure(outputs[i] +
                             " is already there and was not written by this pack; give --force "
                             "to replace it, or write the project into another folder");
  }
  return Status::Success();
}

// The companion files go first, so the project that names them is written only once they are all
// in place. The first failure ends the work, and files written before it stay.
Status WritePack(const std::string& outPath, const PackOutput& output) {
  const fs::path dir = fs::path(outPath).parent_path();
  for (const NamedFile& file : output.beside)
    if (Status s = WriteBytes(dir / file.name, file.bytes); !s.Ok()) return s;
  return WriteBytes(outPath, output.bytes);
}

Status PackManifest(const Manifest& manifest, const std::string& outPath,
                    const PackOptions& options) {
  PackOutput output;
  if (Status s = BuildPack(manifest, options, DiskFiles(), output); !s.Ok()) return s;
  return WritePack(outPath, output);
}

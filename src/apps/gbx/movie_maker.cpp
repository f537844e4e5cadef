/*
 * Runs the pack and inspect work wholly in memory: MakeMovie goes from JSON text through parsing,
 * the show check and BuildPack to one block of bytes, and OpenMovie goes back from bytes to
 * manifest text and files. Each stops at the first Status that is not Ok. Both clear their result
 * first, so a reused object carries nothing over from an earlier call.
 */
#include "apps/gbx/movie_maker.h"

#include "apps/gbx/inspect.h"
#include "apps/gbx/manifest.h"
#include "apps/gbx/show_check.h"

Status MakeMovie(const std::string& manifestText, const InputFiles& files, MadeMovie& movie) {
  movie = MadeMovie{};
  Json json;
  try {
    json = Json::parse(manifestText);
  } catch (const Json::exception& e) {
    return Status::Failure(std::string("the manifest is not valid JSON: ") + e.what());
  }
  Manifest manifest;
  if (Status s = ParseManifest(json, "", manifest); !s.Ok()) return s;
  if (Status s = CheckShow(manifest, movie.warnings); !s.Ok()) return s;
  PackOutput output;
  if (Status s = BuildPack(manifest, PackOptions{}, files, output); !s.Ok()) return s;
  // The caller gets one block of bytes, so a pack that needs companion files cannot be handed back
  // whole.
  if (!output.beside.empty()) {
    return Status::Failure(
        "embedded is false: the project names its files (\"" + output.beside.front().name +
        "\"), which would have to be written beside it; save it as a package, or embed them");
  }
  movie.bytes = std::move(output.bytes);
  return Status::Success();
}

Status OpenMovie(const std::vector<uint8_t>& bytes, const std::string& label, OpenedMovie& movie) {
  movie = OpenedMovie{};
  Inspection inspection;
  if (Status s = InspectBytes(bytes, label, "", inspection); !s.Ok()) return s;
  movie.manifestText = ManifestToJson(inspection.manifest).dump(2) + "\n";
  movie.files = std::move(inspection.files);
  movie.notes = std::move(inspection.notes);
  return Status::Success();
}

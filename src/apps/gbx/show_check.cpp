/*
 * Judges a movie's show parameters before it is written. CheckShow reads them by name through
 * Value, refuses a show type out of range, and collects warnings for settings that leave little or
 * nothing to see. Warnings do not stop the movie: the status is still a success.
 */
#include "apps/gbx/show_check.h"

#include "apps/gbx/manifest.h"
#include "engine/project/show_parameters.h"

namespace {

// The names of the show types, as the table of docs/making-movies.md gives them.
const char* const kShowTypeNames[] = {"bounce", "fall",  "whirlpool", "flock",
                                      "wander", "burst", "stamp",     "random"};

// A name that is not in kShowParameterNames gives 0, just as a parameter set to zero does, so a
// misspelt name here would raise false warnings.
int32_t Value(const Manifest& m, const char* name) {
  for (size_t i = 0; i < kShowParameterNames.size(); ++i)
    if (std::string(kShowParameterNames[i]) == name) return m.show[i];
  return 0;
}

}  // namespace

Status CheckShow(const Manifest& manifest, std::vector<std::string>& warnings) {
  warnings.clear();
  if (manifest.isActorFile) return Status::Success();
  const int32_t showType = Value(manifest, "showType");
  // This check has to come before the type is used as an index into kShowTypeNames.
  if (showType < 0 || showType > 7) {
    return Status::Failure(
        "show.showType is " + std::to_string(showType) +
        ": it must be 0 to 7 (the saver ends at once on any other, with exit code 99)");
  }
  const std::string type = std::to_string(showType) + " (" + kShowTypeNames[size_t(showType)] + ")";
  const size_t actors = manifest.actors.size();
  const int32_t count = Value(manifest, "actorCount");
  // With neither actors nor a count there is no mismatch, and no warning is given.
  if (count == 0 && actors > 0) {
    warnings.push_back("show.actorCount is 0: none of the " + std::to_string(actors) +
                       " actors appears, only the backdrop");
  } else if (count > 0 && actors == 0) {
    warnings.push_back("the movie has no actors: only the backdrop shows");
  }
  // The remaining warnings are about how actors look and move, so they need at least one to
  // appear.
  if (count == 0 || actors == 0) return Status::Success();
  if (Value(manifest, "sizePercent") == 0)
    warnings.push_back(
        "show.sizePercent is 0: every actor is drawn 4 pixels wide (100 is its "
        "own size)");
  // The stamp show is exempt from the speed, lifetime and reset warnings below.
  const bool moving = showType != static_cast<int32_t>(ShowType::Stamp);
  if (moving && Value(manifest, "speed") == 0)
    warnings.push_back("show.speed is 0 with show type " + type +
                       ": it plays at the slowest speed, 1 (speeds run from 1 up)");
  if (moving && Value(manifest, "lifetime") == 0)
    warnings.push_back("show.lifetime is 0 with show type " + type +
                       ": every actor leaves as soon as it has come (100 keeps them for good)");
  if (moving && Value(manifest, "resetInterval") == 0)
    warnings.push_back("show.resetInterval is 0 with show type " + type +
                       ": the show starts again every frame (100 never resets it)");
  return Status::Success();
}

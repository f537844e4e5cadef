#pragma once
// The pictures of a manifest that give more than one frame, read before the
// project is written: a GIF or an animated PNG named as a frame, a sprite
// sheet, Aseprite's JSON export. Each becomes the frames it holds, in order;
// the backdrop and the preview take the first. What each file gave is reported.
#include <cstdint>
#include <string>
#include <vector>

#include "apps/gbx/manifest.h"
#include "engine/core/status.h"

// The most steps of the show one frame is held for, when durations are kept.
inline constexpr int32_t kMaxHoldSteps = 8;

// How many steps of the show each frame is held for, from the frames'
// durations (0: none given). The project format has no time of its own: a
// frame is shown for one step, and a frame stored again right behind itself
// is shown for one more. Equal durations need nothing; durations that are
// whole multiples of the shortest, none more than kMaxHoldSteps times it, are
// kept that way. Otherwise (or with any duration missing) empty: the
// durations are dropped.
std::vector<int32_t> HoldSteps(const std::vector<int32_t>& durationsMs);

struct ImportResult {
  std::vector<std::string> report;  // one line for each file imported
  std::vector<std::string> inputs;  // further files read (the sheets Aseprite exports name)
};

// Expands every such picture of `manifest` in place. A frame entry gives one
// frame entry for each frame (named "<file name>#<n>", n from 1) holding the
// pixels; an Aseprite export with tags, given alone in an actor's frames and
// without "tag", makes one actor for each tag, named "<actor>-<tag>", whose
// frames are the tag's in the order it plays them; the backdrop and the
// preview take the first frame of theirs. A failure names the
// manifest key and the file, and says why.
Status ImportFrames(Manifest& manifest, ImportResult& result);

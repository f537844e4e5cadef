#pragma once
// Animated pictures for the manifest: GIF and APNG files, each frame taken
// whole (composited as a viewer shows it) with its duration. The decoding is
// FFmpeg's, in a file built only when the build has FFmpeg; recognising the
// files and checking that they are whole is here and needs nothing.
#include <cstdint>
#include <vector>

#include "apps/gbx/png_import.h"
#include "engine/core/status.h"

enum class AnimationKind { None, Gif, Apng };

// What the bytes hold by their first bytes and, for a PNG, by whether an
// animation control chunk comes before the first image data: a GIF (animated
// or not), an animated PNG, or neither.
[[nodiscard]] AnimationKind AnimationKindOf(const std::vector<uint8_t>& bytes);

// "GIF" or "APNG", for messages.
const char* AnimationKindName(AnimationKind kind);

// What the file's structure says before any pixel is decoded.
struct AnimationLayout {
  int32_t width = 0;  // the canvas
  int32_t height = 0;
  int32_t frames = 0;
};

// Walks the blocks of a GIF or the chunks of an APNG (their lengths, and the
// checksums of an APNG's chunks) up to the end marker. A failure that says
// where when the file is cut short or damaged, holds no frame, or is larger
// than the import bounds.
Status CheckAnimationLayout(const std::vector<uint8_t>& bytes, AnimationKind kind,
                            AnimationLayout& layout);

struct Animation {
  std::vector<BgraPicture> frames;   // each the whole canvas
  std::vector<int32_t> durationsMs;  // one for each frame; 0 where the file gives none
};

// Checks the layout, then decodes every frame. A failure with the reason; in
// a build without FFmpeg, always the failure that says so.
Status DecodeAnimation(const std::vector<uint8_t>& bytes, AnimationKind kind, Animation& animation);

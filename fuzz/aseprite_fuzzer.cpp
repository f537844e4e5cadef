// The Aseprite export reader of `gbx pack` on any text, its frames taken from
// a 64 x 48 sheet. An export it takes gives frames of their untrimmed size,
// and tags whose rounds play frames of the export only.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "apps/gbx/aseprite_import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  AsepriteExport sprite;
  if (const Status s = ReadAsepriteExport(std::string(data, data + size), sprite); !s.Ok()) {
    if (s.Message().empty()) std::abort();
    return 0;
  }
  if (sprite.frames.empty() || sprite.image.empty()) std::abort();
  for (const AsepriteTag& tag : sprite.tags)
    for (int32_t frame : TagSequence(tag))
      if (frame < 0 || size_t(frame) >= sprite.frames.size()) std::abort();
  static const BgraPicture kSheet = [] {
    BgraPicture p{64, 48, std::vector<uint8_t>(64 * 48 * 4)};
    for (size_t i = 0; i < p.bgra.size(); ++i) p.bgra[i] = uint8_t(i * 7);
    return p;
  }();
  std::vector<BgraPicture> frames;
  if (const Status s = AsepriteFrames(sprite, kSheet, frames); !s.Ok()) {
    if (s.Message().empty()) std::abort();
    return 0;
  }
  if (frames.size() != sprite.frames.size()) std::abort();
  for (size_t i = 0; i < frames.size(); ++i)
    if (frames[i].width != sprite.frames[i].sourceWidth ||
        frames[i].height != sprite.frames[i].sourceHeight)
      std::abort();
  return 0;
}

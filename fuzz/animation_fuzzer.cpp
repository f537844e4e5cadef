// The GIF and APNG import of `gbx pack` on any bytes (read as what their
// first bytes say, else as a GIF when the first byte is even and as an APNG
// when it is odd). A file it takes gives whole frames of the canvas's size,
// as many as its layout announced, each with a duration.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "apps/gbx/animation_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::vector<uint8_t> bytes(data, data + size);
  AnimationKind kind = AnimationKindOf(bytes);
  if (kind == AnimationKind::None) kind = (data[0] & 1) ? AnimationKind::Apng : AnimationKind::Gif;
  AnimationLayout layout;
  const Status checked = CheckAnimationLayout(bytes, kind, layout);
  Animation animation;
  const Status decoded = DecodeAnimation(bytes, kind, animation);
  if (!decoded.Ok()) {
    if (decoded.Message().empty()) std::abort();  // a refusal always says why
    return 0;
  }
  if (!checked.Ok() || animation.frames.empty() ||
      animation.frames.size() != size_t(layout.frames) ||
      animation.durationsMs.size() != animation.frames.size())
    std::abort();
  for (const BgraPicture& frame : animation.frames)
    if (frame.width != layout.width || frame.height != layout.height ||
        frame.bgra.size() != size_t(frame.width) * size_t(frame.height) * 4)
      std::abort();
  return 0;
}

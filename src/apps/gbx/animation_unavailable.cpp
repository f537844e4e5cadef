// DecodeAnimation of a build without FFmpeg: the file is still recognised, so
// that the refusal names what it is.
#include "apps/gbx/animation_file.h"

Status DecodeAnimation(const std::vector<uint8_t>&, AnimationKind kind, Animation&) {
  return Status::Failure(std::string(AnimationKindName(kind)) +
                         " file: GIF/APNG import is not available in this build");
}

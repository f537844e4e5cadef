#pragma once
// A picture made the display's size as a BackdropFit asks, and the fits'
// names as the command lines take them.
#include <cstdint>
#include <string_view>

#include "engine/core/status.h"
#include "engine/imaging/image.h"
#include "engine/platform/platform.h"

// How a picture is fitted, and the proportions a uniform fit keeps: those of
// the picture's size as it was read (a picture may have been made another
// size since); 0 x 0 takes its present size.
struct PictureFit {
  BackdropFit fit = BackdropFit::Stretch;
  int32_t readWidth = 0;
  int32_t readHeight = 0;
};

// The size Fill or Fit scales a picture of the proportions width x height to
// before cropping or framing it to displayWidth x displayHeight: the factor
// is max (Fill) or min (Fit) of displayWidth / width and displayHeight /
// height, in double; the side it comes from becomes the display's side, the
// other is that side x the factor, computed as side x display side / picture
// side so that a whole result comes out whole, truncated, and kept at least
// (Fill) or at most (Fit) the display's side and at least 1. Stretch: the
// display's size. Every argument must be positive.
struct FitSize {
  int32_t width = 0;
  int32_t height = 0;
};
FitSize UniformFitSize(int32_t width, int32_t height, int32_t displayWidth, int32_t displayHeight,
                       BackdropFit fit);

// Makes the 8- or 24-bit picture width x height as `how` asks. Stretch is
// Image::Scale. Fill scales to UniformFitSize and crops the overflow evenly
// (an odd pixel more on the right or bottom). Fit scales to UniformFitSize
// and centres the picture the same way; each bar takes the colour that more
// than half of the pixels of the picture's edge it touches have (the column
// or row of the scaled picture next to the bar), black where no colour has
// that many. False, and the picture unchanged, where a step cannot be made
// (a size beyond the bounds, no memory, another depth).
[[nodiscard]] bool FitPicture(Image& picture, int32_t width, int32_t height, const PictureFit& how);

// The fit called `name`: stretch, fill or fit, in any letter case; a refusal
// that names the three otherwise.
Status ParseBackdropFit(std::string_view name, BackdropFit& fit);
// The fit's name as ParseBackdropFit takes it.
const char* BackdropFitName(BackdropFit fit);

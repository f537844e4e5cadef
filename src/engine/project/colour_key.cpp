/*
 * Prepares the pixels of a 24-bit image, in place, for white to act as the key colour. Mode 0
 * turns pixels near the image's key colour pure white (255), and mode 1 darkens pixels that are
 * already nearly white to 253. Mode 1 after mode 0 would darken the keyed pixels too.
 */
#include <algorithm>

#include "engine/imaging/image.h"
#include "engine/project/project_loader.h"

namespace {

// Inclusive range of component values keyed around `key`; empty (low > high)
// for a negative tolerance.
struct KeyRange {
  int64_t low;
  int64_t high;
  bool Holds(uint8_t value) const { return value >= low && value <= high; }
};

KeyRange RangeAround(int32_t key, int32_t tolerance) {
  // The sums are 64-bit so that extreme keys cannot overflow. Key 250 with tolerance 10 gives 240
  // to 255.
  return KeyRange{std::max<int64_t>(int64_t(key) - tolerance, 0),
                  std::min<int64_t>(int64_t(key) + tolerance, 255)};
}

}  // namespace

void ApplyColourKey(Image& image, int mode) {
  if (image.Empty() || image.BitCount() != 24 || !image.pixels.HasStorage()) return;
  if (mode != 0 && mode != 1) return;
  const int32_t width = image.Width();
  const int32_t height = image.Height();
  const int32_t rowBytes = image.RowBytes();
  if (width <= 0 || height <= 0) return;
  // The storage must cover all rows at their full stride, or the loop would write past its end.
  if (size_t(rowBytes) * size_t(height) > image.pixels.Bytes()) return;

  const KeyRange blue = RangeAround(image.keyBlue, image.keyTolerance);
  const KeyRange green = RangeAround(image.keyGreen, image.keyTolerance);
  const KeyRange red = RangeAround(image.keyRed, image.keyTolerance);

  for (int32_t y = 0; y < height; ++y) {
    uint8_t* p = image.pixels.Data() + size_t(y) * size_t(rowBytes);
    for (int32_t x = 0; x < width; ++x, p += 3) {
      if (mode == 0) {
        if (blue.Holds(p[0]) && green.Holds(p[1]) && red.Holds(p[2])) {
          p[0] = p[1] = p[2] = 255;
        }
      } else if (p[0] >= 254 && p[1] >= 254 && p[2] >= 254) {
        p[0] = p[1] = p[2] = 253;
      }
    }
  }
}

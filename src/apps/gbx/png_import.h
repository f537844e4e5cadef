#pragma once
// PNG pictures for the manifest: converted to the 24-bit BMP the player reads.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/status.h"

// A picture on its way into a project: top-down pixels of four bytes each,
// blue, green, red and opacity (0 transparent, 255 opaque).
struct BgraPicture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> bgra;
};

// The largest picture import takes: a side and a count of pixels.
inline constexpr int32_t kMaxImportSide = 16384;
inline constexpr int64_t kMaxImportPixels = int64_t(1) << 24;

// The most frames one file gives, and pixels in all of them together.
inline constexpr int32_t kMaxImportFrames = 4096;
inline constexpr int64_t kMaxImportTotalPixels = int64_t(1) << 26;

// Whether a picture of `width` x `height` lies within those bounds.
[[nodiscard]] bool ImportSizeFits(int64_t width, int64_t height);

// The opacity below which a pixel counts as transparent: it takes an actor's
// key colour.
inline constexpr uint8_t kOpaqueFrom = 128;

// True when the bytes begin with the PNG signature.
[[nodiscard]] bool IsPng(const std::vector<uint8_t>& bytes);

// Decodes a PNG (its first frame, for an animated one). A failure (with the
// reason) when it cannot be decoded or lies outside the import bounds.
Status DecodePng(const std::vector<uint8_t>& png, BgraPicture& picture);

// A bottom-up 24-bit BMP file of the picture. Pixels less than half opaque
// become `transparentBgr` (an actor's key colour: blue, green, red) when one is
// given; otherwise every pixel is blended over black.
std::vector<uint8_t> PictureToBmp(const BgraPicture& picture,
                                  std::optional<uint32_t> transparentBgr);

// DecodePng and PictureToBmp in one.
Status PngToBmp(const std::vector<uint8_t>& png, std::optional<uint32_t> transparentBgr,
                std::vector<uint8_t>& bmp);

#pragma once
// PNG pictures for the manifest: converted to the 24-bit BMP the player reads.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/status.h"

// True when the bytes begin with the PNG signature.
[[nodiscard]] bool IsPng(const std::vector<uint8_t>& bytes);

// Converts a PNG to a bottom-up 24-bit BMP file. Pixels less than half opaque
// become `transparentBgr` (an actor's key colour: blue, green, red) when one is
// given; otherwise every pixel is blended over black. A failure (with the reason)
// when the PNG cannot be decoded or is larger than 16384 pixels on a side or
// 16 million pixels in all.
Status PngToBmp(const std::vector<uint8_t>& png, std::optional<uint32_t> transparentBgr,
                std::vector<uint8_t>& bmp);

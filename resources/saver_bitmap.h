#pragma once
// Bitmap 102: the saver's own picture, 152 x 112 pixels at 16 colours (4 bits
// a pixel). The configuration dialog shows it in its frame, and the preview
// shows it for a project without a preview picture; both stretch it to the
// area it fills.
#include <cstdint>
#include <memory>
#include <vector>

class Image;

inline constexpr int kSaverBitmapId = 102;
inline constexpr int kSaverBitmapWidth = 152;
inline constexpr int kSaverBitmapHeight = 112;

// The complete BMP file of bitmap 102 (file header, information header,
// colour table, pixel rows), built into the program.
const std::vector<uint8_t>& SaverBitmapBytes();

// Bitmap 102 read by the engine's BMP reader as a 24-bit picture; null when it
// cannot be read (which the reader reports through its error box).
std::unique_ptr<Image> LoadSaverBitmap();

#pragma once
// PNG output of the tool: pictures (24- or 8-bit Images) written as 8-bit RGB
// PNG files, and the contact sheet that lays many frames out on one picture.
#include <string>
#include <vector>

#include "engine/core/status.h"
#include "engine/imaging/image.h"

// A picture as plain RGB rows, top-down: what a PNG holds.
struct RgbPicture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rgb;  // width * height * 3, red first
  // width * height opacities (0 transparent, 255 opaque) written by WritePng;
  // empty for an opaque picture. Reading drops it.
  std::vector<uint8_t> alpha;
};

// The top-down RGB pixels of a 24-bit or an 8-bit (colour-table) Image; an
// empty picture for anything else.
RgbPicture ToRgb(const Image& image);

// Writes `picture` to `path`. A failure, with the reason, when the file
// cannot be written.
Status WritePng(const std::string& path, const RgbPicture& picture);

// Reads an RGB or RGBA PNG (any bit depth libpng can expand to 8-bit RGB).
// A failure, with the reason, when the file is no readable PNG.
Status ReadPng(const std::string& path, RgbPicture& picture);

// `frame` box-filtered down to `width` pixels across (height in proportion);
// a frame no wider than that is kept as it is.
RgbPicture Thumbnail(const RgbPicture& frame, int32_t width);

// Lays `thumbnails` out in rows of up to `columns`, on a dark ground with a
// gap between them, each cell the size of the first. An empty picture for no
// thumbnails.
RgbPicture ContactSheet(const std::vector<RgbPicture>& thumbnails, int32_t columns);

#include "apps/gbx/png_import.h"

#include <png.h>

#include <cstring>

#include "apps/gbx/bmp_file.h"

bool IsPng(const std::vector<uint8_t>& bytes) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return bytes.size() >= 8 && std::memcmp(bytes.data(), kSignature, 8) == 0;
}

Status PngToBmp(const std::vector<uint8_t>& png, std::optional<uint32_t> transparentBgr,
                std::vector<uint8_t>& bmp) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) {
    const std::string why = std::string("not a readable PNG: ") + image.message;
    png_image_free(&image);
    return Status::Failure(why);
  }
  // The size comes from the header, before any pixel is decoded: bound it so
  // that a damaged header cannot ask for a huge buffer.
  if (image.width == 0 || image.height == 0 || image.width > 16384 || image.height > 16384 ||
      uint64_t(image.width) * image.height > (uint64_t(1) << 24)) {
    const std::string why = "PNG size " + std::to_string(image.width) + " x " +
                            std::to_string(image.height) +
                            " is outside 1 to 16384 a side and 16 million pixels";
    png_image_free(&image);
    return Status::Failure(why);
  }
  image.format = PNG_FORMAT_BGRA;
  std::vector<uint8_t> bgra(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, bgra.data(), 0, nullptr)) {
    const std::string why = std::string("PNG decoding failed: ") + image.message;
    png_image_free(&image);
    return Status::Failure(why);
  }
  const int32_t width = int32_t(image.width);
  const int32_t height = int32_t(image.height);
  std::vector<uint8_t> bgr(size_t(width) * size_t(height) * 3);
  for (size_t i = 0, n = size_t(width) * size_t(height); i < n; ++i) {
    const uint8_t* s = &bgra[i * 4];
    uint8_t* d = &bgr[i * 3];
    const unsigned alpha = s[3];
    if (transparentBgr) {
      if (alpha < 128) {
        d[0] = uint8_t(*transparentBgr);
        d[1] = uint8_t(*transparentBgr >> 8);
        d[2] = uint8_t(*transparentBgr >> 16);
      } else {
        std::memcpy(d, s, 3);
      }
    } else {
      for (int c = 0; c < 3; ++c) d[c] = uint8_t((s[c] * alpha + 127) / 255);
    }
  }
  bmp = Make24BitBmp(width, height, bgr);
  return Status::Success();
}

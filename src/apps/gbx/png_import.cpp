/*
 * Decodes PNG bytes with libpng's simplified interface and flattens the result into a BMP, which
 * carries no opacity. PngToBmp runs the two halves in turn, with a BgraPicture passed between
 * them. Only the decoding can report a failure.
 */
#include "apps/gbx/png_import.h"

#include <png.h>

#include <cstring>

#include "apps/gbx/bmp_file.h"

bool ImportSizeFits(int64_t width, int64_t height) {
  // The sides are tested before the product, which then stays at or below 2^28. A picture of 16384
  // x 1024 just meets the pixel limit; 16384 x 1025 does not.
  return width > 0 && height > 0 && width <= kMaxImportSide && height <= kMaxImportSide &&
         width * height <= kMaxImportPixels;
}

bool IsPng(const std::vector<uint8_t>& bytes) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return bytes.size() >= 8 && std::memcmp(bytes.data(), kSignature, 8) == 0;
}

Status DecodePng(const std::vector<uint8_t>& png, BgraPicture& picture) {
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
  if (!ImportSizeFits(image.width, image.height)) {
    const std::string why = "PNG size " + std::to_string(image.width) + " x " +
                            std::to_string(image.height) +
                            " is outside 1 to 16384 a side and 16 million pixels";
    png_image_free(&image);
    return Status::Failure(why);
  }
  // The format must be set before PNG_IMAGE_SIZE, which works from it: four bytes a pixel, so 10 x
  // 10 needs 400. libpng converts other colour layouts to it.
  image.format = PNG_FORMAT_BGRA;
  picture.width = int32_t(image.width);
  picture.height = int32_t(image.height);
  picture.bgra.assign(PNG_IMAGE_SIZE(image), 0);
  // A stride of 0 means packed rows, top row first. This call also releases libpng's own state, so
  // the success path needs no png_image_free.
  if (!png_image_finish_read(&image, nullptr, picture.bgra.data(), 0, nullptr)) {
    const std::string why = std::string("PNG decoding failed: ") + image.message;
    png_image_free(&image);
    return Status::Failure(why);
  }
  return Status::Success();
}

std::vector<uint8_t> PictureToBmp(const BgraPicture& picture,
                                  std::optional<uint32_t> transparentBgr) {
  const size_t n = size_t(picture.width) * size_t(picture.height);
  std::vector<uint8_t> bgr(n * 3);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* s = &picture.bgra[i * 4];
    uint8_t* d = &bgr[i * 3];
    const unsigned alpha = s[3];
    if (transparentBgr) {
      // With a key colour nothing is blended: an opacity of 127 gives the pure key and 128 the
      // pixel's own colour, so no mixed shade appears at the edges.
      if (alpha < kOpaqueFrom) {
        d[0] = uint8_t(*transparentBgr);
        d[1] = uint8_t(*transparentBgr >> 8);
        d[2] = uint8_t(*transparentBgr >> 16);
      } else {
        std::memcpy(d, s, 3);
      }
    } else {
      // Adding 127 rounds to the nearest value: 201 at opacity 128 gives 25855 / 255 = 101, where
      // plain division would give 100.
      for (int c = 0; c < 3; ++c) d[c] = uint8_t((s[c] * alpha + 127) / 255);
    }
  }
  return Make24BitBmp(picture.width, picture.height, bgr);
}

Status PngToBmp(const std::vector<uint8_t>& png, std::optional<uint32_t> transparentBgr,
                std::vector<uint8_t>& bmp) {
  BgraPicture picture;
  if (Status s = DecodePng(png, picture); !s.Ok()) return s;
  bmp = PictureToBmp(picture, transparentBgr);
  return Status::Success();
}

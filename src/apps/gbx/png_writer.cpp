/*
 * Turns engine images into top-down RGB pictures, exchanges such pictures with PNG files, and
 * shrinks and tiles them for overview sheets. Rows are packed without padding, three bytes a
 * pixel, and opacity sits in an array of its own that is empty for an opaque picture. An error
 * inside libpng leaves by longjmp, so WritePng and ReadPng own the buffers and libpng structs,
 * while WriteRows and ReadRows make the calls that can jump and report back by return value.
 */
#include "apps/gbx/png_writer.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/headless/atomic_file.h"

// Gives back the picture as constructed, with no pixels, for an image it cannot convert: one that
// is empty, has no storage, is neither 24 nor 8 bits deep, or holds too few bytes.
RgbPicture ToRgb(const Image& image) {
  RgbPicture out;
  const int32_t bits = image.BitCount();
  if (image.Empty() || !image.pixels.HasStorage() || (bits != 24 && bits != 8)) return out;
  // Every index 0..255 must find its colour-table entry.
  if (bits == 8 && (!image.pixels.Colours() || image.pixels.ColourTable().size() < 1024))
    return out;
  const int32_t w = image.Width(), h = image.Height();
  if (w <= 0 || h <= 0) return out;
  // RowBytes can exceed the bytes of the visible pixels, so the full stored size is compared
  // before a row is addressed.
  if (size_t(image.RowBytes()) * size_t(h) > image.pixels.Bytes()) return out;
  out.width = w;
  out.height = h;
  out.rgb.resize(size_t(w) * h * 3);
  for (int32_t y = 0; y < h; ++y) {
    // Image rows are stored bottom first: with a height of 480, output row 0 comes from stored row
    // 479.
    const uint8_t* row = image.pixels.Data() + size_t(h - 1 - y) * image.RowBytes();
    uint8_t* dst = out.rgb.data() + size_t(y) * w * 3;
    for (int32_t x = 0; x < w; ++x) {
      // A colour-table entry takes four bytes, so index 5 starts at byte 20. Both sources hold
      // blue first, which is why the copy below swaps the order.
      const uint8_t* bgr =
          bits == 24 ? row + size_t(x) * 3 : image.pixels.Colours() + size_t(row[x]) * 4;
      dst[x * 3 + 0] = bgr[2];
      dst[x * 3 + 1] = bgr[1];
      dst[x * 3 + 2] = bgr[0];
    }
  }
  return out;
}

namespace {

struct FileCloser {
  void operator()(FILE* f) const {
    if (f) std::fclose(f);
  }
};
using File = std::unique_ptr<FILE, FileCloser>;

// libpng's own handlers print; ours report through the caller's message.
void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
// Warnings are dropped and do not stop the work; only errors take the longjmp.
void PngWarning(png_structp, png_const_charp) {}

// The libpng calls of each direction stand in functions of their own that
// hold no C++ object: a longjmp out of libpng then skips nothing that would
// need destroying, and nothing the compiler keeps in registers is lost.
// `row` has room for one row of red, green, blue and opacity (the caller's,
// so that it outlives a longjmp).
[[nodiscard]] bool WriteRows(png_structp png, png_infop info, FILE* file, const RgbPicture& picture,
                             uint8_t* row) {
  // An error in the libpng calls below returns to this point, so it must be set before the first
  // of them.
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  const bool alpha = !picture.alpha.empty();
  png_set_IHDR(png, info, picture.width, picture.height, 8,
               alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int32_t y = 0; y < picture.height; ++y) {
    const uint8_t* rgb = picture.rgb.data() + size_t(y) * picture.width * 3;
    if (!alpha) {
      png_write_row(png, rgb);
      continue;
    }
    const uint8_t* a = picture.alpha.data() + size_t(y) * picture.width;
    // libpng wants opacity next to the colours, so the two arrays are merged a row at a time:
    // pixel 3 takes bytes 12 to 15, with its opacity in byte 15.
    for (int32_t x = 0; x < picture.width; ++x) {
      std::memcpy(row + size_t(x) * 4, rgb + size_t(x) * 3, 3);
      row[size_t(x) * 4 + 3] = a[x];
    }
    png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  return true;
}

// Damaged means that libpng raised an error at some point; Unsupported means that the converted
// rows do not come to three bytes a pixel.
enum class ReadResult { Read, Damaged, Unsupported };

// Reads the picture into `rows` (made by the caller, so that it outlives a
// longjmp), `width` x `height` RGB pixels.
ReadResult ReadRows(png_structp png, png_infop info, FILE* file, std::vector<uint8_t>& rows,
                    uint32_t& width, uint32_t& height) {
  if (setjmp(png_jmpbuf(png))) return ReadResult::Damaged;
  png_init_io(png, file);
  // The caller has already read the eight signature bytes from the stream, so libpng must be told
  // not to expect them.
  png_set_sig_bytes(png, 8);
  // A desktop picture is at most a large screen; refuse anything absurd.
  png_set_user_limits(png, 16384, 16384);
  png_read_info(png, info);
  // Together these bring palette, grey, 16-bit and transparent pictures to 8-bit RGB.
  // png_read_update_info has to follow them, since the row size read below must be the converted
  // one.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_strip_alpha(png);
  png_set_gray_to_rgb(png);
  png_read_update_info(png, info);
  const uint32_t w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  if (w == 0 || h == 0 || rowBytes != size_t(w) * 3) return ReadResult::Unsupported;
  rows.resize(rowBytes * h);
  for (uint32_t y = 0; y < h; ++y) png_read_row(png, rows.data() + y * rowBytes, nullptr);
  png_read_end(png, nullptr);
  // The size is handed out only after the last row has been read; with any other result the
  // caller's values stay as they were.
  width = w;
  height = h;
  return ReadResult::Read;
}

}  // namespace

Status WritePng(const std::string& path, const RgbPicture& picture) {
  // WriteRows steps through the arrays by width and height without further checks, so their sizes
  // must match exactly.
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.rgb.size() != size_t(picture.width) * picture.height * 3 ||
      (!picture.alpha.empty() && picture.alpha.size() != size_t(picture.width) * picture.height)) {
    return Status::Failure("nothing to write");
  }
  // An opaque picture needs no merged row, since its rows go to libpng straight from `rgb`.
  std::vector<uint8_t> row(picture.alpha.empty() ? 0 : size_t(picture.width) * 4);
  // The picture goes to a temporary beside the file, which replaces the file
  // only once whole.
  AtomicFile file(path);
  if (Status opened = file.Open(); !opened.Ok()) return opened;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, &info);
    return Status::Failure("out of memory");
  }
  const bool written = WriteRows(png, info, file.Stream(), picture, row.data());
  // Released before the result is looked at, so success and failure both free the structs.
  png_destroy_write_struct(&png, &info);
  if (!written) {
    return Status::Failure("cannot write " + path);
  }
  return file.Commit();
}

Status ReadPng(const std::string& path, RgbPicture& picture) {
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    return Status::Failure("cannot open " + path);
  }
  uint8_t signature[8] = {};
  // Testing the signature here gives a file of another kind its own message, apart from that of a
  // damaged PNG.
  if (std::fread(signature, 1, 8, file.get()) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
    return Status::Failure(path + " is not a PNG file");
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_read_struct(&png, &info, nullptr);
    return Status::Failure("out of memory");
  }
  std::vector<uint8_t> rows;
  uint32_t w = 0, h = 0;
  // `picture` is not touched until this has succeeded, so a failed read leaves the caller's
  // picture as it was.
  const ReadResult result = ReadRows(png, info, file.get(), rows, w, h);
  png_destroy_read_struct(&png, &info, nullptr);
  if (result == ReadResult::Damaged) {
    return Status::Failure(path + " is damaged");
  }
  if (result == ReadResult::Unsupported) {
    return Status::Failure(path + ": unsupported PNG layout");
  }
  picture.width = int32_t(w);
  picture.height = int32_t(h);
  picture.rgb = std::move(rows);
  return Status::Success();
}

// Shrinks by averaging the block of source pixels behind each target pixel. It never enlarges: a
// picture no wider than `width` comes back unchanged.
RgbPicture Thumbnail(const RgbPicture& f, int32_t width) {
  if (f.width <= 0 || f.height <= 0 || width <= 0) return RgbPicture{};
  if (f.width <= width) return f;
  RgbPicture t;
  t.width = width;
  // Keeps the proportions: 640 x 480 at width 160 gives 120 rows. A very flat picture, such as
  // 1000 x 2 at width 100, would round down to 0 and gets one row. The 64-bit product cannot
  // overflow.
  t.height = std::max<int32_t>(1, int32_t(int64_t(width) * f.height / f.width));
  t.rgb.resize(size_t(t.width) * t.height * 3);
  for (int32_t ty = 0; ty < t.height; ++ty) {
    const int32_t y0 = int32_t(int64_t(ty) * f.height / t.height);
    // Each block ends where the next begins, so no source row is skipped or counted twice: 10 rows
    // into 3 gives 0-3, 3-6 and 6-10, the end excluded. The max keeps a block at least one row
    // high, so `count` below is never 0.
    const int32_t y1 = std::max(y0 + 1, int32_t(int64_t(ty + 1) * f.height / t.height));
    for (int32_t tx = 0; tx < t.width; ++tx) {
      const int32_t x0 = int32_t(int64_t(tx) * f.width / t.width);
      const int32_t x1 = std::max(x0 + 1, int32_t(int64_t(tx + 1) * f.width / t.width));
      uint64_t sum[3] = {0, 0, 0};
      for (int32_t y = y0; y < y1; ++y) {
        const uint8_t* p = f.rgb.data() + (size_t(y) * f.width + x0) * 3;
        for (int32_t x = x0; x < x1; ++x, p += 3) {
          sum[0] += p[0];
          sum[1] += p[1];
          sum[2] += p[2];
        }
      }
      const uint64_t count = uint64_t(y1 - y0) * uint64_t(x1 - x0);
      uint8_t* d = t.rgb.data() + (size_t(ty) * t.width + tx) * 3;
      // Adding half the count rounds to nearest: a sum of 7 over 4 pixels gives 2, not 1.
      for (int c = 0; c < 3; ++c) d[c] = uint8_t((sum[c] + count / 2) / count);
    }
  }
  return t;
}

// Lays the pictures out row by row in cells the size of the first one. Larger pictures are cut to
// the cell, and smaller ones leave background showing.
RgbPicture ContactSheet(const std::vector<RgbPicture>& thumbnails, int32_t columns) {
  RgbPicture sheet;
  if (thumbnails.empty() || columns <= 0) return sheet;
  const int32_t tw = thumbnails.front().width, th = thumbnails.front().height;
  if (tw <= 0 || th <= 0) return sheet;
  constexpr int32_t kGap = 4;
  const int32_t cols = std::min<int32_t>(columns, int32_t(thumbnails.size()));
  // Rounds up, so that a last row that is not full still gets its place: 7 pictures in 3 columns
  // need 3 rows.
  const int32_t rows = int32_t((thumbnails.size() + cols - 1) / cols);
  // One gap stands before the first column and one after each: 3 columns of 160 make 4 + 3 * 164 =
  // 496.
  sheet.width = kGap + cols * (tw + kGap);
  sheet.height = kGap + rows * (th + kGap);
  sheet.rgb.assign(size_t(sheet.width) * sheet.height * 3, 40);
  for (size_t n = 0; n < thumbnails.size(); ++n) {
    const RgbPicture& t = thumbnails[n];
    // With 3 columns of width 160, picture 4 falls in column 1 of row 1, so its left edge is at 4
    // + 164 = 168.
    const int32_t ox = kGap + int32_t(n % cols) * (tw + kGap);
    const int32_t oy = kGap + int32_t(n / cols) * (th + kGap);
    // Taking the smaller size keeps the copy inside both the cell and the source picture.
    const int32_t w = std::min(t.width, tw), h = std::min(t.height, th);
    for (int32_t y = 0; y < h; ++y) {
      std::memcpy(sheet.rgb.data() + (size_t(oy + y) * sheet.width + ox) * 3,
                  t.rgb.data() + size_t(y) * t.width * 3, size_t(w) * 3);
    }
  }
  return sheet;
}

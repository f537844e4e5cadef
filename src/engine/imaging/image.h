#pragma once
// Image: an in-memory device-independent bitmap laid out as a BMP file lays it
// out (file header, information header, colour table, pixel rows bottom row
// first, rows padded to 4 bytes), plus the links of an animation sequence, a
// transparency key and 16 pre-rotated copies.
//
// Pixel formats at run time: 24-bit (blue, green, red; white is transparent)
// and 8-bit (indices into a copy of the Omnipalette; 255 is transparent).
// Coordinates passed between folders are top-down: pixel (x, y) lives at byte
// (height - 1 - y) * RowBytes() + x * bytes-per-pixel.
//
// The operations are grouped by kind in their own files: image.cpp (storage,
// copying, sequences), bmp_reader.cpp, omnipalette.cpp (remapping),
// image_geometry.cpp (scale, rotate, mirror, flip), blit.cpp (Blt, Fill,
// OpaqueExtent).
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/rect.h"
#include "engine/imaging/frame_info.h"

class ByteStream;
class Services;

// The largest picture any show needs: no side above 16,384 pixels and no
// picture above 256 MiB. Every size is computed in 64 bits and checked
// against these before anything is made, so no size arithmetic below can
// wrap; a picture beyond them is refused, never made.
inline constexpr int64_t kMaxPictureSide = 16384;
inline constexpr int64_t kMaxPictureBytes = int64_t(256) << 20;

// Pixel storage of `bytes` bytes without per-element construction or
// destruction: zero-filled (calloc) when `zeroed`, else left as it comes.
// Null when the memory cannot be had. kPixelSlack bytes more follow, never
// part of a picture, so that any 3-byte pixel can be read as a 32-bit word.
// Every picture's pixels come from here.
inline constexpr size_t kPixelSlack = 4;
std::shared_ptr<uint8_t[]> NewPixels(size_t bytes, bool zeroed = true);

// What loading a show may spend on pictures in all: every picture read and
// every copy made of it at load time takes its bytes from here first.
struct PictureBudget {
  int64_t limit = 0;
  int64_t used = 0;
  // Takes `bytes`; false (and nothing taken) when that would pass the limit.
  bool Take(int64_t bytes) {
    if (bytes < 0 || bytes > limit - used) return false;
    used += bytes;
    return true;
  }
};

// How Image::Blt puts source pixels onto the picture.
enum class BlitCode {
  Copy,     // every pixel
  Keyed,    // every pixel but the transparent ones
  Capture,  // the source's opaque pixels take the picture's pixels under them
};

// The 14-byte BMP file header, field by field.
struct BitmapFileHeader {
  uint16_t type = 0;  // "BM" = 0x4D42
  uint32_t size = 0;
  uint16_t reserved1 = 0;
  uint16_t reserved2 = 0;
  uint32_t offBits = 0;
};

// The 40-byte Windows information header, field by field.
struct BitmapInfoHeader {
  uint32_t size = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint16_t planes = 0;
  uint16_t bitCount = 0;
  uint32_t compression = 0;
  uint32_t sizeImage = 0;
  int32_t xPelsPerMeter = 0;
  int32_t yPelsPerMeter = 0;
  uint32_t clrUsed = 0;
  uint32_t clrImportant = 0;
};

inline constexpr uint16_t kBmpType = 0x4D42;
inline constexpr int kFileHeaderBytes = 14;
inline constexpr int kInfoHeaderBytes = 40;

// What the BMP reader makes of an image's headers: accepted, or the reason
// it refuses the picture.
enum class BmpVerdict {
  Accepted,
  TooShort,     // the headers, or the pixels the size promises, run past the end
  WrongHeader,  // no "BM"
  Os2,          // a 12-byte OS/2 header
  NotWindows,   // neither an OS/2 nor the 40-byte Windows header
  Compressed,
  WrongBitCount,  // not 1, 4, 8 or 24 bits
  TooLarge,       // a side or the 24-bit picture beyond the bounds above
};

// A BMP image's headers as the reader takes them.
struct BmpLayout {
  BitmapFileHeader file;
  BitmapInfoHeader info;  // the height as stored: below 0 for rows top-down
  bool topDown = false;
  int64_t rows = 0;
  int64_t rowBytes = 0;    // as stored, padded to 32 bits
  int64_t imageBytes = 0;  // rowBytes x rows
  uint64_t colourCount = 0;
  // The pixel bytes the reader takes: the image-size field's, or, when that
  // is 0 (valid for uncompressed pictures), the rows' own.
  int64_t PixelBytesToRead() const {
    return info.sizeImage != 0 ? int64_t(info.sizeImage) : imageBytes;
  }
  // Bytes the reader consumes from the image's first byte: the offset of
  // bits and the pixel bytes it takes.
  int64_t Extent() const { return int64_t(file.offBits) + PixelBytesToRead(); }
};

// Reads the two headers at the stream's position and checks them as the
// reader does, in the reader's order; when they are accepted the stream
// stands behind the information header, where the colour table begins.
// The one set of rules for every BMP picture the system takes.
BmpVerdict ExamineBmp(ByteStream& stream, BmpLayout& layout);
// The reader's message for a refusal, and whether it is a notice (an
// information box) rather than an error.
const char* BmpVerdictMessage(BmpVerdict verdict);
// The message for a picture refused for its size: its size and the bounds.
std::string PictureTooLargeMessage(int64_t width, int64_t height);
bool BmpVerdictIsNotice(BmpVerdict verdict);

// The information block: the header and the colour table behind it (4-byte
// entries blue, green, red, 0), plus the bytes the block was made with beyond
// the table.
struct BitmapInfo {
  BitmapInfoHeader header;
  std::vector<uint8_t> colourTable;
};

class Image : public FrameInfo {
 public:
  Image() = default;
  ~Image() { Release(); }
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  // --- Storage (the null-safe queries answer 0 for an absent image) ---
  static int32_t Width(const Image* image) {
    return image && image->info ? image->info->header.width : 0;
  }
  static int32_t Height(const Image* image) {
    return image && image->info ? image->info->header.height : 0;
  }
  static int32_t BitCount(const Image* image) {
    return image && image->info ? image->info->header.bitCount : 0;
  }
  static int32_t RowBytes(const Image* image, int32_t width = -1);
  static int32_t ImageBytes(const Image* image);
  int32_t Width() const { return Width(this); }
  int32_t Height() const { return Height(this); }
  int32_t BitCount() const { return BitCount(this); }
  int32_t RowBytes(int32_t width = -1) const { return RowBytes(this, width); }
  int32_t ImageBytes() const { return ImageBytes(this); }
  // Bytes per row of `width` pixels at `bitCount`, rows padded to 32 bits; 0
  // when the row would not fit in an int32.
  static int32_t RowBytesFor(int32_t bitCount, int32_t width);
  // The same in 64 bits, for any width; 0 for a negative one.
  static int64_t RowBytes64(int32_t bitCount, int64_t width);
  // Bytes of a width x height picture at `bitCount`, in 64 bits; 0 for a
  // negative side.
  static int64_t PictureBytes(int32_t bitCount, int64_t width, int64_t height);
  // Whether such a picture lies within kMaxPictureSide and kMaxPictureBytes.
  static bool WithinBounds(int32_t bitCount, int64_t width, int64_t height);
  // The colour count of an image of 8 bits or fewer: colours used, or 2^bits
  // when that is 0; none for 24 bits.
  int32_t ColourCount() const;
  bool Empty() const { return !info; }

  // Byte address of top-down pixel (x, y); no checks.
  uint8_t* PixelAt(int32_t x, int32_t y) {
    return pixels.get() + size_t(Height() - 1 - y) * RowBytes() + size_t(x) * (BitCount() / 8);
  }

  // --- Life cycle and copying ---
  void Release();
  // False, and the image left empty, for a size beyond the bounds (or no
  // memory for it).
  bool Create(int32_t bitCount, int32_t width, int32_t height);
  // Create, keeping the headers, and the pixel buffer when this picture alone
  // holds one large enough; the pixels are left undefined, for a caller that
  // writes every one of them.
  bool Recreate(int32_t bitCount, int32_t width, int32_t height);
  int CopyTo(Image* dest, bool copyPixels) const;
  // A full copy (pixels too) that is no frame of any sequence yet.
  std::unique_ptr<Image> Copy() const;
  // False (and the picture unchanged) for a bit count other than 1, 4, 8, 16
  // or 24, or a 24-bit picture beyond the bounds.
  bool ConvertTo24Bit();
  // Sets the file header's size and offset of bits from the pixel buffer.
  void UpdateFileHeader();

  // --- BMP reader (bmp_reader.cpp) ---
  // Reads one BMP image at the stream's position and returns a 24-bit copy
  // of it, or null after showing the reason through `services` (the detail
  // is `name`). With a budget, the picture and its 24-bit copy take their
  // bytes from it first; a picture past it is refused with its message.
  static std::unique_ptr<Image> LoadBmp(ByteStream& stream, const char* name, Services& services,
                                        PictureBudget* budget = nullptr);

  // --- Omnipalette remapping (omnipalette.cpp) ---
  // Index 0..254 of the colour-table entry nearest to `colour` (red in the low
  // byte, then green, then blue).
  int NearestColour(uint32_t colour) const;
  void RemapToOmnipalette();
  void RemapToOmnipaletteKeyed();

  // --- Geometry (image_geometry.cpp) ---
  // False (and the picture unchanged) for a depth other than 8 or 24 bits or
  // a target beyond the bounds.
  bool Scale(int32_t width, int32_t height);
  // False (and the picture unchanged) when the canvas would pass the bounds.
  bool Rotate(int32_t degrees);
  // The side of the square canvas Rotate turns the picture on.
  int64_t RotationSide() const;
  // A copy of `source` mirrored and flipped as asked and turned by
  // `degrees`, made in one pass: the picture that a copy followed by
  // MirrorHorizontal, FlipVertical and Rotate gives, with its opaque runs
  // (unturned, as Rotate leaves it, when the canvas would pass the bounds).
  static std::unique_ptr<Image> TurnedCopy(const Image& source, bool mirror, bool flip,
                                           int32_t degrees);
  // What Scale(width, height) of a copy of `source` followed by TurnedCopy
  // gives, made without the scaled copy.
  static std::unique_ptr<Image> ScaledTurnedCopy(const Image& source, int32_t width, int32_t height,
                                                 bool mirror, bool flip, int32_t degrees);
  // The same picture made in `out`, reusing its storage where it can (a
  // picture made before, given back for its room); false where only
  // ScaledTurnedCopy's steps make it (`out` is then left as it was, unless
  // there was no memory for it).
  static bool ScaledTurnInto(Image& out, const Image& source, int32_t width, int32_t height,
                             bool mirror, bool flip, int32_t degrees);
  // False, with no copies kept, when a copy cannot be made.
  bool MakeRotations();
  void MirrorHorizontal();
  void FlipVertical();
  static int32_t Diagonal(int32_t width, int32_t height);

  // --- Surface operations (blit.cpp) ---
  void Blt(Image* source, const Rect& rect, Point sourceOrigin, BlitCode code);
  // The keyed blit of `source` whose opaque pixels inside the picture-sized
  // area at top-down (runsX, runsY) are `runs`: the same pixels as Blt with
  // BlitCode::Keyed, copied run by run. Rectangles that reach beyond that
  // area take Blt itself.
  void BltKeyedRuns(Image* source, const OpaqueRuns& runs, Point runsAt, const Rect& rect,
                    Point sourceOrigin);
  // The opaque runs of the picture as it is now.
  std::shared_ptr<const OpaqueRuns> FindOpaqueRuns() const;
  void Fill(int red, int green, int blue);
  void OpaqueExtent(Rect& extent) const;

  // --- Fields, in the order the format gives them (the frame's own are
  // FrameInfo's) ---
  std::unique_ptr<BitmapFileHeader> fileHeader;
  std::unique_ptr<BitmapInfo> info;
  // View of the colour table inside `info` (null for 24 bits or no info).
  uint8_t* colours = nullptr;
  // Pixel rows, bottom row first. Shared only by a CopyTo without pixels,
  // which must not outlive the source's use of it.
  std::shared_ptr<uint8_t[]> pixels;
  size_t nPixelBytes = 0;

  // Makes `colours` point at the table inside `info` again.
  void PointColours();

 private:
  // LoadBmp's steps: the picture as the file holds it (false after its
  // message), and the 24-bit frame made from it.
  bool ReadBmp(ByteStream& stream, const char* name, Services& services, PictureBudget* budget);
  static std::unique_ptr<Image> ConvertedCopy(const Image& read);
  // The headers, colour table and fields of a blank picture of this size,
  // written into the headers and pixel buffer already here.
  void SetBlankFields(int32_t bitCount, int32_t width, int32_t height);
};

// An owned sequence of frames in list order, linked through their `next`
// fields so that a frame leads to the ones after it.
class FrameList {
 public:
  FrameList() = default;
  FrameList(FrameList&&) = default;
  FrameList& operator=(FrameList&&) = default;

  // The first frame, or null for an empty list.
  Image* Head() const { return frames_.empty() ? nullptr : frames_.front().get(); }
  bool Empty() const { return frames_.empty(); }
  // Links `frame` behind the last frame; returns it.
  Image* Append(std::unique_ptr<Image> frame);
  // Moves every frame of `other` behind the last one, in order; `other` ends
  // empty. Returns the first frame moved (null when there was none).
  Image* Splice(FrameList& other);
  // Deletes every frame.
  void Clear() { frames_.clear(); }

 private:
  std::vector<std::unique_ptr<Image>> frames_;
};

#pragma once
// Image: a picture, its pixels (PixelBuffer: pixel rows bottom row first,
// rows padded to 4 bytes, the colour table of 8-bit pictures) with what a
// catalogue frame carries beside them (FrameInfo: the links of an animation
// sequence, a transparency key, 16 pre-rotated copies, the opaque runs).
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
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/rect.h"
#include "engine/imaging/frame_info.h"
#include "engine/imaging/pixel_buffer.h"

class ByteStream;
class Services;

// What loading a show may spend on pictures in all: every picture read and
// every copy made of it at load time takes its bytes from here first.
struct PictureBudget {
  int64_t limit = 0;
  int64_t used = 0;
  // Takes `bytes`; false (and nothing taken) when that would pass the limit.
  [[nodiscard]] bool Take(int64_t bytes) {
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

// The message for a picture refused for its size: its size and the bounds.
std::string PictureTooLargeMessage(int64_t width, int64_t height);

class Image : public FrameInfo {
 public:
  Image() = default;
  ~Image() { Release(); }
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  // --- Storage (the null-safe queries answer 0 for an absent image) ---
  static int32_t Width(const Image* image) { return image ? image->pixels.Width() : 0; }
  static int32_t Height(const Image* image) { return image ? image->pixels.Height() : 0; }
  static int32_t BitCount(const Image* image) { return image ? image->pixels.Depth() : 0; }
  static int32_t RowBytes(const Image* image) { return image ? image->pixels.Pitch() : 0; }
  static int32_t ImageBytes(const Image* image) { return image ? image->pixels.ImageBytes() : 0; }
  int32_t Width() const { return pixels.Width(); }
  int32_t Height() const { return pixels.Height(); }
  int32_t BitCount() const { return pixels.Depth(); }
  int32_t RowBytes() const { return pixels.Pitch(); }
  int32_t ImageBytes() const { return pixels.ImageBytes(); }
  [[nodiscard]] bool Empty() const { return pixels.Empty(); }

  // Byte address of top-down pixel (x, y); no checks.
  uint8_t* PixelAt(int32_t x, int32_t y) { return pixels.PixelAt(x, y); }
  const uint8_t* PixelAt(int32_t x, int32_t y) const { return pixels.PixelAt(x, y); }

  // --- Life cycle and copying ---
  void Release();
  // False, and the image left empty, for a size beyond the bounds (or no
  // memory for it).
  [[nodiscard]] bool Create(int32_t bitCount, int32_t width, int32_t height);
  // Create, keeping the colour table, and the storage when this picture
  // alone holds one large enough; the pixels are left undefined, for a caller
  // that writes every one of them.
  [[nodiscard]] bool Recreate(int32_t bitCount, int32_t width, int32_t height);
  // Copies into the empty `dest`: the sprite fields, the format, the colour
  // table, and the pixels (a new buffer, or this picture's own storage
  // shared when !copyPixels; a shared one must not outlive the source's use
  // of it). The rotations and opaque runs are not copied. False for no dest.
  [[nodiscard]] bool CopyTo(Image* dest, bool copyPixels) const;
  // A full copy (pixels too) that is no frame of any sequence yet.
  std::unique_ptr<Image> Copy() const;
  // False (and the picture unchanged) for a bit count other than 1, 4, 8, 16
  // or 24, or a 24-bit picture beyond the bounds.
  [[nodiscard]] bool ConvertTo24Bit();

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
  [[nodiscard]] bool Scale(int32_t width, int32_t height);
  // False (and the picture unchanged) when the canvas would pass the bounds.
  [[nodiscard]] bool Rotate(int32_t degrees);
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
  [[nodiscard]] static bool ScaledTurnInto(Image& out, const Image& source, int32_t width,
                                           int32_t height, bool mirror, bool flip, int32_t degrees);
  // False, with no copies kept, when a copy cannot be made.
  [[nodiscard]] bool MakeRotations();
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

  // --- The pixels (the frame's own fields are FrameInfo's) ---
  PixelBuffer pixels;

 private:
  // LoadBmp's steps: the picture as the file holds it (false after its
  // message), and the 24-bit frame made from it.
  [[nodiscard]] bool ReadBmp(ByteStream& stream, const char* name, Services& services,
                             PictureBudget* budget);
  static std::unique_ptr<Image> ConvertedCopy(const Image& read);
  // The format, colour table and sprite fields of a blank picture of this
  // size, over the storage already here.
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
  [[nodiscard]] bool Empty() const { return frames_.empty(); }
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

#pragma once
// PixelBuffer: a picture's pixels, apart from what the picture shows or where
// it came from. Rows are stored bottom row first, each padded to 4 bytes, as
// a BMP file lays them out (the presenters hand the rows to the screen as
// they lie, and the fast loops step from row to row by the pitch); a picture
// of 8 bits or fewer has its colour table (4-byte entries blue, green, red,
// 0). Depths at run time are 8 and 24 bits; the BMP reader also makes 1- and
// 4-bit buffers, which it converts at once.
//
// The storage is shared by copies of the buffer made with ShareStorage (a
// surface that shows a picture whole); whoever writes to a buffer it shares
// must own it first.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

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
// Every picture's pixels come from here; those of kLargePixelBytes and more
// from the installed PixelMemory, when there is one and it has the memory.
inline constexpr size_t kPixelSlack = 4;
std::shared_ptr<uint8_t[]> NewPixels(size_t bytes, bool zeroed = true);

class PixelBuffer {
 public:
  // --- Size arithmetic ---
  // Bytes per row of `width` pixels at `depth`, rows padded to 32 bits; 0
  // when the row would not fit in an int32.
  static int32_t RowBytesFor(int32_t depth, int32_t width);
  // The same in 64 bits, for any width; 0 for a negative one.
  static int64_t RowBytes64(int32_t depth, int64_t width);
  // Bytes of a width x height picture at `depth`, in 64 bits; 0 for a
  // negative side.
  static int64_t PictureBytes(int32_t depth, int64_t width, int64_t height);
  // Whether such a picture lies within kMaxPictureSide and kMaxPictureBytes.
  [[nodiscard]] static bool WithinBounds(int32_t depth, int64_t width, int64_t height);

  // --- The format ---
  // No format at all (never made, or released).
  [[nodiscard]] bool Empty() const { return !formatted_; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  int32_t Depth() const { return depth_; }  // bits per pixel
  int32_t Pitch() const { return pitch_; }  // bytes per stored row
  // Pitch() x Height(); 0 when that is not a positive int32.
  int32_t ImageBytes() const;
  // Sets the format; the storage and the colour table are left as they are.
  void SetFormat(int32_t depth, int32_t width, int32_t height);

  // --- The storage ---
  // The bytes the storage holds (kPixelSlack more are readable); at least
  // ImageBytes() for a buffer made here, fewer only for one given short.
  size_t Bytes() const { return bytes_; }
  [[nodiscard]] bool HasStorage() const { return storage_ != nullptr; }
  // Whether the storage holds every byte the format promises.
  [[nodiscard]] bool Complete() const { return storage_ && bytes_ >= size_t(ImageBytes()); }
  uint8_t* Data() { return storage_.get(); }
  const uint8_t* Data() const { return storage_.get(); }
  // Stored row `row` (0 is the bottom row); no checks.
  uint8_t* Row(int32_t row) { return storage_.get() + size_t(row) * size_t(pitch_); }
  const uint8_t* Row(int32_t row) const { return storage_.get() + size_t(row) * size_t(pitch_); }
  // Byte address of top-down pixel (x, y); no checks.
  uint8_t* PixelAt(int32_t x, int32_t y) {
    return Row(height_ - 1 - y) + size_t(x) * size_t(depth_ / 8);
  }
  const uint8_t* PixelAt(int32_t x, int32_t y) const {
    return Row(height_ - 1 - y) + size_t(x) * size_t(depth_ / 8);
  }
  // Storage of `bytes` bytes from NewPixels; false (and no storage) when
  // the memory cannot be had.
  [[nodiscard]] bool Allocate(size_t bytes, bool zeroed);
  // Storage made elsewhere (from NewPixels) of `bytes` bytes.
  void Adopt(std::shared_ptr<uint8_t[]> storage, size_t bytes);
  // The storage of `other`, shared; the format stays this buffer's own.
  void ShareStorage(const PixelBuffer& other);
  // Counts only the first `bytes` of the storage (at most Bytes()) as the
  // buffer's: storage reused for a picture no larger.
  void Limit(size_t bytes) { bytes_ = bytes < bytes_ ? bytes : bytes_; }
  // Whether no other buffer shares the storage.
  [[nodiscard]] bool OwnsStorage() const { return storage_.use_count() == 1; }
  void DropStorage();
  // Format, storage and colour table all gone.
  void Release();

  // --- The colour table (8 bits and fewer) ---
  // The table's first entry, or null for a buffer above 8 bits or without a
  // table.
  uint8_t* Colours() { return depth_ <= 8 && !table_.empty() ? table_.data() : nullptr; }
  const uint8_t* Colours() const {
    return depth_ <= 8 && !table_.empty() ? table_.data() : nullptr;
  }
  // Whole entries in the table; 0 above 8 bits.
  int32_t ColourCount() const;
  const std::vector<uint8_t>& ColourTable() const { return table_; }
  void SetColourTable(std::vector<uint8_t> table) { table_ = std::move(table); }
  // A table of `entries` black entries, in the room the table had.
  void ClearColourTable(size_t entries) { table_.assign(entries * 4, 0); }

 private:
  std::shared_ptr<uint8_t[]> storage_;
  size_t bytes_ = 0;
  std::vector<uint8_t> table_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t depth_ = 0;
  int32_t pitch_ = 0;
  bool formatted_ = false;
};

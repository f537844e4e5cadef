#pragma once
// A readable, seekable stream of bytes over a file or a block of memory. Every
// reader of outside input goes through it, so that reads are counted and can
// never run past what the stream holds.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class ByteStream {
 public:
  virtual ~ByteStream() = default;

  // Reads up to n bytes; returns how many arrived (fewer at the end).
  virtual size_t Read(void* dest, size_t n) = 0;
  // Moves to an absolute position. As with a file, a position beyond the end is
  // allowed (reads there give nothing); a negative one fails. Not nodiscard:
  // a seek to a position known not to be negative cannot fail.
  virtual bool Seek(int64_t position) = 0;
  virtual int64_t Tell() const = 0;
  virtual int64_t Size() const = 0;

  // Bytes between the position and the end (0 when beyond it).
  int64_t Remaining() const {
    const int64_t left = Size() - Tell();
    return left > 0 ? left : 0;
  }
  bool Skip(int64_t n) { return Seek(Tell() + n); }

  // Little-endian integers; false (and `value` untouched) when the stream ends
  // first.
  [[nodiscard]] bool ReadU16(uint16_t& value);
  [[nodiscard]] bool ReadI16(int16_t& value);
  [[nodiscard]] bool ReadU32(uint32_t& value);
  [[nodiscard]] bool ReadI32(int32_t& value);
};

class MemoryStream : public ByteStream {
 public:
  MemoryStream(const void* data, size_t size)
      : data_(static_cast<const uint8_t*>(data)), size_(size) {}
  explicit MemoryStream(const std::vector<uint8_t>& bytes)
      : MemoryStream(bytes.data(), bytes.size()) {}

  size_t Read(void* dest, size_t n) override;
  bool Seek(int64_t position) override;
  int64_t Tell() const override { return position_; }
  int64_t Size() const override { return int64_t(size_); }

 private:
  const uint8_t* data_;
  size_t size_;
  int64_t position_ = 0;
};

class FileStream : public ByteStream {
 public:
  // Null when the file cannot be opened for reading (or is no regular
  // file); `reason` then receives the system's words for why.
  static std::unique_ptr<FileStream> Open(const std::string& path, std::string* reason = nullptr);
  ~FileStream() override;
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;

  size_t Read(void* dest, size_t n) override;
  bool Seek(int64_t position) override;
  int64_t Tell() const override { return position_; }
  int64_t Size() const override { return size_; }

 private:
  FileStream(std::FILE* file, int64_t size) : file_(file), size_(size) {}
  std::FILE* file_;
  int64_t size_;
  int64_t position_ = 0;
  int64_t filePosition_ = 0;
};

// Reads a whole file; false when it cannot be opened or read.
[[nodiscard]] bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes);

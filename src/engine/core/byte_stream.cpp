/*
 * Reads raw bytes and little-endian integers from memory or from a disk file. The integer readers
 * rest on the virtual Read, so both kinds of stream share them. Seek merely records a position;
 * the next Read cuts its request to what is left from there and advances by what arrived. Open
 * checks the path and takes the size that this limit relies on.
 */
#include "engine/core/byte_stream.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

bool ByteStream::ReadU16(uint16_t& value) {
  uint8_t b[2];
  // A short read leaves value alone but still uses up the byte that arrived.
  if (Read(b, 2) != 2) return false;
  value = uint16_t(b[0] | (b[1] << 8));
  return true;
}

bool ByteStream::ReadI16(int16_t& value) {
  uint16_t u;
  if (!ReadU16(u)) return false;
  value = int16_t(u);
  return true;
}

bool ByteStream::ReadU32(uint32_t& value) {
  uint8_t b[4];
  if (Read(b, 4) != 4) return false;
  // Widened before shifting, because a top byte of 128 or more shifted by 24 would overflow an
  // int.
  value = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
  return true;
}

bool ByteStream::ReadI32(int32_t& value) {
  uint32_t u;
  if (!ReadU32(u)) return false;
  value = int32_t(u);
  return true;
}

size_t MemoryStream::Read(void* dest, size_t n) {
  // Seek may have gone past the end, where the unsigned subtraction below would wrap to a huge
  // count.
  if (position_ >= int64_t(size_)) return 0;
  const size_t left = size_ - size_t(position_);
  if (n > left) n = left;
  if (n) std::memcpy(dest, data_ + position_, n);
  position_ += int64_t(n);
  return n;
}

bool MemoryStream::Seek(int64_t position) {
  if (position < 0) return false;
  position_ = position;
  return true;
}

std::unique_ptr<FileStream> FileStream::Open(const std::string& path, std::string* reason) {
  auto refuse = [reason](const std::string& why) {
    if (reason) *reason = why;
    return nullptr;
  };
  std::error_code error;
  // Names are UTF-8 everywhere; Windows opens them by their wide form.
  const std::filesystem::path file(
      std::u8string(reinterpret_cast<const char8_t*>(path.data()), path.size()));
  const std::filesystem::file_status status = std::filesystem::status(file, error);
  if (error) return refuse(error.message());
  if (std::filesystem::is_directory(status))
    return refuse(std::make_error_code(std::errc::is_a_directory).message());
  if (!std::filesystem::is_regular_file(status)) return refuse("Not a regular file");
  const uintmax_t size = std::filesystem::file_size(file, error);
  if (error) return refuse(error.message());
  if (size > uintmax_t(INT64_MAX))
    return refuse(std::make_error_code(std::errc::file_too_large).message());
#ifdef _WIN32
  std::FILE* opened = _wfopen(file.c_str(), L"rb");
#else
  std::FILE* opened = std::fopen(file.c_str(), "rb");
#endif
  if (!opened) return refuse(std::error_code(errno, std::generic_category()).message());
  // The constructor is private, so std::make_unique could not reach it.
  return std::unique_ptr<FileStream>(new FileStream(opened, int64_t(size)));
}

FileStream::~FileStream() { std::fclose(file_); }

size_t FileStream::Read(void* dest, size_t n) {
  if (position_ >= size_) return 0;
  const int64_t left = size_ - position_;
  if (int64_t(n) > left) n = size_t(left);
  // Seek only when a Seek moved us: keeps sequential reads buffered.
  if (filePosition_ != position_) {
    if (std::fseek(file_, long(position_), SEEK_SET) != 0) return 0;
    filePosition_ = position_;
  }
  const size_t got = std::fread(dest, 1, n, file_);
  position_ += int64_t(got);
  // Both positions advance together, so the next sequential read needs no fseek, which could
  // discard the buffer.
  filePosition_ = position_;
  return got;
}

bool FileStream::Seek(int64_t position) {
  if (position < 0) return false;
  position_ = position;
  return true;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
  auto stream = FileStream::Open(path);
  if (!stream) return false;
  bytes.resize(size_t(stream->Size()));
  // An empty file succeeds, as 0 bytes are wanted and 0 arrive; after a short read the vector
  // keeps its full size.
  return stream->Read(bytes.data(), bytes.size()) == bytes.size();
}

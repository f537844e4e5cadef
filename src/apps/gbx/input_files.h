#pragma once
// Where a pack takes the pictures, sounds and frames that a manifest names
// from: the files on disk for `gbx pack`, or files held in memory for the
// movie maker in the browser, so that both build a movie through one writer.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class InputFiles {
 public:
  virtual ~InputFiles() = default;
  // The whole of the file at `path`, as the manifest resolved it; false when
  // there is no such file or it cannot be read.
  [[nodiscard]] virtual bool Read(const std::string& path, std::vector<uint8_t>& bytes) const = 0;
  // The first `limit` bytes of it (all of a shorter one).
  [[nodiscard]] virtual bool ReadHead(const std::string& path, size_t limit,
                                      std::vector<uint8_t>& bytes) const = 0;
};

// Regular files on disk.
class DiskFiles final : public InputFiles {
 public:
  [[nodiscard]] bool Read(const std::string& path, std::vector<uint8_t>& bytes) const override;
  [[nodiscard]] bool ReadHead(const std::string& path, size_t limit,
                              std::vector<uint8_t>& bytes) const override;
};

// Files in memory under their names (relative paths, compared in the form
// the manifest resolves them to: "a/./b.png" is "a/b.png").
class MemoryFiles final : public InputFiles {
 public:
  // Adds or replaces the file `name`.
  void Add(const std::string& name, std::vector<uint8_t> bytes);
  [[nodiscard]] bool Read(const std::string& path, std::vector<uint8_t>& bytes) const override;
  [[nodiscard]] bool ReadHead(const std::string& path, size_t limit,
                              std::vector<uint8_t>& bytes) const override;

 private:
  std::map<std::string, std::vector<uint8_t>> files_;
};

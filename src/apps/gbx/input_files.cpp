/*
 * Answers reads by path either from disk or from a map of byte vectors. Both kinds replace the
 * caller's buffer on success and return false for a name they do not hold. Map keys are normalised
 * on adding and on lookup alike, so two spellings of one path meet at one entry.
 */
#include "apps/gbx/input_files.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

// A name in the form ParseManifest gives its file paths.
std::string Normal(const std::string& name) { return fs::path(name).lexically_normal().string(); }

}  // namespace

bool DiskFiles::Read(const std::string& path, std::vector<uint8_t>& bytes) const {
  std::error_code ec;
  // Folders and other non-regular paths are refused before opening; ec keeps the test from
  // throwing.
  if (!fs::is_regular_file(path, ec)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool DiskFiles::ReadHead(const std::string& path, size_t limit, std::vector<uint8_t>& bytes) const {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  // The buffer takes the full limit, then shrinks to what arrived: limit 64 on a 10-byte file
  // leaves 10. Reaching the end early sets failbit, not badbit, so it still succeeds.
  bytes.resize(limit);
  in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(limit));
  bytes.resize(size_t(in.gcount()));
  return !in.bad();
}

void MemoryFiles::Add(const std::string& name, std::vector<uint8_t> bytes) {
  files_[Normal(name)] = std::move(bytes);
}

bool MemoryFiles::Read(const std::string& path, std::vector<uint8_t>& bytes) const {
  const auto it = files_.find(Normal(path));
  if (it == files_.end()) return false;
  bytes = it->second;
  return true;
}

bool MemoryFiles::ReadHead(const std::string& path, size_t limit,
                           std::vector<uint8_t>& bytes) const {
  const auto it = files_.find(Normal(path));
  if (it == files_.end()) return false;
  bytes.assign(it->second.begin(),
               it->second.begin() + std::ptrdiff_t(std::min(limit, it->second.size())));
  return true;
}

#pragma once
// The file-system seam on Emscripten's in-memory file system: the page's
// movies and the folders the engine unpacks packages into live in the page's
// memory and go with it.
#include <cstdint>

#include "engine/platform/file_system.h"

class WebFiles : public FileSystem {
 public:
  std::string MakePrivateFolder(const std::string& prefix) override;
  [[nodiscard]] bool MakeFolder(const std::string& path) override;
  std::unique_ptr<OutputFile> OpenForWriting(const std::string& path, CreateMode mode) override;
  [[nodiscard]] bool Remove(const std::string& path) override;

 private:
  uint32_t nextFolder_ = 1;
};

#pragma once
// A file system for tests that stands for a full disk or a folder that cannot
// be made: it hands everything to the real one, except that private folders
// can be refused and the disk can fill after a given number of bytes.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/platform/file_system.h"

class FaultyFiles : public FileSystem {
 public:
  explicit FaultyFiles(FileSystem& real) : real_(real) {}

  std::string MakePrivateFolder(const std::string& prefix) override {
    return refuseFolders ? std::string() : real_.MakePrivateFolder(prefix);
  }
  bool MakeFolder(const std::string& path) override { return real_.MakeFolder(path); }
  std::unique_ptr<OutputFile> OpenForWriting(const std::string& path, CreateMode mode) override {
    std::unique_ptr<OutputFile> file = real_.OpenForWriting(path, mode);
    if (!file) return nullptr;
    return std::make_unique<Limited>(std::move(file), *this);
  }
  bool Remove(const std::string& path) override { return real_.Remove(path); }

  bool refuseFolders = false;
  // Bytes the disk takes in all before it is full; below 0: no limit.
  int64_t room = -1;

 private:
  class Limited : public OutputFile {
   public:
    Limited(std::unique_ptr<OutputFile> file, FaultyFiles& owner)
        : file_(std::move(file)), owner_(owner) {}
    size_t Write(const void* data, size_t size) override {
      size_t taken = size;
      if (owner_.room >= 0 && int64_t(taken) > owner_.room) taken = size_t(owner_.room);
      const size_t done = file_->Write(data, taken);
      if (owner_.room >= 0) owner_.room -= int64_t(done);
      return done;
    }
    bool Close() override { return file_->Close(); }

   private:
    std::unique_ptr<OutputFile> file_;
    FaultyFiles& owner_;
  };

  FileSystem& real_;
};

#pragma once
// Packaged shows: a ZIP archive with the project file "GBXxxx.apj" and the
// files it names, followed by a 32-bit unpacked size. It is unpacked into the
// directory that holds it, and the project inside is read instead.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ByteStream;
class FileSystem;
class Services;
struct ProjectLoad;
struct zip;

inline constexpr const char* kPackagedProjectName = "GBXxxx.apj";
// Bytes of room asked for beyond the unpacked size.
inline constexpr int64_t kFreeSpaceMargin = 100000;

struct ZipMember {
  std::string name;    // as stored in the archive
  uint64_t index = 0;  // position in the archive's directory
  bool symbolicLink = false;
  bool directory = false;
};

// The member list of an open archive; closes the archive when freed.
struct ZipDirectory {
  ~ZipDirectory();
  zip* archive = nullptr;
  std::vector<ZipMember> members;
  // The archive file, so that no member is written over it.
  std::string path;
};

// The member list of the archive at `path`, or null when it cannot be read as
// a ZIP archive.
std::unique_ptr<ZipDirectory> ReadZipDirectory(const std::string& path);

// Extracts every member through `files` into `directory` (empty: the current
// directory) as a file named by the member's stored name, creating the
// directories the name passes through. Absolute names, names with a ".."
// component and symbolic links are not extracted, nor is anything through an
// existing symbolic link, so nothing is written outside `directory`; nor is a
// member that would overwrite the archive itself. The current directory is
// never changed. 0 when every member was extracted, else a negative code.
int ExtractAll(const ZipDirectory& list, const std::string& directory, FileSystem& files);

// Frees the member list and closes its archive.
void FreeZipDirectory(std::unique_ptr<ZipDirectory>& list);

// Unpacks the package at `packagePath` into the directory that holds it.
// 0 when the members were extracted, 1 when the package could not be read.
int UnpackPackage(const char* packagePath, FileSystem& files, const Services& services);

// The directory part of `path` up to and including its last '/', or "".
std::string PackageDirectory(const std::string& path);

// The package branch of loading, after the first two bytes of the file at
// load.project.szProjectPath read "PK": reads the trailing unpacked size,
// closes the file, tests the free space of the package's file system, unpacks
// and points szProjectPath at the unpacked "GBXxxx.apj". False when loading
// must stop: not enough space (the message has been shown and the exit with
// code 0 requested) or the new path does not fit.
bool UnpackProjectPackage(ProjectLoad& load, std::unique_ptr<ByteStream> package);

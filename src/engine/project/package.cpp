#include "engine/project/package.h"

#include <zip.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "engine/core/byte_stream.h"
#include "engine/core/services.h"
#include "engine/platform/file_system.h"
#include "engine/platform/host.h"
#include "engine/project/project_content.h"
#include "engine/project/project_loader.h"

namespace {

// Codes of ExtractAll for members left out.
constexpr int kMemberRefused = -1;
constexpr int kMemberFailed = -2;

// The file-type bits of a member's Unix attributes, as ZIP stores them.
constexpr uint32_t kUnixFileTypeMask = 0170000;
constexpr uint32_t kUnixSymbolicLink = 0120000;

// Splits a stored name into its components; both separators count, so that a
// name written on another system cannot smuggle a ".." past the check.
std::vector<std::string> NameComponents(const std::string& name) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : name) {
    if (c == '/' || c == '\\') {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  parts.push_back(part);
  return parts;
}

// A name that stays inside the target directory: relative, no ".." component.
bool NameStaysInside(const std::string& name) {
  if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
  for (const std::string& part : NameComponents(name)) {
    if (part == "..") return false;
  }
  return true;
}

// Creates the directories that `name` passes through below `directory`, each
// a real directory (not a symbolic link to one). `wholeName` also makes the
// last component a directory.
bool MakeParents(FileSystem& files, const std::string& directory, const std::string& name,
                 bool wholeName) {
  std::string path = directory;
  size_t start = 0;
  for (;;) {
    const size_t slash = name.find('/', start);
    if (slash == std::string::npos) break;
    if (slash > start) {
      path += name.substr(start, slash - start);
      if (!files.MakeFolder(path)) return false;
      path += '/';
    }
    start = slash + 1;
  }
  if (wholeName && start < name.size()) {
    path += name.substr(start);
    if (!files.MakeFolder(path)) return false;
  }
  return true;
}

// Writes one member to `path`, never following a symbolic link there.
// False (and no partial file left) when it cannot be read or written.
bool ExtractMember(zip_t* archive, uint64_t index, const std::string& path, FileSystem& files) {
  zip_file_t* member = zip_fopen_index(archive, index, 0);
  if (!member) return false;
  std::unique_ptr<OutputFile> out = files.OpenForWriting(path, CreateMode::Replace);
  if (!out) {
    zip_fclose(member);
    return false;
  }
  bool ok = true;
  char buffer[65536];
  for (;;) {
    const zip_int64_t got = zip_fread(member, buffer, sizeof buffer);
    if (got < 0) {
      ok = false;
      break;
    }
    if (got == 0) break;
    if (out->Write(buffer, size_t(got)) != size_t(got)) {
      ok = false;
      break;
    }
  }
  if (!out->Close()) ok = false;
  zip_fclose(member);
  if (!ok) files.Remove(path);
  return ok;
}

// Whether `target` is the archive file itself (under any name).
bool IsTheArchive(const std::string& target, const std::string& archive) {
  std::error_code error;
  return std::filesystem::equivalent(target, archive, error) && !error;
}

}  // namespace

ZipDirectory::~ZipDirectory() {
  if (archive) zip_discard(archive);
}

std::unique_ptr<ZipDirectory> ReadZipDirectory(const std::string& path) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (!archive) return nullptr;
  auto list = std::make_unique<ZipDirectory>();
  list->archive = archive;
  list->path = path;
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_RAW);
    if (!name) continue;
    ZipMember member;
    member.name = name;
    member.index = uint64_t(i);
    member.directory = !member.name.empty() && member.name.back() == '/';
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, zip_uint64_t(i), 0, &system, &attributes) == 0 &&
        system == ZIP_OPSYS_UNIX) {
      member.symbolicLink = ((attributes >> 16) & kUnixFileTypeMask) == kUnixSymbolicLink;
    }
    list->members.push_back(std::move(member));
  }
  return list;
}

int ExtractAll(const ZipDirectory& list, const std::string& directory, FileSystem& files) {
  int result = 0;
  std::string base = directory;
  if (!base.empty() && base.back() != '/') base += '/';
  for (const ZipMember& member : list.members) {
    if (member.symbolicLink || !NameStaysInside(member.name)) {
      result = kMemberRefused;
      continue;
    }
    if (!MakeParents(files, base, member.name, member.directory)) {
      result = kMemberFailed;
      continue;
    }
    if (member.directory) continue;
    const std::string target = base + member.name;
    if (IsTheArchive(target, list.path)) {
      result = kMemberRefused;
      continue;
    }
    if (!ExtractMember(list.archive, member.index, target, files)) result = kMemberFailed;
  }
  return result;
}

void FreeZipDirectory(std::unique_ptr<ZipDirectory>& list) { list.reset(); }

std::string PackageDirectory(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

int UnpackPackage(const char* packagePath, FileSystem& files, const Services& services) {
  std::unique_ptr<ZipDirectory> list = ReadZipDirectory(packagePath);
  if (!list) return 1;
  const std::string target = PackageDirectory(packagePath);
  const std::string line =
      "Unpacking into dir " + (target.empty() ? std::string(".") : target) + "\n";
  services.DebugLog(line.c_str());
  ExtractAll(*list, target, files);
  FreeZipDirectory(list);
  return 0;
}

bool UnpackProjectPackage(ProjectLoad& load, std::unique_ptr<ByteStream> package) {
  ProjectContent& content = load.project;
  Services& services = load.services;
  Host& host = services.host();
  content.bFromPackage = 1;
  // A file too short to hold the size leaves it 0: the archive cannot be read
  // either, and loading ends on the generic path.
  int32_t unpackedSize = 0;
  if (!package->Seek(package->Size() - 4) || !package->ReadI32(unpackedSize)) unpackedSize = 0;
  package.reset();

  const std::string path = content.szProjectPath;
  const std::string directory = PackageDirectory(path);
  const std::optional<uint64_t> freeBytes = host.FreeSpace(directory.empty() ? "." : directory);
  if (freeBytes) {
    const int64_t available = int64_t(*freeBytes / 1024);
    const int64_t required = (int64_t(unpackedSize) + kFreeSpaceMargin) / 1024;
    if (available < required) {
      char text[256];
      std::snprintf(text, sizeof text,
                    "There is not enough free disc space to load/decompress your selected "
                    "Gambolix Screensaver: required: %ldk; available: %ldk\n",
                    long(unpackedSize / 1024), long(available));
      host.ShowMessageBox(BoxKind::Information, "Information", text);
      // The process may not simply end inside a library: the exit is requested
      // and the load stops here.
      services.ExitWithCode(ExitCode::Normal);
      services.MarkFailed();
      return false;
    }
  }

  if (load.files) UnpackPackage(path.c_str(), *load.files, services);

  const std::string project = directory + kPackagedProjectName;
  if (project.size() >= sizeof content.szProjectPath) {
    services.DebugLog("File is invalid");
    services.DebugLog(project.c_str());
    return false;
  }
  std::memcpy(content.szProjectPath, project.c_str(), project.size() + 1);
  return true;
}

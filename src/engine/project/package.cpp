#include "engine/project/package.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/platform/host.h"
#include "engine/shell/byte_stream.h"
#include "engine/shell/services.h"
#include "engine/shell/viewer.h"

namespace {

// Codes of ExtractAll for members left out.
constexpr int kMemberRefused = -1;
constexpr int kMemberFailed = -2;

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

// Makes sure `path` is a real directory (not a symbolic link to one),
// creating it when it is missing.
bool EnsureDirectory(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  return mkdir(path.c_str(), 0755) == 0;
}

// Creates the directories that `name` passes through below `directory`.
// `wholeName` also makes the last component a directory.
bool MakeParents(const std::string& directory, const std::string& name, bool wholeName) {
  std::string path = directory;
  size_t start = 0;
  for (;;) {
    const size_t slash = name.find('/', start);
    if (slash == std::string::npos) break;
    if (slash > start) {
      path += name.substr(start, slash - start);
      if (!EnsureDirectory(path)) return false;
      path += '/';
    }
    start = slash + 1;
  }
  if (wholeName && start < name.size()) {
    path += name.substr(start);
    if (!EnsureDirectory(path)) return false;
  }
  return true;
}

// Writes one member to `path`, never following a symbolic link there.
// False (and no partial file left) when it cannot be read or written.
bool ExtractMember(zip_t* archive, uint64_t index, const std::string& path) {
  zip_file_t* member = zip_fopen_index(archive, index, 0);
  if (!member) return false;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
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
    const char* p = buffer;
    zip_int64_t left = got;
    while (left > 0) {
      const ssize_t written = write(fd, p, size_t(left));
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        ok = false;
        break;
      }
      p += written;
      left -= written;
    }
    if (!ok) break;
  }
  if (close(fd) != 0) ok = false;
  zip_fclose(member);
  if (!ok) unlink(path.c_str());
  return ok;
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
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    list->device = uint64_t(st.st_dev);
    list->inode = uint64_t(st.st_ino);
  }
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
      member.symbolicLink = ((attributes >> 16) & S_IFMT) == S_IFLNK;
    }
    list->members.push_back(std::move(member));
  }
  return list;
}

int ExtractAll(const ZipDirectory& list, const std::string& directory) {
  int result = 0;
  std::string base = directory;
  if (!base.empty() && base.back() != '/') base += '/';
  for (const ZipMember& member : list.members) {
    if (member.symbolicLink || !NameStaysInside(member.name)) {
      result = kMemberRefused;
      continue;
    }
    if (!MakeParents(base, member.name, member.directory)) {
      result = kMemberFailed;
      continue;
    }
    if (member.directory) continue;
    const std::string target = base + member.name;
    struct stat st;
    if (stat(target.c_str(), &st) == 0 && uint64_t(st.st_dev) == list.device &&
        uint64_t(st.st_ino) == list.inode) {
      result = kMemberRefused;
      continue;
    }
    if (!ExtractMember(list.archive, member.index, target)) result = kMemberFailed;
  }
  return result;
}

void FreeZipDirectory(std::unique_ptr<ZipDirectory>& list) { list.reset(); }

std::string PackageDirectory(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

int UnpackPackage(const char* packagePath) {
  std::unique_ptr<ZipDirectory> list = ReadZipDirectory(packagePath);
  if (!list) return 1;
  const std::string target = PackageDirectory(packagePath);
  const std::string line = "Unpacking into dir " + (target.empty() ? std::string(".") : target) + "\n";
  DebugLog(line.c_str());
  ExtractAll(*list, target);
  FreeZipDirectory(list);
  return 0;
}

bool UnpackProjectPackage(Viewer& viewer, std::unique_ptr<ByteStream> package) {
  viewer.bFromPackage = 1;
  // A file too short to hold the size leaves it 0: the archive cannot be read
  // either, and loading ends on the generic path.
  int32_t unpackedSize = 0;
  if (!package->Seek(package->Size() - 4) || !package->ReadI32(unpackedSize)) unpackedSize = 0;
  package.reset();

  const std::string path = viewer.szProjectPath;
  const std::string directory = PackageDirectory(path);
  const std::optional<uint64_t> freeBytes =
      viewer.platform.host.FreeSpace(directory.empty() ? "." : directory);
  if (freeBytes) {
    const int64_t available = int64_t(*freeBytes / 1024);
    const int64_t required = (int64_t(unpackedSize) + kFreeSpaceMargin) / 1024;
    if (available < required) {
      char text[256];
      std::snprintf(text, sizeof text,
                    "There is not enough free disc space to load/decompress your selected "
                    "Gambolix Screensaver: required: %ldk; available: %ldk\n",
                    long(unpackedSize / 1024), long(available));
      viewer.platform.host.ShowMessageBox(BoxKind::Information, "Information", text);
      // The process may not simply end inside a library: the exit is requested
      // and the load stops here.
      ExitWithCode(0);
      return false;
    }
  }

  UnpackPackage(path.c_str());

  const std::string project = directory + kPackagedProjectName;
  if (project.size() >= sizeof viewer.szProjectPath) {
    DebugLog("File is invalid");
    DebugLog(project.c_str());
    return false;
  }
  std::memcpy(viewer.szProjectPath, project.c_str(), project.size() + 1);
  return true;
}

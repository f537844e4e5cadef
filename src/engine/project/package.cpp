#include "engine/project/package.h"

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "engine/core/byte_stream.h"
#include "engine/core/services.h"
#include "engine/platform/file_system.h"
#include "engine/platform/host.h"
#include "engine/project/project_content.h"
#include "engine/project/project_loader.h"

namespace {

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
[[nodiscard]] bool NameStaysInside(const std::string& name) {
  if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
  for (const std::string& part : NameComponents(name)) {
    if (part == "..") return false;
  }
  return true;
}

// What unpacking has made so far, in order, and the same as a set for the
// look-ups (a package may have thousands of members).
struct Made {
  UnpackedPackage& unpacked;
  std::unordered_set<std::string> paths;
  bool Holds(const std::string& path) const { return paths.count(path) != 0; }
  // Notes `path` as made by this show, once.
  void Note(const std::string& path) {
    if (paths.insert(path).second) unpacked.written.push_back(path);
  }
};

// Creates the directories that `name` passes through below `directory`, each
// a real directory (not a symbolic link to one). `wholeName` also makes the
// last component a directory. Inside the show's private folder every folder
// there was made by this show.
[[nodiscard]] bool MakeParents(FileSystem& files, const std::string& directory,
                               const std::string& name, bool wholeName, Made& made) {
  std::string path = directory;
  size_t start = 0;
  for (;;) {
    const size_t slash = name.find('/', start);
    if (slash == std::string::npos) break;
    if (slash > start) {
      path += name.substr(start, slash - start);
      made.Note(path);
      if (!files.MakeFolder(path)) return false;
      path += '/';
    }
    start = slash + 1;
  }
  if (wholeName && start < name.size()) {
    path += name.substr(start);
    made.Note(path);
    if (!files.MakeFolder(path)) return false;
  }
  return true;
}

// Writes one member to the new file `path`, never over anything already
// there nor through a symbolic link, and never more than `size` bytes.
// False (and no partial file left) when it cannot be read or written.
[[nodiscard]] bool ExtractMember(zip_t* archive, const ZipMember& member, const std::string& path,
                                 FileSystem& files) {
  zip_file_t* input = zip_fopen_index(archive, member.index, 0);
  if (!input) return false;
  std::unique_ptr<OutputFile> out = files.OpenForWriting(path, CreateMode::New);
  if (!out) {
    zip_fclose(input);
    return false;
  }
  bool ok = true;
  uint64_t total = 0;
  char buffer[65536];
  for (;;) {
    const zip_int64_t got = zip_fread(input, buffer, sizeof buffer);
    if (got < 0) {
      ok = false;
      break;
    }
    if (got == 0) break;
    total += uint64_t(got);
    if (total > member.size || out->Write(buffer, size_t(got)) != size_t(got)) {
      ok = false;
      break;
    }
  }
  if (!out->Close()) ok = false;
  zip_fclose(input);
  // The file was made just now by this show: removing it removes nothing else.
  // One that cannot be removed goes with the private folder.
  if (!ok) (void)files.Remove(path);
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
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_RAW);
    if (!name) continue;
    ZipMember member;
    // Names written on Windows separate their folders with '\'.
    member.name = name;
    std::replace(member.name.begin(), member.name.end(), '\\', '/');
    member.index = uint64_t(i);
    member.directory = !member.name.empty() && member.name.back() == '/';
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, zip_uint64_t(i), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE))
      member.size = stat.size;
    list->totalSize += member.size;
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

ExtractResult ExtractAll(const ZipDirectory& list, const std::string& directory, FileSystem& files,
                         UnpackedPackage& unpacked) {
  ExtractResult result = ExtractResult::Ok;
  std::string base = directory;
  if (!base.empty() && base.back() != '/') base += '/';
  Made made{unpacked, {unpacked.written.begin(), unpacked.written.end()}};
  for (const ZipMember& member : list.members) {
    if (member.symbolicLink || !NameStaysInside(member.name)) {
      result = ExtractResult::MemberRefused;
      continue;
    }
    if (!MakeParents(files, base, member.name, member.directory, made)) {
      result = ExtractResult::MemberFailed;
      continue;
    }
    if (member.directory) continue;
    const std::string target = base + member.name;
    if (made.Holds(target)) {
      result = ExtractResult::MemberRefused;  // a second member of the same name
      continue;
    }
    // Noted first, so that what a failure leaves is known to be ours.
    made.Note(target);
    if (!ExtractMember(list.archive, member, target, files)) {
      // Nothing of it is left: the name is free again.
      made.paths.erase(target);
      unpacked.written.pop_back();
      result = ExtractResult::MemberFailed;
    }
  }
  return result;
}

void FreeZipDirectory(std::unique_ptr<ZipDirectory>& list) { list.reset(); }

void RemoveUnpacked(UnpackedPackage& unpacked, FileSystem& files) {
  // Files before the folders that hold them: the reverse of the making. The
  // clean-up goes on past what cannot be removed: nothing more can be done.
  for (auto it = unpacked.written.rbegin(); it != unpacked.written.rend(); ++it)
    (void)files.Remove(*it);
  if (!unpacked.folder.empty()) (void)files.Remove(unpacked.folder);
  unpacked = UnpackedPackage{};
}

std::string PackageDirectory(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

namespace {

// The refusal of a package beyond the bounds, before anything is written.
[[nodiscard]] bool RefuseLargePackage(Services& services, const ZipDirectory& list,
                                      const char* path) {
  char text[256];
  std::snprintf(
      text, sizeof text,
      "The package is too large to unpack: %lld members, %lld MB (at most %lld "
      "members and %lld MB)",
      static_cast<long long>(list.members.size()), static_cast<long long>(list.totalSize >> 20),
      static_cast<long long>(kMaxPackageMembers), static_cast<long long>(kMaxPackageBytes >> 20));
  services.ErrorBox(1, text, path);
  return false;
}

// The refusal of a package holding a member whose name is too deep or too
// long, before anything is written; false when every name is within bounds.
[[nodiscard]] bool RefuseDeepMember(Services& services, const ZipDirectory& list,
                                    const char* path) {
  for (const ZipMember& member : list.members) {
    const size_t depth = NameComponents(member.name).size();
    if (depth <= size_t(kMaxMemberDepth) && member.name.size() <= kMaxMemberNameBytes) continue;
    char text[256];
    if (depth > size_t(kMaxMemberDepth))
      std::snprintf(text, sizeof text,
                    "The package holds a member name %zu folders deep (at most %d): it is not "
                    "unpacked",
                    depth, kMaxMemberDepth);
    else
      std::snprintf(text, sizeof text,
                    "The package holds a member name of %zu bytes (at most %zu): it is not "
                    "unpacked",
                    member.name.size(), kMaxMemberNameBytes);
    services.ErrorBox(1, text, path);
    return true;
  }
  return false;
}

}  // namespace

bool UnpackProjectPackage(ProjectLoad& load, std::unique_ptr<ByteStream> package) {
  ProjectContent& content = load.project;
  Services& services = load.services;
  content.bFromPackage = true;
  // A file too short to hold the size leaves it 0: the archive cannot be read
  // either, and loading ends on the generic path.
  int32_t unpackedSize = 0;
  if (!package->Seek(package->Size() - 4) || !package->ReadI32(unpackedSize)) unpackedSize = 0;
  package.reset();

  const std::string path = content.szProjectPath;
  // Nothing is unpacked without the platform's file system, nor from a
  // package that is no archive: loading ends on the generic path.
  if (!load.files || !load.host) return false;
  Host& host = *load.host;
  std::unique_ptr<ZipDirectory> list = ReadZipDirectory(path);
  if (!list) {
    services.ErrorBox(1, "Cannot open the screensaver file: it is no readable ZIP package",
                      path.c_str());
    return false;
  }
  // Without its project a package cannot play: nothing is unpacked for it.
  const bool hasProject =
      std::any_of(list->members.begin(), list->members.end(),
                  [](const ZipMember& m) { return m.name == kPackagedProjectName; });
  if (!hasProject) {
    const std::string message =
        std::string("Cannot open the screensaver file: the package holds no ") +
        kPackagedProjectName;
    services.ErrorBox(1, message.c_str(), path.c_str());
    return false;
  }
  if (int64_t(list->members.size()) > kMaxPackageMembers ||
      list->totalSize > uint64_t(kMaxPackageBytes))
    return RefuseLargePackage(services, *list, path.c_str());
  if (RefuseDeepMember(services, *list, path.c_str())) return false;

  FileSystem& files = *load.files;
  RemoveUnpacked(content.unpacked, files);
  const std::string folder = files.MakePrivateFolder(kPrivateFolderPrefix);
  if (folder.empty()) {
    services.ErrorBox(1, "No private folder can be made to unpack the package into", path.c_str());
    return false;
  }
  content.unpacked.folder = folder;
  const std::string project = folder + "/" + kPackagedProjectName;
  if (project.size() >= sizeof content.szProjectPath) {
    services.DebugLog("File is invalid");
    services.DebugLog(project.c_str());
    RemoveUnpacked(content.unpacked, files);
    return false;
  }

  // What the members really need: the larger of the stored size and the sum
  // the central directory gives.
  const int64_t needed = std::max<int64_t>(unpackedSize, int64_t(list->totalSize));
  if (const std::optional<uint64_t> freeBytes = host.FreeSpace(folder)) {
    const int64_t available = int64_t(*freeBytes / 1024);
    const int64_t required = (needed + kFreeSpaceMargin) / 1024;
    if (available < required) {
      char text[256];
      std::snprintf(text, sizeof text,
                    "There is not enough free disc space to load/decompress your selected "
                    "Gambolix Screensaver: required: %ldk; available: %ldk\n",
                    long(needed / 1024), long(available));
      RemoveUnpacked(content.unpacked, files);
      host.ShowMessageBox(BoxKind::Information, "Information", text);
      // The process may not simply end inside a library: the exit is requested
      // and the load stops here.
      services.ExitWithCode(ExitCode::Normal);
      services.MarkFailed(text);
      return false;
    }
  }

  services.DebugLog(("Unpacking into dir " + folder + "\n").c_str());
  // A member left out is no reason to stop: the loader says what the show
  // misses when it looks for it.
  if (ExtractAll(*list, folder, files, content.unpacked) != ExtractResult::Ok)
    services.DebugLog("Some members of the package were not unpacked\n");
  FreeZipDirectory(list);
  std::memcpy(content.szProjectPath, project.c_str(), project.size() + 1);
  return true;
}

#pragma once
// Packaged shows: a ZIP archive with the project file "GBXxxx.apj" and the
// files it names, followed by a 32-bit unpacked size. It is unpacked into a
// private folder made for the show (never beside the package: nothing of the
// user's is created, truncated or removed), and the project inside is read
// from there; the folder goes with the show.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ByteStream;
class FileSystem;
class Services;
struct ProjectLoad;
struct UnpackedPackage;
struct zip;

inline constexpr const char* kPackagedProjectName = "GBXxxx.apj";
// Bytes of room asked for beyond the unpacked size.
inline constexpr int64_t kFreeSpaceMargin = 100000;
// No real show comes near these; a package beyond either is refused before
// anything is written.
inline constexpr int64_t kMaxPackageMembers = 10000;
inline constexpr int64_t kMaxPackageBytes = int64_t(1) << 30;
// A member's name deeper than this many components, or longer than this many
// bytes, is refused with the package: no show needs it, and the clean-up of
// the private folder stays short.
inline constexpr int kMaxMemberDepth = 32;
inline constexpr size_t kMaxMemberNameBytes = 4096;

struct ZipMember {
  std::string name;    // as stored in the archive, '\' separators read as '/'
  uint64_t index = 0;  // position in the archive's directory
  uint64_t size = 0;   // uncompressed, as the central directory says
  bool symbolicLink = false;
  bool directory = false;
};

// The member list of an open archive; closes the archive when freed.
struct ZipDirectory {
  ~ZipDirectory();
  zip* archive = nullptr;
  std::vector<ZipMember> members;
  // The sum of the members' uncompressed sizes.
  uint64_t totalSize = 0;
};

// The member list of the archive at `path`, or null when it cannot be read as
// a ZIP archive.
std::unique_ptr<ZipDirectory> ReadZipDirectory(const std::string& path);

// Extracts every member through `files` into `directory` (a private folder
// of the show's) as a new file named by the member's stored name, creating
// the folders the name passes through, and notes in `unpacked.written` each
// file and folder it made. Absolute names, names with a ".." component and
// symbolic links are not extracted, nor is a member whose name is taken
// already or that holds more than its recorded size. A member that fails
// leaves nothing of itself. The answer names the last kind of member left
// out, if any.
// clang-format off
enum class [[nodiscard]] ExtractResult {
  Ok,             // every member extracted
  MemberRefused,  // a link, a name that leaves the folder, or a name taken
  MemberFailed,   // a folder or file that could not be made or written
};
// clang-format on
ExtractResult ExtractAll(const ZipDirectory& list, const std::string& directory, FileSystem& files,
                         UnpackedPackage& unpacked);

// Frees the member list and closes its archive.
void FreeZipDirectory(std::unique_ptr<ZipDirectory>& list);

// Removes what unpacking recorded, last made first, then the folder: only
// what this show made. Empties the record.
void RemoveUnpacked(UnpackedPackage& unpacked, FileSystem& files);

// The directory part of `path` up to and including its last '/', or "".
std::string PackageDirectory(const std::string& path);

// The package branch of loading, after the first two bytes of the file at
// load.project.szProjectPath read "PK": reads the trailing unpacked size,
// closes the file, reads the member list, refuses a package beyond the
// bounds, makes the show's private folder, tests its free space against the
// larger of the trailing size and the members' sizes, unpacks there and
// points szProjectPath at the unpacked "GBXxxx.apj". False when loading must
// stop: not enough space (the message has been shown and the exit with code
// 0 requested), a package that cannot be read, holds no "GBXxxx.apj" or is
// too large (each with its message), no private folder, or a path that does
// not fit.
[[nodiscard]] bool UnpackProjectPackage(ProjectLoad& load, std::unique_ptr<ByteStream> package);

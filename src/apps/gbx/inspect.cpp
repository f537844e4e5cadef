#include "apps/gbx/inspect.h"

#include <zip.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "apps/gbx/bmp_file.h"
#include "engine/core/byte_stream.h"
#include "engine/project/project_format.h"

namespace fs = std::filesystem;

namespace {

// Files larger than this are not read (nor members of a package inflated).
constexpr int64_t kMaxFileBytes = int64_t(512) << 20;

// Thrown by Reader. InspectWith catches it and fails the whole inspection; ReadProject catches it
// around an actor file of its own, where it costs just that actor and leaves a note.
struct ReadError {
  std::string text;
};

// Looks up a file that a project names; nullopt when there is none.
using Resolver = std::function<std::optional<std::vector<uint8_t>>(const std::string&)>;

// The project format's own reader over bytes in memory: any refusal stops
// the reading with the offset and the field's name.
class Reader {
 public:
  Reader(const std::vector<uint8_t>& bytes, std::string label)
      : bytes_(bytes), stream_(bytes), reader_(stream_), label_(std::move(label)) {}

  FormatReader& Format() { return reader_; }
  // Stops the reading: "label: at byte N: what".
  [[noreturn]] void Fail(const std::string& what) {
    // FailWith records the refusal in the format reader, and Stop then has that reader describe
    // it, so these messages have the same form as those of refused reads.
    reader_.FailWith("", what);
    Stop();
  }
  // Stops the reading when the last read of the layout was refused.
  void Check(bool read) {
    if (!read) Stop();
  }
  int64_t Remaining() const { return reader_.Remaining(); }

  uint16_t U16(const char* field) {
    uint16_t v = 0;
    Check(reader_.U16(field, v));
    return v;
  }
  int32_t I32(const char* field) {
    int32_t v = 0;
    Check(reader_.I32(field, v));
    return v;
  }
  // One stored BMP picture: exactly the bytes the player's reader consumes.
  std::vector<uint8_t> Picture(const char* field, PictureSummary& summary) {
    const size_t at = size_t(reader_.Offset());
    size_t extent = 0;
    BmpSummary bmp;
    const Status measured = MeasureStoredBmp(bytes_.data() + at, bytes_.size() - at, extent, bmp);
    if (!measured.Ok()) Fail(std::string(field) + ": " + measured.Message());
    summary = {bmp.width, bmp.height, bmp.bitCount};
    std::vector<uint8_t> picture;
    Check(reader_.Bytes(field, int64_t(extent), picture));
    return picture;
  }

 private:
  [[noreturn]] void Stop() { throw ReadError{reader_.Describe(label_)}; }

  // A reference: the vector must outlive the Reader. The order of the members matters as well,
  // since reader_ is built on stream_ and members are initialised in the order they are declared.
  const std::vector<uint8_t>& bytes_;
  MemoryStream stream_;
  FormatReader reader_;
  std::string label_;
};

// Letters, digits, '-' and '_' of `text` (others become '_'), for file names.
std::string Safe(const std::string& text, size_t maxLength = 32) {
  std::string out;
  for (char c : text) {
    if (out.size() >= maxLength) break;
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_';
    // Works byte by byte, so a letter that takes two bytes in UTF-8 becomes two underscores.
    out.push_back(plain ? c : '_');
  }
  return out;
}

// n with at least two digits, for file names that sort.
// (Appended, not prefixed: GCC 12 at -O3 takes a prefixed copy for an
// overlapping one.)
std::string TwoDigits(size_t n) {
  const std::string digits = std::to_string(n);
  return digits.size() < 2 ? std::string(2 - digits.size(), '0').append(digits) : digits;
}

// The extension of a stored sound name, when it is a plain one.
std::string SoundExtension(const std::string& name) {
  const size_t dot = name.rfind('.');
  const size_t slash = name.find_last_of("/\\");
  // A dot before the last slash belongs to a folder: "a.b/tune" has no extension and gets ".bin".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return ".bin";
  std::string ext = name.substr(dot);
  // The extension becomes part of an output file name, so it may have one to five characters, all
  // of which Safe leaves as they are; ".wav" passes, ".w v" becomes ".bin".
  if (ext.size() < 2 || ext.size() > 6 || Safe(ext.substr(1)) != ext.substr(1)) return ".bin";
  return ext;
}

// Reads actor data (header checks, fields, frames) into `actor`; the frames'
// pictures go into `out.files` under `dir`.
void ReadActorData(Reader& r, const std::string& dir, ActorSpec& actor, Inspection& out) {
  FileHeader header;
  r.Check(ReadFileHeader(r.Format(), header));
  if (header.magic != kGambolixMagic) r.Fail("actor magic: not 0x1234 (not actor data)");
  actor.version = header.version;
  if (header.fileType != kActorFileType)
    r.Fail("actor file type: " + std::to_string(header.fileType) + " (2 expected)");
  // A later version is noted and the reading goes on with the known layout.
  if (actor.version > kNewestVersion)
    out.notes.push_back("actor version " + std::to_string(actor.version) +
                        " is later than this player reads");
  ActorFields fields;
  r.Check(ReadActorFields(r.Format(), fields));
  actor.rotateInWidth = fields.rotateInWidth;
  actor.frameExtra = fields.frameExtra;
  actor.keyBlue = fields.keyBlue;
  actor.keyGreen = fields.keyGreen;
  actor.keyRed = fields.keyRed;
  actor.tolerance = fields.keyTolerance;
  actor.name = fields.name;
  actor.hasFrames = true;
  for (int32_t i = 0; i < fields.frameCount; ++i) {
    FrameSpec frame;
    r.Check(ReadFrameName(r.Format(), frame.name));
    PictureSummary summary;
    std::vector<uint8_t> bmp = r.Picture("frame picture", summary);
    frame.summary = summary;
    // The frame and the entry in out.files carry the same name; NameActorDirectories finds the
    // entry by it.
    frame.file = dir + "/" + TwoDigits(size_t(i)) + ".bmp";
    out.files.push_back({frame.file, std::move(bmp)});
    actor.frames.push_back(std::move(frame));
  }
}

// Reads a project's fields after the magic number into `out.manifest`;
// named files are found through `resolve`.
void ReadProject(Reader& r, const Resolver& resolve, Inspection& out) {
  Manifest& m = out.manifest;
  FileHeader header;
  r.Check(ReadFileHeader(r.Format(), header));  // the magic and type were checked by the caller
  m.version = header.version;
  if (m.version > kNewestVersion)
    out.notes.push_back("version " + std::to_string(m.version) +
                        " is later than this player reads");
  ProjectFlags flags;
  r.Check(ReadProjectFlags(r.Format(), flags));
  m.embedded = flags.bFilesEmbedded;
  const bool embedded = EmbedsFiles(m.embedded);
  m.xorMode = flags.bXorMode;
  for (int i = 0; i < 4; ++i) m.sounds[size_t(i)].name = flags.soundNames[size_t(i)];
  m.loopBackgroundTrack = flags.bLoopBackgroundTrack;
  m.soundsPresent = flags.soundsPresent;
  for (int i = 0; m.soundsPresent != 0 && i < 4; ++i) {
    SoundSlot& slot = m.sounds[size_t(i)];
    SoundSlotRecord record;
    r.Check(ReadSoundSlot(r.Format(), embedded, record));
    slot.emptyWord = record.emptyWord;
    if (slot.emptyWord != 0) continue;
    std::optional<std::vector<uint8_t>> data;
    if (embedded) {
      data = std::move(record.data);
    } else {
      data = resolve(slot.name);
      if (!data) out.notes.push_back("sound file \"" + slot.name + "\" not found");
    }
    if (data) {
      slot.bytes = int64_t(data->size());
      slot.file = std::string("sounds/") + kSlotNames[i] + SoundExtension(slot.name);
      out.files.push_back({slot.file, std::move(*data)});
    }
  }

  // The two pictures: stored only in projects that embed their files; a
  // project that names them may have them beside it. Words the file leaves
  // out read as 0 in the manifest.
  auto picture = [&](PictureSlot& slot, PictureSlotKind kind, const char* file) {
    const bool isBackdrop = kind == PictureSlotKind::Backdrop;
    PictureSlotRecord record;
    r.Check(ReadPictureSlot(r.Format(), kind, embedded, record));
    slot.name = record.name;
    slot.present = record.present;
    const bool word1Read = !isBackdrop || record.present != 0;
    slot.word1 = word1Read ? record.word1 : 0;
    slot.word2 = word1Read && record.word1 == 0 && embedded ? record.word2 : 0;
    if (record.follows) {
      PictureSummary summary;
      std::vector<uint8_t> bmp =
          r.Picture(isBackdrop ? "backdrop picture" : "preview picture", summary);
      slot.summary = summary;
      slot.file = file;
      out.files.push_back({slot.file, std::move(bmp)});
    } else if (!embedded && !slot.name.empty()) {
      // A file beside the project is a whole BMP file, not a stored picture.
      std::optional<std::vector<uint8_t>> data = resolve(slot.name);
      BmpSummary bmp;
      // A file that is no usable picture is left out of what is extracted.
      if (data && NormaliseBmp(*data, bmp).Ok()) {
        slot.summary = PictureSummary{bmp.width, bmp.height, bmp.bitCount};
        slot.file = file;
        out.files.push_back({slot.file, std::move(*data)});
      }
    }
  };
  picture(m.backdrop, PictureSlotKind::Backdrop, "pictures/backdrop.bmp");
  picture(m.preview, PictureSlotKind::Preview, "pictures/preview.bmp");

  r.Check(ReadShowParameters(r.Format(), m.show));
  int32_t count = 0;
  r.Check(ReadActorCount(r.Format(), embedded, count));
  for (int32_t i = 0; i < count; ++i) {
    ActorSpec actor;
    const std::string dir = "actors/" + TwoDigits(size_t(i));
    if (embedded) {
      ReadActorData(r, dir, actor, out);
      actor.fileName = actor.name + ".act";
      // A name too long for a file name of its own cannot be repacked as one.
      if (actor.fileName.size() > size_t(kMaxFieldText)) actor.fileName = actor.name;
    } else {
      r.Check(ReadActorFileName(r.Format(), actor.fileName));
      std::optional<std::vector<uint8_t>> data = resolve(actor.fileName);
      actor.hasFrames = false;
      if (!data) {
        out.notes.push_back("actor file \"" + actor.fileName + "\" not found");
      } else {
        Reader actorReader(*data, actor.fileName);
        ActorSpec read;
        const size_t filesBefore = out.files.size();
        try {
          ReadActorData(actorReader, dir, read, out);
          read.fileName = actor.fileName;
          actor = std::move(read);
        } catch (const ReadError& e) {
          out.files.resize(filesBefore);
          out.notes.push_back(e.text);
        }
      }
    }
    m.actors.push_back(std::move(actor));
  }
  if (r.Remaining() > 0)
    out.notes.push_back(std::to_string(r.Remaining()) + " bytes after the actor list");
}

// Renames the extracted actor directories after their actors, for people.
void NameActorDirectories(Inspection& out) {
  for (size_t i = 0; i < out.manifest.actors.size(); ++i) {
    ActorSpec& actor = out.manifest.actors[i];
    // An actor whose file was not found or not readable has no name here and is passed over, as is
    // one with an empty name.
    const std::string safe = Safe(actor.name);
    if (safe.empty()) continue;
    const std::string from = "actors/" + TwoDigits(i) + "/";
    // The number stays in front, so two actors of the same name keep separate folders: the fourth
    // actor, "Big Fish", moves from "actors/03/" to "actors/03-Big_Fish/".
    const std::string to = "actors/" + TwoDigits(i) + "-" + safe + "/";
    for (FrameSpec& frame : actor.frames) {
      for (NamedFile& file : out.files)
        if (file.name == frame.file) file.name = to + frame.file.substr(from.size());
      // Has to come after the loop over the files, which still compares with the old name.
      frame.file = to + frame.file.substr(from.size());
    }
  }
}

// The whole of a regular file within the size limit.
[[nodiscard]] bool ReadPlainFile(const fs::path& path, std::vector<uint8_t>& bytes) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;
  const auto size = fs::file_size(path, ec);
  if (ec || size > uint64_t(kMaxFileBytes)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.resize(size_t(size));
  in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size));
  return bool(in);
}

// The members of a package, read whole (each within the size limit).
class PackageReader {
 public:
  ~PackageReader() {
    if (archive_) zip_discard(archive_);
  }
  Status Open(const std::vector<uint8_t>& bytes) {
    zip_error_t zerror;
    zip_error_init(&zerror);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &zerror);
    if (source) {
      archive_ = zip_open_from_source(source, ZIP_RDONLY, &zerror);
      if (!archive_) zip_source_free(source);
    }
    Status opened = archive_ ? Status::Success()
                             : Status::Failure(std::string("not a readable ZIP archive: ") +
                                               zip_error_strerror(&zerror));
    zip_error_fini(&zerror);
    return opened;
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    const zip_int64_t n = zip_get_num_entries(archive_, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
      const char* name = zip_get_name(archive_, zip_uint64_t(i), 0);
      if (name) names.push_back(name);
    }
    return names;
  }
  std::optional<std::vector<uint8_t>> Read(const std::string& name) {
    const zip_int64_t index = zip_name_locate(archive_, name.c_str(), 0);
    zip_stat_t stat;
    if (index < 0 || zip_stat_index(archive_, zip_uint64_t(index), 0, &stat) != 0 ||
        !(stat.valid & ZIP_STAT_SIZE) || !(stat.valid & ZIP_STAT_COMP_SIZE) ||
        stat.size > uint64_t(kMaxFileBytes) || total_ + int64_t(stat.size) > kMaxFileBytes)
      return std::nullopt;
    // Deflate packs at most about 1032 to 1: a member that claims more is
    // damaged, and its claimed size is not allocated.
    if (stat.size > stat.comp_size * 1100 + 4096) return std::nullopt;
    zip_file_t* file = zip_fopen_index(archive_, zip_uint64_t(index), 0);
    if (!file) return std::nullopt;
    std::vector<uint8_t> bytes(size_t(stat.size));
    const zip_int64_t got = zip_fread(file, bytes.data(), stat.size);
    zip_fclose(file);
    if (got != zip_int64_t(stat.size)) return std::nullopt;
    total_ += int64_t(stat.size);
    return bytes;
  }

 private:
  zip_t* archive_ = nullptr;
  int64_t total_ = 0;
};

// Reads a project or actor file from memory; a failure with the reason.
Status InspectWith(const std::vector<uint8_t>& bytes, const std::string& label,
                   const Resolver& resolve, Inspection& out) {
  try {
    Reader r(bytes, label);
    if (r.U16("magic") != kGambolixMagic) r.Fail("magic: not 0x1234 (not a Gambolix file)");
    r.U16("version");
    const uint16_t type = r.U16("file type");
    Reader body(bytes, label);
    if (type == kActorFileType) {
      out.manifest.isActorFile = true;
      ReadActorData(body, "frames", out.manifest.actor, out);
      out.manifest.actor.fileName = out.manifest.actor.name + ".act";
      if (body.Remaining() > 0)
        out.notes.push_back(std::to_string(body.Remaining()) + " bytes after the actor data");
      return Status::Success();
    }
    if (type != kProjectFileType)
      r.Fail("file type " + std::to_string(type) + " (1 project, 2 actor)");
    ReadProject(body, resolve, out);
    NameActorDirectories(out);
  } catch (const ReadError& e) {
    return Status::Failure(e.text);
  }
  return Status::Success();
}

}  // namespace

Status InspectBytes(const std::vector<uint8_t>& bytes, const std::string& label,
                    const std::string& directory, Inspection& inspection) {
  inspection = Inspection{};
  if (bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] == 'K') {
    PackageReader package;
    if (Status s = package.Open(bytes); !s.Ok()) return s.Within(label + ": ");
    std::optional<std::vector<uint8_t>> project = package.Read(kPackagedProjectName);
    if (!project) {
      return Status::Failure(label + ": the package holds no readable \"" +
                             std::string(kPackagedProjectName) + "\"");
    }
    Resolver resolve = [&](const std::string& name) { return package.Read(name); };
    if (Status s = InspectWith(*project, label + ":" + kPackagedProjectName, resolve, inspection);
        !s.Ok())
      return s;
    inspection.manifest.package = true;
    inspection.manifest.packageMembers = package.Names();
    if (bytes.size() >= 4) {
      const uint8_t* tail = bytes.data() + bytes.size() - 4;
      inspection.manifest.unpackedSize = int32_t(uint32_t(tail[0]) | uint32_t(tail[1]) << 8 |
                                                 uint32_t(tail[2]) << 16 | uint32_t(tail[3]) << 24);
    }
    return Status::Success();
  }
  std::vector<std::string> read;
  Resolver resolve = [&](const std::string& name) -> std::optional<std::vector<uint8_t>> {
    if (name.empty() || directory.empty()) return std::nullopt;
    fs::path p = fs::path(name);
    if (p.is_relative()) p = fs::path(directory) / p;
    std::vector<uint8_t> data;
    if (!ReadPlainFile(p, data)) return std::nullopt;
    read.push_back(p.string());
    return data;
  };
  Status done = InspectWith(bytes, label, resolve, inspection);
  inspection.inputs = std::move(read);
  return done;
}

Status InspectFile(const std::string& path, Inspection& inspection) {
  std::vector<uint8_t> bytes;
  if (!ReadPlainFile(path, bytes)) {
    return Status::Failure(path + ": cannot read the file");
  }
  std::string dir = fs::path(path).parent_path().string();
  if (dir.empty()) dir = ".";
  Status done = InspectBytes(bytes, path, dir, inspection);
  inspection.inputs.insert(inspection.inputs.begin(), path);
  return done;
}

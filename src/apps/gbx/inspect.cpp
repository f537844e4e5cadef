#include "apps/gbx/inspect.h"

#include <zip.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "apps/gbx/bmp_file.h"

namespace fs = std::filesystem;

namespace {

// Files larger than this are not read (nor members of a package inflated).
constexpr int64_t kMaxFileBytes = int64_t(512) << 20;
constexpr int32_t kMaxText = 255;
constexpr int32_t kMaxFrameName = 256;
// The smallest actor data (headers, empty name, no frames) and frame record.
constexpr int64_t kMinActorBytes = 6 + 28 + 4;
constexpr int64_t kMinFrameBytes = 4 + 54;

struct ReadError {
  std::string text;
};

// Looks up a file that a project names; nullopt when there is none.
using Resolver = std::function<std::optional<std::vector<uint8_t>>(const std::string&)>;

// Reads fields from a byte vector; any read past the end stops the reading
// with the offset and the field's name.
class Reader {
 public:
  Reader(const std::vector<uint8_t>& bytes, std::string label)
      : bytes_(bytes), label_(std::move(label)) {}

  // Stops the reading: "label: at byte N: what".
  [[noreturn]] void Fail(const std::string& what) const {
    throw ReadError{label_ + ": at byte " + std::to_string(pos_) + ": " + what};
  }
  // Stops unless n bytes are left for `field`.
  void Need(int64_t n, const char* field) const {
    if (n < 0 || n > Remaining())
      Fail(std::string(field) + ": " + std::to_string(n) + " bytes needed, " +
           std::to_string(Remaining()) + " left (the file is truncated or damaged)");
  }
  int64_t Remaining() const { return int64_t(bytes_.size()) - int64_t(pos_); }
  size_t Position() const { return pos_; }

  // The next 16-bit or 32-bit little-endian field.
  uint16_t U16(const char* field) {
    Need(2, field);
    const uint16_t v = uint16_t(bytes_[pos_] | (bytes_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
  }
  int32_t I32(const char* field) {
    Need(4, field);
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(bytes_[pos_ + i]) << (8 * i);
    pos_ += 4;
    return int32_t(v);
  }
  // The next n bytes.
  std::vector<uint8_t> Bytes(int64_t n, const char* field) {
    Need(n, field);
    std::vector<uint8_t> out(bytes_.begin() + ptrdiff_t(pos_),
                             bytes_.begin() + ptrdiff_t(pos_ + size_t(n)));
    pos_ += size_t(n);
    return out;
  }
  // A length-prefixed text of at most maxBytes.
  std::string Text(const char* field, int32_t maxBytes) {
    const int32_t n = I32(field);
    if (n < 0 || n > maxBytes)
      Fail(std::string(field) + ": a text of " + std::to_string(n) +
           " bytes (at most " + std::to_string(maxBytes) + " are allowed)");
    const std::vector<uint8_t> b = Bytes(n, field);
    return std::string(b.begin(), b.end());
  }
  // One stored BMP picture: exactly the bytes the player's reader consumes.
  std::vector<uint8_t> Picture(const char* field, PictureSummary& summary) {
    size_t extent = 0;
    BmpSummary bmp;
    std::string reason;
    if (!MeasureStoredBmp(bytes_.data() + pos_, bytes_.size() - pos_, extent, bmp, reason))
      Fail(std::string(field) + ": " + reason);
    summary = {bmp.width, bmp.height, bmp.bitCount};
    return Bytes(int64_t(extent), field);
  }

 private:
  const std::vector<uint8_t>& bytes_;
  std::string label_;
  size_t pos_ = 0;
};

// Letters, digits, '-' and '_' of `text` (others become '_'), for file names.
std::string Safe(const std::string& text, size_t maxLength = 32) {
  std::string out;
  for (char c : text) {
    if (out.size() >= maxLength) break;
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                       (c >= '0' && c <= '9') || c == '-' || c == '_';
    out.push_back(plain ? c : '_');
  }
  return out;
}

// n with at least two digits, for file names that sort.
std::string TwoDigits(size_t n) {
  return (n < 10 ? "0" : "") + std::to_string(n);
}

// The extension of a stored sound name, when it is a plain one.
std::string SoundExtension(const std::string& name) {
  const size_t dot = name.rfind('.');
  const size_t slash = name.find_last_of("/\\");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return ".bin";
  std::string ext = name.substr(dot);
  if (ext.size() < 2 || ext.size() > 6 || Safe(ext.substr(1)) != ext.substr(1)) return ".bin";
  return ext;
}

// Reads actor data (header checks, fields, frames) into `actor`; the frames'
// pictures go into `out.files` under `dir`.
void ReadActorData(Reader& r, const std::string& dir, ActorSpec& actor,
                   Inspection& out) {
  if (r.U16("actor magic") != 0x1234) r.Fail("actor magic: not 0x1234 (not actor data)");
  actor.version = int16_t(r.U16("actor version"));
  const uint16_t type = r.U16("actor file type");
  if (type != 2) r.Fail("actor file type: " + std::to_string(type) + " (2 expected)");
  if (actor.version > 1)
    out.notes.push_back("actor version " + std::to_string(actor.version) +
                        " is later than this player reads");
  const int32_t frames = r.I32("frame count");
  if (frames < 0 || int64_t(frames) * kMinFrameBytes > r.Remaining())
    r.Fail("frame count " + std::to_string(frames) + " does not fit in the file");
  actor.rotateInWidth = r.I32("rotateInWidth");
  actor.frameExtra = r.I32("frameExtra");
  actor.keyBlue = r.I32("keyBlue");
  actor.keyGreen = r.I32("keyGreen");
  actor.keyRed = r.I32("keyRed");
  actor.tolerance = r.I32("keyTolerance");
  actor.name = r.Text("actor name", kMaxText);
  actor.hasFrames = true;
  for (int32_t i = 0; i < frames; ++i) {
    FrameSpec frame;
    frame.name = r.Text("frame name", kMaxFrameName);
    PictureSummary summary;
    std::vector<uint8_t> bmp = r.Picture("frame picture", summary);
    frame.summary = summary;
    frame.file = dir + "/" + TwoDigits(size_t(i)) + ".bmp";
    out.files.push_back({frame.file, std::move(bmp)});
    actor.frames.push_back(std::move(frame));
  }
}

// Reads a project's fields after the magic number into `out.manifest`;
// named files are found through `resolve`.
void ReadProject(Reader& r, const Resolver& resolve, Inspection& out) {
  Manifest& m = out.manifest;
  m.version = int16_t(r.U16("version"));
  if (m.version > 1)
    out.notes.push_back("version " + std::to_string(m.version) +
                        " is later than this player reads");
  r.U16("file type");  // checked by the caller
  m.embedded = r.I32("bFilesEmbedded");
  const bool embedded = EmbedsFiles(m.embedded);
  m.xorMode = r.I32("bXorMode");
  const char* nameFields[4] = {"szBackgroundTrack", "szEffect1", "szEffect2", "szEffect3"};
  for (int i = 0; i < 4; ++i) m.sounds[i].name = r.Text(nameFields[i], kMaxText);
  m.loopBackgroundTrack = r.I32("bLoopBackgroundTrack");
  m.soundsPresent = r.I32("sounds present");
  for (int i = 0; m.soundsPresent != 0 && i < 4; ++i) {
    SoundSlot& slot = m.sounds[i];
    slot.emptyWord = r.I32("sound slot word");
    if (slot.emptyWord != 0) continue;
    std::optional<std::vector<uint8_t>> data;
    if (embedded) {
      const int32_t n = r.I32("sound byte count");
      if (n < 0) r.Fail("sound byte count: " + std::to_string(n) + " is negative");
      data = r.Bytes(n, "sound data");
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
  // project that names them may have them beside it.
  auto picture = [&](PictureSlot& slot, bool isBackdrop, const char* file) {
    slot.name = r.Text(isBackdrop ? "szBackdropPicture" : "preview picture name", kMaxText);
    slot.present = isBackdrop ? r.I32("backdrop present") : 0;
    slot.word1 = 0;
    slot.word2 = 0;
    bool stored = false;
    if (!isBackdrop || slot.present != 0) {
      slot.word1 = r.I32(isBackdrop ? "backdrop word 1" : "preview word 1");
      if (slot.word1 == 0 && embedded) {
        slot.word2 = r.I32(isBackdrop ? "backdrop word 2" : "preview word 2");
        stored = slot.word2 == 0;
      }
    }
    if (stored) {
      PictureSummary summary;
      std::vector<uint8_t> bmp = r.Picture(isBackdrop ? "backdrop picture" : "preview picture", summary);
      slot.summary = summary;
      slot.file = file;
      out.files.push_back({slot.file, std::move(bmp)});
    } else if (!embedded && !slot.name.empty()) {
      // A file beside the project is a whole BMP file, not a stored picture.
      std::optional<std::vector<uint8_t>> data = resolve(slot.name);
      BmpSummary bmp;
      std::string reason;
      if (data && NormaliseBmp(*data, bmp, reason)) {
        slot.summary = PictureSummary{bmp.width, bmp.height, bmp.bitCount};
        slot.file = file;
        out.files.push_back({slot.file, std::move(*data)});
      }
    }
  };
  picture(m.backdrop, true, "pictures/backdrop.bmp");
  picture(m.preview, false, "pictures/preview.bmp");

  for (int32_t& v : m.show) v = r.I32("show parameter");
  const int32_t count = r.I32("actor count");
  if (count < 0 || int64_t(count) * (embedded ? kMinActorBytes : 4) > r.Remaining())
    r.Fail("actor count " + std::to_string(count) + " does not fit in the file");
  for (int32_t i = 0; i < count; ++i) {
    ActorSpec actor;
    const std::string dir = "actors/" + TwoDigits(size_t(i));
    if (embedded) {
      ReadActorData(r, dir, actor, out);
      actor.fileName = actor.name + ".act";
      // A name too long for a file name of its own cannot be repacked as one.
      if (actor.fileName.size() > size_t(kMaxText)) actor.fileName = actor.name;
    } else {
      actor.fileName = r.Text("actor file name", kMaxText);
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
    const std::string safe = Safe(actor.name);
    if (safe.empty()) continue;
    const std::string from = "actors/" + TwoDigits(i) + "/";
    const std::string to = "actors/" + TwoDigits(i) + "-" + safe + "/";
    for (FrameSpec& frame : actor.frames) {
      for (NamedFile& file : out.files)
        if (file.name == frame.file) file.name = to + frame.file.substr(from.size());
      frame.file = to + frame.file.substr(from.size());
    }
  }
}

// The whole of a regular file within the size limit.
bool ReadPlainFile(const fs::path& path, std::vector<uint8_t>& bytes) {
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
  bool Open(const std::vector<uint8_t>& bytes, std::string& error) {
    zip_error_t zerror;
    zip_error_init(&zerror);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &zerror);
    if (source) {
      archive_ = zip_open_from_source(source, ZIP_RDONLY, &zerror);
      if (!archive_) zip_source_free(source);
    }
    if (!archive_) error = std::string("not a readable ZIP archive: ") + zip_error_strerror(&zerror);
    zip_error_fini(&zerror);
    return archive_ != nullptr;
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

// Reads a project or actor file from memory; false with the reason.
bool InspectWith(const std::vector<uint8_t>& bytes, const std::string& label,
                 const Resolver& resolve, Inspection& out, std::string& error) {
  try {
    Reader r(bytes, label);
    if (r.U16("magic") != 0x1234) r.Fail("magic: not 0x1234 (not a Gambolix file)");
    r.U16("version");
    const uint16_t type = r.U16("file type");
    Reader body(bytes, label);
    if (type == 2) {
      out.manifest.isActorFile = true;
      ReadActorData(body, "frames", out.manifest.actor, out);
      out.manifest.actor.fileName = out.manifest.actor.name + ".act";
      if (body.Remaining() > 0)
        out.notes.push_back(std::to_string(body.Remaining()) + " bytes after the actor data");
      return true;
    }
    if (type != 1) r.Fail("file type " + std::to_string(type) + " (1 project, 2 actor)");
    body.U16("magic");
    ReadProject(body, resolve, out);
    NameActorDirectories(out);
  } catch (const ReadError& e) {
    error = e.text;
    return false;
  }
  return true;
}

}  // namespace

bool InspectBytes(const std::vector<uint8_t>& bytes, const std::string& label,
                  const std::string& directory, Inspection& inspection,
                  std::string& error) {
  inspection = Inspection{};
  if (bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] == 'K') {
    PackageReader package;
    if (!package.Open(bytes, error)) {
      error = label + ": " + error;
      return false;
    }
    std::optional<std::vector<uint8_t>> project = package.Read(kPackagedProjectName);
    if (!project) {
      error = label + ": the package holds no readable \"" +
              std::string(kPackagedProjectName) + "\"";
      return false;
    }
    Resolver resolve = [&](const std::string& name) { return package.Read(name); };
    if (!InspectWith(*project, label + ":" + kPackagedProjectName, resolve, inspection, error))
      return false;
    inspection.manifest.package = true;
    inspection.manifest.packageMembers = package.Names();
    if (bytes.size() >= 4) {
      const uint8_t* tail = bytes.data() + bytes.size() - 4;
      inspection.manifest.unpackedSize =
          int32_t(uint32_t(tail[0]) | uint32_t(tail[1]) << 8 |
                  uint32_t(tail[2]) << 16 | uint32_t(tail[3]) << 24);
    }
    return true;
  }
  Resolver resolve = [&](const std::string& name) -> std::optional<std::vector<uint8_t>> {
    if (name.empty() || directory.empty()) return std::nullopt;
    fs::path p = fs::path(name);
    if (p.is_relative()) p = fs::path(directory) / p;
    std::vector<uint8_t> data;
    if (!ReadPlainFile(p, data)) return std::nullopt;
    return data;
  };
  return InspectWith(bytes, label, resolve, inspection, error);
}

bool InspectFile(const std::string& path, Inspection& inspection,
                 std::string& error) {
  std::vector<uint8_t> bytes;
  if (!ReadPlainFile(path, bytes)) {
    error = path + ": cannot read the file";
    return false;
  }
  std::string dir = fs::path(path).parent_path().string();
  if (dir.empty()) dir = ".";
  return InspectBytes(bytes, path, dir, inspection, error);
}

bool ExtractInspection(const Inspection& inspection,
                       const std::string& directory, std::string& error) {
  const fs::path dir(directory);
  std::error_code ec;
  fs::create_directories(dir, ec);
  auto write = [&](const fs::path& path, const void* data, size_t size) {
    fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), std::streamsize(size));
    out.close();
    if (!out) error = "cannot write \"" + path.string() + "\"";
    return bool(out);
  };
  for (const NamedFile& file : inspection.files)
    if (!write(dir / file.name, file.bytes.data(), file.bytes.size())) return false;
  const std::string text = ManifestToJson(inspection.manifest).dump(2) + "\n";
  return write(dir / "manifest.json", text.data(), text.size());
}

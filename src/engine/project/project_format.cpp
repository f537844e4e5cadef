/*
 * Turns project and actor layouts into records and back, one field at a time in stored order. Each
 * reading function goes through FormatReader, which checks that the bytes are there before taking
 * them and keeps the first refusal, so callers can chain reads with && and ask for the error once
 * at the end. The writing functions append the same fields in the same order to a byte vector. A
 * change to the order or the conditions on one side must be made on the other too.
 */
#include "engine/project/project_format.h"

#include <limits>

#include "engine/core/byte_stream.h"
#include "engine/imaging/image.h"

// --- Reading and writing fields ---

FormatReader::FormatReader(ByteStream& stream) : stream_(stream), start_(stream.Tell()) {}

// Counted from where this reader was built: one built at stream position 100 reports 6 once the
// stream stands at 106.
int64_t FormatReader::Offset() const { return stream_.Tell() - start_; }
int64_t FormatReader::Remaining() const { return stream_.Remaining(); }

bool FormatReader::FailWith(const char* field, const std::string& text,
                            std::optional<int64_t> offset) {
  // A later refusal still returns false but leaves the stored error alone, so the message names
  // the original cause.
  if (!error_) error_ = FormatError{offset.value_or(Offset()), field, text};
  return false;
}

bool FormatReader::Fail(const char* field, const std::string& reason,
                        std::optional<int64_t> offset) {
  return FailWith(field, std::string(field) + ": " + reason, offset);
}

// Runs before a read and consumes nothing, so a refusal for missing bytes carries the position
// where those bytes should have begun.
bool FormatReader::Need(const char* field, int64_t count) {
  if (count >= 0 && count <= Remaining()) return true;
  return Fail(field, std::to_string(count) + " bytes needed, " + std::to_string(Remaining()) +
                         " left (the file is truncated or damaged)");
}

bool FormatReader::U16(const char* field, uint16_t& value) {
  return Need(field, 2) && stream_.ReadU16(value);
}

bool FormatReader::I16(const char* field, int16_t& value) {
  return Need(field, 2) && stream_.ReadI16(value);
}

bool FormatReader::I32(const char* field, int32_t& value) {
  return Need(field, 4) && stream_.ReadI32(value);
}

// The length is compared as unsigned: a stored -1 becomes 4294967295 and exceeds a limit such as
// 255. Where the limit is the largest uint32_t, the check against the remaining bytes refuses it
// instead. Both checks precede the resize, so a damaged length cannot cause an allocation larger
// than the rest of the stream.
bool FormatReader::Text(const char* field, uint32_t maxBytes, std::string& text) {
  text.clear();
  int32_t length = 0;
  if (!I32(field, length)) return false;
  // The length is shown as the signed word it was stored as.
  if (uint32_t(length) > maxBytes)
    return Fail(field, "a text of " + std::to_string(length) + " bytes (at most " +
                           std::to_string(maxBytes) + " are allowed)");
  if (!Need(field, int64_t(uint32_t(length)))) return false;
  text.resize(uint32_t(length));
  return stream_.Read(text.data(), text.size()) == text.size();
}

bool FormatReader::Bytes(const char* field, int64_t count, std::vector<uint8_t>& bytes) {
  bytes.clear();
  if (!Need(field, count)) return false;
  bytes.resize(size_t(count));
  return stream_.Read(bytes.data(), bytes.size()) == bytes.size();
}

std::string FormatReader::Describe(const std::string& label) const {
  if (!error_) return std::string();
  return label + ": at byte " + std::to_string(error_->offset) + ": " + error_->text;
}

// Low byte first: 0x1234 is stored as 34 12.
void FormatWriter::U16(uint16_t value) {
  out_.push_back(uint8_t(value));
  out_.push_back(uint8_t(value >> 8));
}

void FormatWriter::I32(int32_t value) {
  const uint32_t u = uint32_t(value);
  for (int i = 0; i < 4; ++i) out_.push_back(uint8_t(u >> (8 * i)));
}

void FormatWriter::Text(const std::string& text) {
  I32(int32_t(text.size()));
  Bytes(text.data(), text.size());
}

void FormatWriter::Bytes(const void* data, size_t count) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  out_.insert(out_.end(), p, p + count);
}

// --- The records ---

bool ReadFileHeader(FormatReader& reader, FileHeader& header) {
  // Takes the values without judging them. The chain stops at the first missing field, and the
  // fields after it keep what they held.
  return reader.U16("magic", header.magic) && reader.I16("version", header.version) &&
         reader.U16("file type", header.fileType);
}

void WriteFileHeader(FormatWriter& writer, const FileHeader& header) {
  writer.U16(header.magic);
  writer.I16(header.version);
  writer.U16(header.fileType);
}

MovieFileKind MovieFileKindOf(const uint8_t* bytes, size_t count) {
  // Tested before the six-byte minimum, since two bytes are enough to tell a package.
  if (count >= 2 && bytes[0] == 'P' && bytes[1] == 'K') return MovieFileKind::Package;
  if (count < kMovieKindBytes) return MovieFileKind::None;
  const uint16_t magic = uint16_t(bytes[0] | bytes[1] << 8);
  // The version is signed, so the bytes FF FF give -1, which passes the upper bound below.
  const int16_t version = int16_t(uint16_t(bytes[2] | bytes[3] << 8));
  const uint16_t fileType = uint16_t(bytes[4] | bytes[5] << 8);
  if (magic == kGambolixMagic && version <= kNewestVersion && fileType == kProjectFileType)
    return MovieFileKind::Project;
  return MovieFileKind::None;
}

namespace {
// Used only in error messages; the order must match soundNames in ProjectFlags.
constexpr const char* kSoundNameFields[4] = {"szBackgroundTrack", "szEffect1", "szEffect2",
                                             "szEffect3"};
}  // namespace

bool ReadProjectFlags(FormatReader& reader, ProjectFlags& flags) {
  if (!reader.I32("bFilesEmbedded", flags.bFilesEmbedded) ||
      !reader.I32("bXorMode", flags.bXorMode))
    return false;
  for (int i = 0; i < 4; ++i)
    if (!reader.Text(kSoundNameFields[i], kMaxFieldText, flags.soundNames[size_t(i)])) return false;
  return reader.I32("bLoopBackgroundTrack", flags.bLoopBackgroundTrack) &&
         reader.I32("sounds present", flags.soundsPresent);
}

// Records soundsPresent without acting on it; writing the sound slots is left to the caller.
void WriteProjectFlags(FormatWriter& writer, const ProjectFlags& flags) {
  writer.I32(flags.bFilesEmbedded);
  writer.I32(flags.bXorMode);
  for (const std::string& name : flags.soundNames) writer.Text(name);
  writer.I32(flags.bLoopBackgroundTrack);
  writer.I32(flags.soundsPresent);
}

// Succeeds with empty data when the slot is marked empty or the files are not embedded; no byte
// count is stored then, and reading one would swallow the next field.
bool ReadSoundSlot(FormatReader& reader, bool embedded, SoundSlotRecord& slot) {
  slot.data.clear();
  if (!reader.I32("sound slot word", slot.emptyWord)) return false;
  if (!slot.Stored(embedded)) return true;
  int32_t count = 0;
  if (!reader.I32("sound byte count", count)) return false;
  // Refused here so that the message calls the count negative instead of reporting missing bytes.
  if (count < 0) return reader.Fail("sound byte count", std::to_string(count) + " is negative");
  return reader.Bytes("sound data", count, slot.data);
}

void WriteSoundSlot(FormatWriter& writer, bool embedded, const SoundSlotRecord& slot) {
  writer.I32(slot.emptyWord);
  if (!slot.Stored(embedded)) return;
  writer.I32(int32_t(slot.data.size()));
  writer.Bytes(slot.data.data(), slot.data.size());
}

// The defaults are set first because reading may end early: words that are not stored stay 1 and
// follows stays false. An embedded backdrop with present 1, word1 0 and word2 0 has a picture
// behind it; with word1 1, word2 is not stored and the next field starts at once.
bool ReadPictureSlot(FormatReader& reader, PictureSlotKind kind, bool embedded,
                     PictureSlotRecord& slot) {
  const bool backdrop = kind == PictureSlotKind::Backdrop;
  slot.present = 0;
  slot.word1 = 1;
  slot.word2 = 1;
  slot.follows = false;
  if (!reader.Text(backdrop ? "szBackdropPicture" : "preview picture name", kMaxFieldText,
                   slot.name))
    return false;
  if (backdrop) {
    if (!reader.I32("backdrop present", slot.present)) return false;
    if (!slot.present) return true;
  }
  if (!reader.I32(backdrop ? "backdrop word 1" : "preview word 1", slot.word1)) return false;
  if (slot.word1 != 0 || !embedded) return true;
  if (!reader.I32(backdrop ? "backdrop word 2" : "preview word 2", slot.word2)) return false;
  slot.follows = slot.word2 == 0;
  return true;
}

// Stops at the same points as ReadPictureSlot. When the result is true, the caller must append the
// picture next, or a reader will take the following field for one.
bool WritePictureSlot(FormatWriter& writer, PictureSlotKind kind, bool embedded,
                      const PictureSlotRecord& slot) {
  writer.Text(slot.name);
  if (kind == PictureSlotKind::Backdrop) {
    writer.I32(slot.present);
    if (!slot.present) return false;
  }
  writer.I32(slot.word1);
  if (slot.word1 != 0 || !embedded) return false;
  writer.I32(slot.word2);
  return slot.word2 == 0;
}

bool ReadShowParameters(FormatReader& reader, std::array<int32_t, kShowParameterCount>& values) {
  // Filled aside and copied only when complete, so a refusal leaves the caller's values untouched.
  std::array<int32_t, kShowParameterCount> read{};
  for (int32_t& value : read)
    if (!reader.I32("show parameter", value)) return false;
  values = read;
  return true;
}

void WriteShowParameters(FormatWriter& writer,
                         const std::array<int32_t, kShowParameterCount>& values) {
  for (int32_t value : values) writer.I32(value);
}

bool ReadActorCount(FormatReader& reader, bool embedded, int32_t& count) {
  if (!reader.I32("actor count", count)) return false;
  // Dividing avoids an overflowing product. With 380 bytes left, at most 10 embedded entries of 38
  // bytes fit, or 95 names of 4 bytes.
  const int64_t least = embedded ? kLeastActorData : kLeastActorName;
  if (count < 0 || count > reader.Remaining() / least)
    return reader.FailWith("actor count",
                           "actor count " + std::to_string(count) + " does not fit in the file");
  return true;
}

void WriteActorCount(FormatWriter& writer, int32_t count) { writer.I32(count); }

// The frame count is checked last, once the name has been read, so that the remaining bytes are
// those the frames could occupy. At 58 bytes for the least record, 580 bytes left admit 10 frames
// and refuse 11.
bool ReadActorFields(FormatReader& reader, ActorFields& fields) {
  if (!reader.I32("frame count", fields.frameCount)) return false;
  // A refused count is reported where the count was read.
  const int64_t countEnd = reader.Offset();
  if (!reader.I32("rotateInWidth", fields.rotateInWidth) ||
      !reader.I32("frameExtra", fields.frameExtra) || !reader.I32("keyBlue", fields.keyBlue) ||
      !reader.I32("keyGreen", fields.keyGreen) || !reader.I32("keyRed", fields.keyRed) ||
      !reader.I32("keyTolerance", fields.keyTolerance) ||
      !reader.Text("actor name", std::numeric_limits<uint32_t>::max(), fields.name))
    return false;
  // Every frame record takes at least its headers, so a count that the rest
  // of the stream cannot hold is damage, refused before any frame is read.
  if (fields.frameCount < 0 || fields.frameCount > reader.Remaining() / kLeastFrameRecord)
    return reader.FailWith(
        "frame count",
        "frame count " + std::to_string(fields.frameCount) + " does not fit in the file", countEnd);
  return true;
}

// The key colour is stored blue, green, red, as ReadActorFields expects.
void WriteActorFields(FormatWriter& writer, const ActorFields& fields) {
  writer.I32(fields.frameCount);
  writer.I32(fields.rotateInWidth);
  writer.I32(fields.frameExtra);
  writer.I32(fields.keyBlue);
  writer.I32(fields.keyGreen);
  writer.I32(fields.keyRed);
  writer.I32(fields.keyTolerance);
  writer.Text(fields.name);
}

// No limit of its own: the length is bounded only by what is left in the stream.
bool ReadActorFileName(FormatReader& reader, std::string& name) {
  return reader.Text("actor file name", std::numeric_limits<uint32_t>::max(), name);
}

void WriteActorFileName(FormatWriter& writer, const std::string& name) { writer.Text(name); }

bool ReadFrameName(FormatReader& reader, std::string& name) {
  return reader.Text("frame name", kMaxFrameName, name);
}

void WriteFrameName(FormatWriter& writer, const std::string& name) { writer.Text(name); }

std::unique_ptr<Image> LoadNamedBmp(FormatReader& reader, Services& services,
                                    PictureBudget* budget) {
  std::string name;
  if (!ReadFrameName(reader, name)) return nullptr;
  // The picture is read from the reader's own stream, which stands just behind the name, so the
  // reader's offsets also count the bytes taken here.
  return Image::LoadBmp(reader.Stream(), UpToFirstZero(name).c_str(), services, budget);
}

// A stored text may contain zero bytes, since its length comes from the file: the five bytes "ab",
// zero, "cd" give "ab".
std::string UpToFirstZero(const std::string& text) {
  const size_t zero = text.find('\0');
  return zero == std::string::npos ? text : text.substr(0, zero);
}

#pragma once
// The layouts of the project file, of actor data and of the named picture
// records inside them, field by field, read and written in one place: the
// engine's loader, `gbx inspect` and `gbx pack` all go through it. Every
// integer is little-endian; a text is a 32-bit length and that many bytes.
//
// The readers only read and check what the layout itself says (lengths that
// fit, counts the rest of the file can hold); what a value means, and what to
// do about a refusal, is the caller's. A refusal names the field and the byte
// offset where it was met.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ByteStream;
class Image;
struct PictureBudget;
class Services;

inline constexpr uint16_t kGambolixMagic = 0x1234;
inline constexpr int16_t kNewestVersion = 1;
inline constexpr uint16_t kProjectFileType = 1;
inline constexpr uint16_t kActorFileType = 2;

// The longest text a project's file-name fields hold (a 256-byte field with
// its terminator), and the longest frame name of a named picture record.
inline constexpr uint32_t kMaxFieldText = 255;
inline constexpr uint32_t kMaxFrameName = 256;
inline constexpr int kShowParameterCount = 22;

// The least an actor-list entry can occupy: actor data with no name and no
// frames (embedded), or a file name's length; and the least a named picture
// record can occupy: a name length and the two BMP headers.
inline constexpr int64_t kLeastActorData = 2 + 2 + 2 + 7 * 4 + 4;
inline constexpr int64_t kLeastActorName = 4;
inline constexpr int64_t kLeastFrameRecord = 4 + 14 + 40;

// Where reading stopped, and why.
struct FormatError {
  int64_t offset = 0;  // just behind the field at fault, from the first byte read
  std::string field;
  std::string text;  // what was wrong, naming the field
};

// Reads the fields of a layout from a stream; the first refusal is kept.
class FormatReader {
 public:
  explicit FormatReader(ByteStream& stream);

  ByteStream& Stream() { return stream_; }
  // The position, counted from where the reader began.
  int64_t Offset() const;
  int64_t Remaining() const;

  [[nodiscard]] bool U16(const char* field, uint16_t& value);
  [[nodiscard]] bool I16(const char* field, int16_t& value);
  [[nodiscard]] bool I32(const char* field, int32_t& value);
  // A text of at most `maxBytes` bytes that also lies inside the stream.
  [[nodiscard]] bool Text(const char* field, uint32_t maxBytes, std::string& text);
  // `count` bytes.
  [[nodiscard]] bool Bytes(const char* field, int64_t count, std::vector<uint8_t>& bytes);
  // Refuses `field`: the error reads "field: reason" (the first refusal is
  // kept, at the present offset unless `offset` says otherwise); always
  // false, for `return reader.Fail(...)`.
  bool Fail(const char* field, const std::string& reason, std::optional<int64_t> offset = {});
  // The same with the whole text of the error given.
  bool FailWith(const char* field, const std::string& text, std::optional<int64_t> offset = {});

  const std::optional<FormatError>& Error() const { return error_; }
  // "label: at byte N: text", or "" when nothing was refused.
  std::string Describe(const std::string& label) const;

 private:
  [[nodiscard]] bool Need(const char* field, int64_t count);

  ByteStream& stream_;
  int64_t start_;
  std::optional<FormatError> error_;
};

// Appends the fields of a layout to a byte vector.
class FormatWriter {
 public:
  explicit FormatWriter(std::vector<uint8_t>& out) : out_(out) {}
  void U16(uint16_t value);
  void I16(int16_t value) { U16(uint16_t(value)); }
  void I32(int32_t value);
  void Text(const std::string& text);
  void Bytes(const void* data, size_t count);

 private:
  std::vector<uint8_t>& out_;
};

// --- Fields 1 to 3 of both files ---

struct FileHeader {
  uint16_t magic = kGambolixMagic;
  int16_t version = kNewestVersion;
  uint16_t fileType = 0;
};
// Reads the magic number, the version and the file type, in turn; false at
// the first that is not there (the error names it).
[[nodiscard]] bool ReadFileHeader(FormatReader& reader, FileHeader& header);
void WriteFileHeader(FormatWriter& writer, const FileHeader& header);

// What a file is by its first bytes (`count` of them, six are enough),
// whatever its name: a project (the magic number, a version the loader takes,
// file type 1), a package (a ZIP archive: "PK"), or neither.
enum class MovieFileKind { None, Project, Package };
inline constexpr size_t kMovieKindBytes = 6;
MovieFileKind MovieFileKindOf(const uint8_t* bytes, size_t count);

// --- The project file, fields 4 to 46 ---

// Fields 4 to 11: the flags and the four sound file names.
struct ProjectFlags {
  int32_t bFilesEmbedded = 1;
  int32_t bXorMode = 0;
  std::array<std::string, 4> soundNames;  // background track, effects 1 to 3
  int32_t bLoopBackgroundTrack = 0;
  int32_t soundsPresent = 1;  // 0: the four sound slots are absent
};
[[nodiscard]] bool ReadProjectFlags(FormatReader& reader, ProjectFlags& flags);
void WriteProjectFlags(FormatWriter& writer, const ProjectFlags& flags);

// Fields 12 to 15, one each: an empty word, then (embedded) a byte count and
// the bytes. A project that names its files keeps the data in the named file.
struct SoundSlotRecord {
  int32_t emptyWord = 1;
  // Whether the bytes follow in the project itself.
  [[nodiscard]] bool Stored(bool embedded) const { return emptyWord == 0 && embedded; }
  std::vector<uint8_t> data;  // when stored
};
[[nodiscard]] bool ReadSoundSlot(FormatReader& reader, bool embedded, SoundSlotRecord& slot);
void WriteSoundSlot(FormatWriter& writer, bool embedded, const SoundSlotRecord& slot);

// Fields 16 to 19 (the backdrop, with its present flag) and 21 to 23 (the
// preview, without one): a name, then words that say whether a picture
// follows. The picture itself is a BMP image (imaging's reader).
enum class PictureSlotKind { Backdrop, Preview };
struct PictureSlotRecord {
  std::string name;
  int32_t present = 0;  // the backdrop's only
  int32_t word1 = 1;
  int32_t word2 = 1;
  // Whether the picture follows the words.
  bool follows = false;
};
[[nodiscard]] bool ReadPictureSlot(FormatReader& reader, PictureSlotKind kind, bool embedded,
                                   PictureSlotRecord& slot);
// Writes the words as `slot` gives them; whether a picture follows is the
// layout's rule, told by the result.
[[nodiscard]] bool WritePictureSlot(FormatWriter& writer, PictureSlotKind kind, bool embedded,
                                    const PictureSlotRecord& slot);

// Fields 25 to 46, taken only when all 22 are there.
[[nodiscard]] bool ReadShowParameters(FormatReader& reader,
                                      std::array<int32_t, kShowParameterCount>& values);
void WriteShowParameters(FormatWriter& writer,
                         const std::array<int32_t, kShowParameterCount>& values);

// The actor list's count, refused when the rest of the file cannot hold that
// many of its least entries.
[[nodiscard]] bool ReadActorCount(FormatReader& reader, bool embedded, int32_t& count);
void WriteActorCount(FormatWriter& writer, int32_t count);

// --- Actor data, and the entries of a project that names its actor files ---

// Fields 4 to 11 of actor data: the frame count (refused when the rest of the
// stream cannot hold that many picture records), the fields every frame
// takes, and the actor's name as stored.
struct ActorFields {
  int32_t frameCount = 0;
  int32_t rotateInWidth = 0;
  int32_t frameExtra = 0;
  int32_t keyBlue = 255;
  int32_t keyGreen = 255;
  int32_t keyRed = 255;
  int32_t keyTolerance = 0;
  std::string name;
};
[[nodiscard]] bool ReadActorFields(FormatReader& reader, ActorFields& fields);
void WriteActorFields(FormatWriter& writer, const ActorFields& fields);

// An actor file's name in a project that names its files, as stored.
[[nodiscard]] bool ReadActorFileName(FormatReader& reader, std::string& name);
void WriteActorFileName(FormatWriter& writer, const std::string& name);

// The name that opens a named picture record; the picture follows.
[[nodiscard]] bool ReadFrameName(FormatReader& reader, std::string& name);
void WriteFrameName(FormatWriter& writer, const std::string& name);

// A named picture record: the frame name, then the picture, read by the BMP
// reader under the name up to its first zero byte (the 24-bit frame). Null
// when the name is refused (the reader's error says why; nothing is shown) or
// when the picture is (its box has been shown, and the reader has no error).
std::unique_ptr<Image> LoadNamedBmp(FormatReader& reader, Services& services,
                                    PictureBudget* budget = nullptr);

// A stored text as a C string would hold it: up to its first zero byte.
std::string UpToFirstZero(const std::string& text);

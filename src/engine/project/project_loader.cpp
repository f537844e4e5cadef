#include "engine/project/project_loader.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/byte_stream.h"
#include "engine/core/parallel.h"
#include "engine/core/process_state.h"
#include "engine/core/services.h"
#include "engine/imaging/image.h"
#include "engine/project/actor_catalogue.h"
#include "engine/project/package.h"
#include "engine/project/project_content.h"
#include "engine/project/project_format.h"
#include "engine/project/show_parameters.h"

namespace {

constexpr const char* kNotGambolix = "File is not valid Gambolix file";
constexpr const char* kLaterEdition =
    "This project was created by a later edition of Gambolix,\n"
    "and contains features unsupported by this release";
constexpr const char* kNotProject = "File is not valid Gambolix Project file";
constexpr int32_t kStoredBackdropWidth = 1024;
constexpr int32_t kStoredBackdropHeight = 768;

// Shows an error box naming the project; the result is the failure.
bool Refuse(const ProjectLoad& load, const char* message) {
  load.services.ErrorBox(1, message, load.project.szProjectPath);
  return false;
}

// Copies a text that the layout has checked (at most 255 bytes) into its
// 256-byte field, ended with a zero.
void Keep(const std::string& text, char (&field)[kPathBytes]) {
  const size_t n = text.size() < sizeof field ? text.size() : sizeof field - 1;
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
}

// Reads one embedded picture; null when the picture reader refused it (it has
// shown why).
std::unique_ptr<Image> ReadPicture(ProjectLoad& load, ByteStream& project) {
  return Image::LoadBmp(project, kEmbeddedPictureName, load.services, &load.budget);
}

// Takes `bytes` from the load's budget; false after a message naming `what`.
[[nodiscard]] bool TakeFromBudget(ProjectLoad& load, int64_t bytes, const char* what) {
  if (load.budget.Take(bytes)) return true;
  char text[160];
  std::snprintf(text, sizeof text,
                "The show needs more memory than loading may use (%lld MB); refused at %lld bytes",
                static_cast<long long>(load.budget.limit >> 20), static_cast<long long>(bytes));
  load.services.ErrorBox(1, text, what);
  return false;
}

// The whole content of the file `name` (beside the project, else in the
// current directory) as a sound slot; the slot stays empty when it is
// missing, a directory, unreadable or too big to hold its size.
void ReadNamedSound(ProjectLoad& load, const char* name, std::unique_ptr<uint8_t[]>& data,
                    int32_t& size) {
  std::unique_ptr<FileStream> file =
      FileStream::Open(NamedFilePath(load.project.szProjectPath, name));
  if (!file || file->Size() > INT32_MAX) return;
  const int32_t length = int32_t(file->Size());
  if (!TakeFromBudget(load, length, name)) return;
  auto bytes = std::make_unique_for_overwrite<uint8_t[]>(size_t(length));
  if (file->Read(bytes.get(), size_t(length)) != size_t(length)) return;
  data = std::move(bytes);
  size = length;
}

// Fields 4 to 15: the flags, the four file names and the sound slots: the
// stored bytes, or (not embedded) the content of the named file. False on
// damaged data.
[[nodiscard]] bool ReadFlagsAndSounds(ProjectLoad& load, FormatReader& reader) {
  ProjectContent& content = load.project;
  ProjectFlags flags;
  if (!ReadProjectFlags(reader, flags)) return false;
  // The file's words hold any value; the show reads them as flags.
  content.bFilesEmbedded = flags.bFilesEmbedded != 0;
  content.bXorMode = flags.bXorMode != 0;
  content.bLoopBackgroundTrack = flags.bLoopBackgroundTrack != 0;
  char(*names[kSoundSlots])[kPathBytes] = {&content.szBackgroundTrack, &content.szEffect1,
                                           &content.szEffect2, &content.szEffect3};
  for (int slot = 0; slot < kSoundSlots; ++slot) Keep(flags.soundNames[size_t(slot)], *names[slot]);
  if (!flags.soundsPresent) return true;
  const bool embedded = content.bFilesEmbedded;
  for (int slot = 0; slot < kSoundSlots; ++slot) {
    SoundSlotRecord record;
    if (!ReadSoundSlot(reader, embedded, record)) return false;
    if (record.emptyWord != 0) continue;
    if (!embedded) {
      ReadNamedSound(load, *names[slot], content.apSoundData[slot], content.anSoundSize[slot]);
      continue;
    }
    // The record's bytes came out of the file itself: bounded by its size.
    if (!TakeFromBudget(load, int64_t(record.data.size()), content.szProjectPath)) return false;
    auto bytes = std::make_unique_for_overwrite<uint8_t[]>(record.data.size());
    if (!record.data.empty()) std::memcpy(bytes.get(), record.data.data(), record.data.size());
    content.apSoundData[slot] = std::move(bytes);
    content.anSoundSize[slot] = int32_t(record.data.size());
  }
  return true;
}

// Fields 16 to 20. The stored backdrop is always 1024 x 768 at 24 bits.
[[nodiscard]] bool ReadBackdrop(ProjectLoad& load, FormatReader& reader) {
  ProjectContent& content = load.project;
  PictureSlotRecord slot;
  const bool read =
      ReadPictureSlot(reader, PictureSlotKind::Backdrop, content.bFilesEmbedded, slot);
  Keep(slot.name, content.szBackdropPicture);
  if (!read) return false;
  if (!slot.follows) return true;
  if (std::unique_ptr<Image> picture = ReadPicture(load, reader.Stream())) {
    content.nBackdropReadWidth = picture->Width();
    content.nBackdropReadHeight = picture->Height();
    // The reader's pictures are 24-bit, which both steps always take.
    (void)picture->Scale(kStoredBackdropWidth, kStoredBackdropHeight);
    (void)picture->ConvertTo24Bit();
    content.pBackdropPicture = std::move(picture);
  }
  return true;
}

// Fields 21 to 24; the preview picture is kept as it was read.
[[nodiscard]] bool ReadPreview(ProjectLoad& load, FormatReader& reader) {
  ProjectContent& content = load.project;
  PictureSlotRecord slot;
  if (!ReadPictureSlot(reader, PictureSlotKind::Preview, content.bFilesEmbedded, slot))
    return false;
  load.services.DebugLog(slot.name.c_str());
  if (slot.follows) content.pPreviewPicture = ReadPicture(load, reader.Stream());
  return true;
}

// Fields 25 to 46, taken only when all 22 are there.
[[nodiscard]] bool ReadParameters(ProjectLoad& load, FormatReader& reader) {
  ShowParameterWords words{};
  if (!ReadShowParameters(reader, words)) return false;
  FromFileOrder(words, load.show, load.process.bRotateActors);
  return true;
}

// The name a message gives a frame: its own, else its actor's.
const char* FrameName(const Image& frame) {
  if (frame.name) return frame.name->c_str();
  if (frame.first && frame.first->name) return frame.first->name->c_str();
  return "";
}

// What the rotated copies of all the frames may take together: a show's
// copies come nowhere near it, and a picture of a few bytes with a very long
// side is refused from its size, before any copy is made.
constexpr int64_t kMaxRotatedBytes = int64_t(256) << 20;

// Whether the 16 rotated copies of `frame` may be made: each canvas within
// the picture bounds, the copies of all frames so far (`rotatedBytes`, which
// it adds to) within kMaxRotatedBytes, and all of them within the load's
// budget. False after a message naming the frame and its size.
[[nodiscard]] bool RotationsFit(ProjectLoad& load, const Image& frame, int64_t& rotatedBytes) {
  const int64_t side = frame.RotationSide();
  if (!PixelBuffer::WithinBounds(frame.BitCount(), side, side)) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "Picture is too large to turn: %d x %d pixels need a canvas of %lld x %lld "
                  "(at most %lld pixels a side and %lld MB)",
                  int(frame.Width()), int(frame.Height()), static_cast<long long>(side),
                  static_cast<long long>(side), static_cast<long long>(kMaxPictureSide),
                  static_cast<long long>(kMaxPictureBytes >> 20));
    load.services.ErrorBox(1, text, FrameName(frame));
    return false;
  }
  const int64_t bytes = 16 * PixelBuffer::PictureBytes(frame.BitCount(), side, side);
  rotatedBytes += bytes;
  if (rotatedBytes > kMaxRotatedBytes) {
    char text[220];
    std::snprintf(text, sizeof text,
                  "Pictures are too large to turn: the rotated copies of the actors' frames need "
                  "%lld MB (at most %lld MB); a frame of %d x %d pixels needs %lld MB",
                  static_cast<long long>(rotatedBytes >> 20),
                  static_cast<long long>(kMaxRotatedBytes >> 20), int(frame.Width()),
                  int(frame.Height()), static_cast<long long>(bytes >> 20));
    load.services.ErrorBox(1, text, FrameName(frame));
    return false;
  }
  return TakeFromBudget(load, bytes, FrameName(frame));
}

// Readies every catalogue frame for display: 24 bits, keyed to white, 8 bits
// on a palettised display, rotated copies on request. False when the user
// touched the mouse or keyboard meanwhile (the exit with code 0 is requested),
// or when the rotated copies would pass the bounds (after a message).
[[nodiscard]] bool PrepareFrames(ProjectLoad& load) {
  std::vector<Image*> frames;
  int64_t rotatedBytes = 0;
  for (Image* frame = load.project.ActorCatalogue(); frame; frame = frame->next) {
    if (load.inputSinceSnapshot && load.inputSinceSnapshot()) return false;
    (void)frame->ConvertTo24Bit();  // the reader's frames are 24-bit already
    ApplyColourKey(*frame, 0);
    frame->rotateInWidth = 1;
    if (load.nDisplayBits == 8) frame->RemapToOmnipaletteKeyed();
    if (load.process.bRotateActors) {
      if (!RotationsFit(load, *frame, rotatedBytes)) return false;
      frames.push_back(frame);
    }
  }
  // Each frame's copies are its own: they are made on every core, and the
  // first frame that could not have them (in catalogue order) is reported.
  std::vector<char> made(frames.size(), 0);
  ParallelFor(frames.size(), [&](size_t i) { made[i] = frames[i]->MakeRotations() ? 1 : 0; });
  for (size_t i = 0; i < frames.size(); ++i) {
    if (!made[i]) {
      load.services.ErrorBox(
          1, PictureTooLargeMessage(frames[i]->Width(), frames[i]->Height()).c_str(),
          FrameName(*frames[i]));
      return false;
    }
  }
  return true;
}

}  // namespace

std::string NamedFilePath(const char* projectPath, const std::string& name) {
  namespace fs = std::filesystem;
  const fs::path named(name);
  if (name.empty() || named.is_absolute() || !projectPath) return name;
  const fs::path folder = fs::path(projectPath).parent_path();
  if (folder.empty()) return name;
  const fs::path beside = folder / named;
  std::error_code error;
  return fs::is_regular_file(beside, error) ? beside.string() : name;
}

bool ReadFieldString(ByteStream& stream, char (&field)[256]) {
  field[0] = 0;
  FormatReader reader(stream);
  std::string text;
  if (!reader.Text("text", kMaxFieldText, text)) return false;
  Keep(text, field);
  return true;
}

bool ReadProjectStream(ProjectLoad& load, ByteStream& stream) {
  FormatReader reader(stream);
  FileHeader header;
  const bool whole = ReadFileHeader(reader, header);
  // The words are judged in file order: a missing one is damage, unless the
  // one before it already refused the file.
  auto missing = [&](const char* field) { return !whole && reader.Error()->field == field; };
  if (missing("magic") || header.magic != kGambolixMagic) return Refuse(load, kNotGambolix);
  if (missing("version")) return Refuse(load, kDamagedFileMessage);
  if (header.version > kNewestVersion) return Refuse(load, kLaterEdition);
  if (missing("file type")) return Refuse(load, kDamagedFileMessage);
  if (header.fileType != kProjectFileType) return Refuse(load, kNotProject);

  if (!ReadFlagsAndSounds(load, reader) || !ReadBackdrop(load, reader) ||
      !ReadPreview(load, reader)) {
    return Refuse(load, kDamagedFileMessage);
  }
  if (load.process.bPreviewMode) return true;

  load.project.pPreviewPicture.reset();
  if (!ReadParameters(load, reader)) return Refuse(load, kDamagedFileMessage);
  LoadActorList(load, stream);
  return PrepareFrames(load);
}

bool LoadProject(ProjectLoad& load) {
  ProjectContent& content = load.project;
  content.bFromPackage = false;
  if (std::unique_ptr<FileStream> file = FileStream::Open(content.szProjectPath)) {
    char signature[2] = {};
    if (file->Read(signature, 2) == 2 && signature[0] == 'P' && signature[1] == 'K') {
      if (!UnpackProjectPackage(load, std::move(file))) return false;
    }
  }

  std::string reason;
  std::unique_ptr<FileStream> project = FileStream::Open(content.szProjectPath, &reason);
  if (!project) {
    load.services.DebugLog("File is invalid");
    load.services.DebugLog(content.szProjectPath);
    // The system's reason, so that the user knows what to mend.
    const std::string message = "Cannot open the screensaver file: " + reason;
    load.services.ErrorBox(1, message.c_str(), content.szProjectPath);
    return false;
  }
  return ReadProjectStream(load, *project);
}

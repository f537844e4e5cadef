#include "engine/project/actor_catalogue.h"

#include <string>
#include <vector>

#include "engine/imaging/image.h"
#include "engine/project/project_loader.h"
#include "engine/shell/byte_stream.h"
#include "engine/shell/services.h"
#include "engine/shell/viewer.h"

namespace {

constexpr const char* kNotAnActor = "File is not valid Gambolix Actor";
constexpr const char* kLaterActorVersion =
    "Version Conflict: This Actor file was created by a later version of Gambolix,\n"
    "and contains features unsupported by release";
constexpr const char* kCannotOpenActor =
    "Unable to open actor file: file may be corrupt or in use";
constexpr const char* kEmbeddedDuplicate = "Actor has already been loaded";
// Longest frame name a named BMP record may carry.
constexpr uint32_t kFrameNameBytes = 256;

// Shows an error box for a refused actor; the result is the failure.
bool Refuse(const char* message, const char* detail = nullptr) {
  ErrorBox(1, message, detail);
  return false;
}

// Reads a length-prefixed text whose bytes must lie inside the stream; the
// text ends at its first zero byte, as a C string would. False when the length
// runs past the end.
bool ReadText(ByteStream& stream, std::string& text) {
  uint32_t length = 0;
  if (!stream.ReadU32(length) || int64_t(length) > stream.Remaining()) return false;
  std::vector<char> bytes(length);
  if (stream.Read(bytes.data(), length) != length) return false;
  text.assign(bytes.data(), length);
  text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
  return true;
}

// Checks a named BMP record's name length before the picture reader sees it:
// it must fit the reader's name buffer and the stream. The position is left
// where it was.
bool FrameNameFits(ByteStream& stream) {
  const int64_t start = stream.Tell();
  uint32_t length = 0;
  const bool fits = stream.ReadU32(length) && length <= kFrameNameBytes &&
                    int64_t(length) <= stream.Remaining();
  stream.Seek(start);
  return fits;
}

// The last frame of a non-empty list.
Image* LastFrame(Image* head) {
  while (head->next) head = head->next;
  return head;
}

}  // namespace

ActorRecord::~ActorRecord() { Image::FreeSequence(&frames); }

Image* ActorRecord::TakeFrames() {
  Image* taken = frames;
  frames = nullptr;
  return taken;
}

bool ActorRecord::ReadActor(ByteStream& stream, const char* where) {
  uint16_t magic = 0;
  int16_t version = 0;
  uint16_t fileType = 0;
  if (!stream.ReadU16(magic)) return Refuse(kDamagedFileMessage, where);
  if (magic != kGambolixMagic) return Refuse(kNotAnActor);
  if (!stream.ReadI16(version)) return Refuse(kDamagedFileMessage, where);
  if (version > kNewestVersion) return Refuse(kLaterActorVersion);
  if (!stream.ReadU16(fileType)) return Refuse(kDamagedFileMessage, where);
  if (fileType != kActorFileType) return Refuse(kNotAnActor);

  std::string text;
  if (!stream.ReadI32(frameCount) || !stream.ReadI32(rotateInWidth) ||
      !stream.ReadI32(frameExtra) || !stream.ReadI32(keyBlue) ||
      !stream.ReadI32(keyGreen) || !stream.ReadI32(keyRed) ||
      !stream.ReadI32(keyTolerance) || !ReadText(stream, text)) {
    return Refuse(kDamagedFileMessage, where);
  }
  name = text;
  // Every frame record takes at least its headers, so a count that the rest
  // of the stream cannot hold is damage, refused before any frame is made.
  if (frameCount < 0 || frameCount > stream.Remaining() / kFrameRecordBytes) {
    return Refuse(kDamagedFileMessage, where);
  }

  for (int32_t i = 0; i < frameCount; ++i) {
    if (!FrameNameFits(stream)) return Refuse(kDamagedFileMessage, where);
    Image temporary;
    Image* frame = temporary.LoadNamedBmp(stream, &frames);
    temporary.Release();
    if (!frame) return false;
    frame->keyBlue = keyBlue;
    frame->keyGreen = keyGreen;
    frame->keyRed = keyRed;
    frame->keyTolerance = keyTolerance;
    frame->rotateInWidth = rotateInWidth;
    frame->frameExtra = frameExtra;
  }
  return true;
}

bool ActorRecord::OpenActorFile(const char* fileName) {
  std::unique_ptr<FileStream> file = FileStream::Open(fileName ? fileName : "");
  if (!file) return Refuse(kCannotOpenActor, fileName);
  return ReadActor(*file, fileName);
}

Image* FindActor(const char* name, Image* catalogue) {
  if (!name) return nullptr;
  for (Image* frame = catalogue; frame; frame = frame->next) {
    if (frame->name && *frame->name == name) return frame;
  }
  return nullptr;
}

void NumberFrames(Image* start) {
  while (start && start->frameCount != 0) start = start->next;
  if (!start) return;
  int32_t count = 0;
  for (Image* frame = start; frame; frame = frame->next) ++count;
  int32_t index = 0;
  for (Image* frame = start; frame; frame = frame->next) {
    frame->first = start;
    frame->frameIndex = index++;
    frame->frameCount = count;
  }
}

void Viewer::LoadActorList(ByteStream& project, Image** catalogue) {
  int32_t count = 0;
  const int64_t leastEntry = bFilesEmbedded ? kActorHeaderBytes : 4;
  if (!project.ReadI32(count) || count < 0 || count > project.Remaining() / leastEntry) {
    ErrorBox(1, kDamagedFileMessage, szProjectPath);
    ExitWithCode(1);
    return;
  }

  for (int32_t entry = 0; entry < count; ++entry) {
    ActorRecord record;
    std::string catalogueName;
    bool listEnds = false;
    if (bFilesEmbedded) {
      if (!record.ReadActor(project, szProjectPath)) {
        ExitWithCode(1);
        // Nothing after a truncation can be read; one message is enough.
        listEnds = project.Remaining() == 0;
      }
      if (record.name && FindActor(record.name->c_str(), *catalogue)) {
        InfoBox(1, kEmbeddedDuplicate, record.name->c_str());
        if (listEnds) break;
        continue;
      }
      if (record.name) catalogueName = *record.name;
    } else {
      std::string fileName;
      if (!ReadText(project, fileName)) {
        ErrorBox(1, kDamagedFileMessage, szProjectPath);
        ExitWithCode(1);
        break;
      }
      if (FindActor(fileName.c_str(), *catalogue)) {
        const std::string message = "Actor " + fileName + " has already been loaded";
        InfoBox(1, message.c_str(), fileName.c_str());
        continue;
      }
      if (!record.OpenActorFile(fileName.c_str())) ExitWithCode(1);
      catalogueName = fileName;
    }

    if (record.frames) {
      Image* head = record.TakeFrames();
      if (*catalogue) {
        LastFrame(*catalogue)->next = head;
      } else {
        *catalogue = head;
      }
      NumberFrames(head);
      head->name = catalogueName;
    }
    if (listEnds) break;
  }
}

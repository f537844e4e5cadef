/*
 * Reads actors into the catalogue, the single frame list that holds the pictures of every loaded
 * actor. LoadActorList takes the entry count from the project, then for each entry fills a
 * temporary ActorRecord, either straight from the project stream or from a separate actor file.
 * ReadActor does the parsing in both cases. The record's frames are then spliced into the
 * catalogue, and NumberFrames must run on them before the next actor is added. A failed actor
 * requests an exit, yet the frames it did read still join the list.
 */
#include "engine/project/actor_catalogue.h"

#include <string>
#include <vector>

#include "engine/core/byte_stream.h"
#include "engine/core/services.h"
#include "engine/imaging/image.h"
#include "engine/project/project_content.h"
#include "engine/project/project_format.h"
#include "engine/project/project_loader.h"

namespace {

// Covers both a wrong magic word and a wrong file type, so a Gambolix file of another kind gets
// this message too.
constexpr const char* kNotAnActor = "File is not valid Gambolix Actor";
constexpr const char* kLaterActorVersion =
    "Version Conflict: This Actor file was created by a later version of Gambolix,\n"
    "and contains features unsupported by release";
constexpr const char* kCannotOpenActor = "Unable to open actor file: file may be corrupt or in use";
constexpr const char* kEmbeddedDuplicate = "Actor has already been loaded";

// Shows an error box for a refused actor; the result is the failure.
bool Refuse(Services& services, const char* message, const char* detail = nullptr) {
  services.ErrorBox(1, message, detail);
  return false;
}

}  // namespace

bool ActorRecord::ReadActor(ByteStream& stream, Services& services, const char* where) {
  FormatReader reader(stream);
  FileHeader header;
  const bool whole = ReadFileHeader(reader, header);
  // The words are judged in file order: a missing one is damage, unless the
  // one before it already refused the data.
  auto missing = [&](const char* field) { return !whole && reader.Error()->field == field; };
  if (missing("magic")) return Refuse(services, kDamagedFileMessage, where);
  if (header.magic != kGambolixMagic) return Refuse(services, kNotAnActor);
  if (missing("version")) return Refuse(services, kDamagedFileMessage, where);
  if (header.version > kNewestVersion) return Refuse(services, kLaterActorVersion);
  if (missing("file type")) return Refuse(services, kDamagedFileMessage, where);
  if (header.fileType != kActorFileType) return Refuse(services, kNotAnActor);

  // The record is filled only after all the fixed fields were read, so a failure here leaves its
  // name unset, and LoadActorList then skips the duplicate check.
  ActorFields fields;
  if (!ReadActorFields(reader, fields)) return Refuse(services, kDamagedFileMessage, where);
  frameCount = fields.frameCount;
  rotateInWidth = fields.rotateInWidth;
  frameExtra = fields.frameExtra;
  keyBlue = fields.keyBlue;
  keyGreen = fields.keyGreen;
  keyRed = fields.keyRed;
  keyTolerance = fields.keyTolerance;
  name = UpToFirstZero(fields.name);

  // A count of zero or less runs no pass and the read succeeds with no frames.
  for (int32_t i = 0; i < frameCount; ++i) {
    std::unique_ptr<Image> read = LoadNamedBmp(reader, services, budget);
    if (!read) {
      // A refused name is damage; a refused picture has shown its own box.
      if (reader.Error()) return Refuse(services, kDamagedFileMessage, where);
      return false;
    }
    // The record's list takes ownership; the raw pointer serves only to copy the actor's settings
    // onto the frame, because the record itself does not outlive the load.
    Image* frame = frames.Append(std::move(read));
    frame->keyBlue = keyBlue;
    frame->keyGreen = keyGreen;
    frame->keyRed = keyRed;
    frame->keyTolerance = keyTolerance;
    frame->rotateInWidth = rotateInWidth;
    frame->frameExtra = frameExtra;
  }
  return true;
}

bool ActorRecord::OpenActorFile(const char* fileName, Services& services) {
  // A null name becomes an empty one before it reaches Open, while the message below still gets
  // the original pointer.
  std::unique_ptr<FileStream> file = FileStream::Open(fileName ? fileName : "");
  if (!file) return Refuse(services, kCannotOpenActor, fileName);
  return ReadActor(*file, services, fileName);
}

Image* FindActor(const char* name, Image* catalogue) {
  if (!name) return nullptr;
  for (Image* frame = catalogue; frame; frame = frame->next) {
    if (frame->name && *frame->name == name) return frame;
  }
  return nullptr;
}

// A frameCount of 0 marks a frame as not yet numbered. The run goes to the end of the list, so two
// actors spliced before one call would be numbered as a single actor. With two numbered frames
// followed by three new ones, the new ones get indexes 0, 1 and 2, a count of 3 and the third list
// entry as their first.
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

void LoadActorList(ProjectLoad& load, ByteStream& project) {
  Services& services = load.services;
  ProjectContent& content = load.project;
  FrameList& catalogue = content.catalogue;
  const char* szProjectPath = content.szProjectPath;
  // This reader and ReadActor both draw on the project stream, so embedded actors are read from
  // where the count ended, one after another.
  FormatReader reader(project);
  int32_t count = 0;
  if (!ReadActorCount(reader, content.bFilesEmbedded, count)) {
    services.ErrorBox(1, kDamagedFileMessage, szProjectPath);
    services.ExitWithCode(ExitCode::StartFailed, ExitNote::Shown);
    return;
  }

  for (int32_t entry = 0; entry < count; ++entry) {
    ActorRecord record;
    // All records point at the one budget of the load, so the actors share its limit instead of
    // each having their own.
    record.budget = &load.budget;
    std::string catalogueName;
    bool listEnds = false;
    if (content.bFilesEmbedded) {
      if (!record.ReadActor(project, services, szProjectPath)) {
        services.ExitWithCode(ExitCode::StartFailed, ExitNote::Shown);
        // Nothing after a truncation can be read; one message is enough.
        listEnds = project.Remaining() == 0;
      }
      // An embedded actor's name is known only after its data was read. By then the stream has
      // moved past it, and skipping a duplicate just drops the record with its frames.
      if (record.name && FindActor(record.name->c_str(), catalogue.Head())) {
        services.InfoBox(1, kEmbeddedDuplicate, record.name->c_str());
        if (listEnds) break;
        continue;
      }
      if (record.name) catalogueName = *record.name;
    } else {
      std::string fileName;
      if (!ReadActorFileName(reader, fileName)) {
        services.ErrorBox(1, kDamagedFileMessage, szProjectPath);
        services.ExitWithCode(ExitCode::StartFailed, ExitNote::Shown);
        // Without this name the place of the next one is unknown, so the list ends here; a
        // duplicate or an unreadable actor file only affects its own entry.
        break;
      }
      fileName = UpToFirstZero(fileName);
      if (FindActor(fileName.c_str(), catalogue.Head())) {
        const std::string message = "Actor " + fileName + " has already been loaded";
        services.InfoBox(1, message.c_str(), fileName.c_str());
        continue;
      }
      // Beside the project first, then the current directory.
      const std::string path = NamedFilePath(szProjectPath, fileName);
      if (!record.OpenActorFile(path.c_str(), services))
        services.ExitWithCode(ExitCode::StartFailed, ExitNote::Shown);
      // The name listed in the project is kept, not the one stored inside the actor file, so that
      // the duplicate check above compares like with like.
      catalogueName = fileName;
    }

    // Runs after a failed read as well: if an actor declares five frames and the third is refused,
    // the two already read are added and numbered with a count of 2.
    if (Image* head = catalogue.Splice(record.frames)) {
      NumberFrames(head);
      head->name = catalogueName;
    }
    if (listEnds) break;
  }
}

#pragma once
// Actor data (inside a project file or in an actor file) and the actor
// catalogue: one frame list holding every frame of every loaded actor.
// LoadActorList (project_loader.h) is defined in actor_catalogue.cpp.
#include <cstdint>
#include <optional>
#include <string>

#include "engine/imaging/image.h"

class ByteStream;
class Services;

// The loader's temporary for one actor; not kept. It owns its frames until
// they are moved into the catalogue.
struct ActorRecord {
  // Reads the actor data at the stream's position (header checks, the fixed
  // fields, the name and every frame). True on success; on failure the frames
  // read so far stay in the record. `where` names the file in the message for
  // damaged data.
  [[nodiscard]] bool ReadActor(ByteStream& stream, Services& services, const char* where = nullptr);
  // Opens, reads and closes an actor file. True on success.
  [[nodiscard]] bool OpenActorFile(const char* fileName, Services& services);

  // When set, every frame read takes its bytes from it first.
  PictureBudget* budget = nullptr;

  std::optional<std::string> name;
  int32_t frameCount = 0;
  FrameList frames;
  int32_t rotateInWidth = 0;
  int32_t frameExtra = 0;
  int32_t keyBlue = 0;
  int32_t keyGreen = 0;
  int32_t keyRed = 0;
  int32_t keyTolerance = 0;
};

// The first frame of the catalogue whose name equals `name` exactly (case
// counts), or null. Every frame is compared; frames without a name are
// skipped, and so is a null `name`.
Image* FindActor(const char* name, Image* catalogue);

// Numbers the frames from the first not yet numbered one at or after `start`
// to the end of the list: `first` = that frame, `frameIndex` 0..n-1,
// `frameCount` = n.
void NumberFrames(Image* start);

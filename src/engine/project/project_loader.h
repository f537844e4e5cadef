#pragma once
// The project file: the flags, the sound slots, the backdrop and preview
// pictures, the 22 show parameters and the actor list.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/imaging/image.h"
#include "engine/project/project_format.h"

class ByteStream;
class FileSystem;
class Host;
class Services;
struct ProcessState;
struct ProjectContent;
struct ShowParameters;

// Name given to both embedded pictures of a project.
inline constexpr const char* kEmbeddedPictureName = "EmbeddedBackdropResource";

// The one message for data that runs past the end of its file or past a
// buffer it is meant for; the detail names the file.
inline constexpr const char* kDamagedFileMessage = "File is damaged or truncated";

// What the whole load of one show may spend on pictures and sounds: no real
// movie comes near it, and a small damaged file cannot ask for more.
inline constexpr int64_t kLoadMemoryBudget = int64_t(1) << 30;

// What loading a project reads and fills, each by reference: the loader
// touches nothing else of the engine.
struct ProjectLoad {
  Services& services;
  // Where a package is unpacked; null: packages cannot be played.
  FileSystem* files;
  // Asked for the free space before a package is unpacked (and shows the box
  // when there is too little): packages need it beside `files`.
  Host* host;
  // The preview flag (read) and the rotated copies' flag (set).
  ProcessState& process;
  ShowParameters& show;
  // Its szProjectPath names the file to read.
  ProjectContent& project;
  // 8 remaps the frames onto the Omnipalette.
  int32_t nDisplayBits = 0;
  // Whether the user touched the keyboard or mouse since loading began (the
  // exit with code 0 then has been requested); checked once per frame.
  std::function<bool()> inputSinceSnapshot;
  // Every picture, rotated copy and sound buffer of the load takes its bytes
  // from here before it is made; a load past it is refused with a message.
  PictureBudget budget{kLoadMemoryBudget};
};

// Where a file that the project at `projectPath` names is read from: a
// relative name beside the project when it is there, else as given (relative
// to the current directory); an absolute name as given.
std::string NamedFilePath(const char* projectPath, const std::string& name);

// Reads the project at load.project.szProjectPath, unpacking a package
// first. True when the show can be set up.
[[nodiscard]] bool LoadProject(ProjectLoad& load);

// Reads a project from `stream`, positioned at its first byte (the magic
// number): steps from the header checks to the prepared frames. Messages name
// load.project.szProjectPath. LoadProject opens the file and calls this; the
// fuzzers call it on memory.
[[nodiscard]] bool ReadProjectStream(ProjectLoad& load, ByteStream& stream);

// Reads the actor list at the stream's position into the catalogue (actor
// files are opened for a project that names them).
void LoadActorList(ProjectLoad& load, ByteStream& stream);

// Reads a format string (32-bit length, bytes) into a 256-byte field and ends
// it with a zero. False, with `field` left empty, when the length exceeds 255
// or runs past the end of the stream.
[[nodiscard]] bool ReadFieldString(ByteStream& stream, char (&field)[256]);

// Colour keying of a 24-bit picture in place. Mode 0: every pixel within the
// picture's key tolerance of its key colour becomes white (transparent).
// Mode 1: every pixel whose three bytes are 254 or 255 becomes (253, 253, 253),
// so that nothing is taken for the transparent colour. Other pictures and
// modes are left alone.
void ApplyColourKey(Image& image, int mode);

#pragma once
// The project file: the flags, the sound slots, the backdrop and preview
// pictures, the 22 show parameters and the actor list. Viewer::LoadProject
// (declared in shell/viewer.h) is defined in project_loader.cpp.
#include <cstdint>

class ByteStream;
class Image;
class Viewer;

inline constexpr uint16_t kGambolixMagic = 0x1234;
inline constexpr int16_t kNewestVersion = 1;
inline constexpr uint16_t kProjectFileType = 1;
inline constexpr uint16_t kActorFileType = 2;

// Name given to both embedded pictures of a project.
inline constexpr const char* kEmbeddedPictureName = "EmbeddedBackdropResource";

// The one message for data that runs past the end of its file or past a
// buffer it is meant for; the detail names the file.
inline constexpr const char* kDamagedFileMessage = "File is damaged or truncated";

// Reads a project from `project`, positioned at its first byte (the magic
// number), into `viewer`: steps from the header checks to the prepared frames.
// Messages name viewer.szProjectPath. True when the show can be set up.
// LoadProject opens the file and calls this; the fuzzers call it on memory.
bool ReadProjectStream(Viewer& viewer, ByteStream& project);

// Reads a format string (32-bit length, bytes) into a 256-byte field and ends
// it with a zero. False, with `field` left empty, when the length exceeds 255
// or runs past the end of the stream.
bool ReadFieldString(ByteStream& stream, char (&field)[256]);

// Colour keying of a 24-bit picture in place. Mode 0: every pixel within the
// picture's key tolerance of its key colour becomes white (transparent).
// Mode 1: every pixel whose three bytes are 254 or 255 becomes (253, 253, 253),
// so that nothing is taken for the transparent colour. Other pictures and
// modes are left alone.
void ApplyColourKey(Image& image, int mode);

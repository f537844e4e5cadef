#include "engine/project/project_loader.h"

#include <cstring>
#include <memory>
#include <string>

#include "engine/imaging/image.h"
#include "engine/project/actor_catalogue.h"
#include "engine/project/package.h"
#include "engine/shell/byte_stream.h"
#include "engine/shell/process_state.h"
#include "engine/shell/services.h"
#include "engine/shell/viewer.h"

namespace {

constexpr const char* kNotGambolix = "File is not valid Gambolix file";
constexpr const char* kLaterEdition =
    "This project was created by a later edition of Gambolix,\n"
    "and contains features unsupported by this release";
constexpr const char* kNotProject = "File is not valid Gambolix Project file";
constexpr int32_t kStoredBackdropWidth = 1024;
constexpr int32_t kStoredBackdropHeight = 768;
constexpr int kShowParameters = 22;

// Shows an error box naming the project; the result is the failure.
bool Refuse(const Viewer& viewer, const char* message) {
  ErrorBox(1, message, viewer.szProjectPath);
  return false;
}

// Reads one embedded picture into the sequence at `head`; null when the
// picture reader refused it (it has shown why).
Image* ReadPicture(ByteStream& project, Image** head) {
  Image temporary;
  Image* picture = temporary.LoadBmp(project, head, kEmbeddedPictureName);
  temporary.Release();
  return picture;
}

// The whole content of the file `name` as a sound slot; the slot stays empty
// when it is missing, a directory, unreadable or too big to hold its size.
void ReadNamedSound(const char* name, std::unique_ptr<uint8_t[]>& data, int32_t& size) {
  std::unique_ptr<FileStream> file = FileStream::Open(name);
  if (!file || file->Size() > INT32_MAX) return;
  const int32_t length = int32_t(file->Size());
  auto bytes = std::make_unique<uint8_t[]>(size_t(length));
  if (file->Read(bytes.get(), size_t(length)) != size_t(length)) return;
  data = std::move(bytes);
  size = length;
}

// One sound slot: an empty word, then (embedded) a byte count and the bytes,
// or (not embedded) the content of the named file. False on damaged data.
bool ReadSoundSlot(Viewer& viewer, ByteStream& project, int slot, const char* fileName) {
  int32_t empty = 0;
  if (!project.ReadI32(empty)) return false;
  if (empty != 0) return true;
  if (!viewer.bFilesEmbedded) {
    ReadNamedSound(fileName, viewer.apSoundData[slot], viewer.anSoundSize[slot]);
    return true;
  }
  int32_t count = 0;
  if (!project.ReadI32(count) || count < 0 || count > project.Remaining()) return false;
  auto bytes = std::make_unique<uint8_t[]>(size_t(count));
  if (project.Read(bytes.get(), size_t(count)) != size_t(count)) return false;
  viewer.apSoundData[slot] = std::move(bytes);
  viewer.anSoundSize[slot] = count;
  return true;
}

// Fields 4 to 15: the flags, the four file names and the sound slots.
bool ReadFlagsAndSounds(Viewer& viewer, ByteStream& project) {
  int32_t soundsPresent = 0;
  if (!project.ReadI32(viewer.bFilesEmbedded) || !project.ReadI32(viewer.bXorMode) ||
      !ReadFieldString(project, viewer.szBackgroundTrack) ||
      !ReadFieldString(project, viewer.szEffect1) || !ReadFieldString(project, viewer.szEffect2) ||
      !ReadFieldString(project, viewer.szEffect3) ||
      !project.ReadI32(viewer.bLoopBackgroundTrack) || !project.ReadI32(soundsPresent)) {
    return false;
  }
  if (!soundsPresent) return true;
  const char* names[4] = {viewer.szBackgroundTrack, viewer.szEffect1, viewer.szEffect2,
                          viewer.szEffect3};
  for (int slot = 0; slot < 4; ++slot) {
    if (!ReadSoundSlot(viewer, project, slot, names[slot])) return false;
  }
  return true;
}

// Fields 16 to 20. The stored backdrop is always 1024 x 768 at 24 bits.
bool ReadBackdrop(Viewer& viewer, ByteStream& project) {
  int32_t present = 0;
  if (!ReadFieldString(project, viewer.szBackdropPicture) || !project.ReadI32(present)) {
    return false;
  }
  if (!present) return true;
  int32_t word1 = 0;
  if (!project.ReadI32(word1)) return false;
  if (word1 != 0 || !viewer.bFilesEmbedded) return true;
  int32_t word2 = 0;
  if (!project.ReadI32(word2)) return false;
  if (word2 != 0) return true;
  if (Image* picture = ReadPicture(project, &viewer.pBackdropPicture)) {
    picture->Scale(kStoredBackdropWidth, kStoredBackdropHeight);
    picture->ConvertTo24Bit();
  }
  return true;
}

// Fields 21 to 24; the preview picture is kept as it was read.
bool ReadPreview(Viewer& viewer, ByteStream& project) {
  char previewName[kPathBytes];
  int32_t word1 = 0;
  if (!ReadFieldString(project, previewName) || !project.ReadI32(word1)) return false;
  DebugLog(previewName);
  if (word1 != 0 || !viewer.bFilesEmbedded) return true;
  int32_t word2 = 0;
  if (!project.ReadI32(word2)) return false;
  if (word2 == 0) ReadPicture(project, &viewer.pPreviewPicture);
  return true;
}

// Fields 25 to 46, taken only when all 22 are there.
bool ReadShowParameters(Viewer& viewer, ByteStream& project) {
  int32_t value[kShowParameters];
  for (int32_t& v : value) {
    if (!project.ReadI32(v)) return false;
  }
  int i = 0;
  viewer.nActorCount = value[i++];
  viewer.nSizePercent = value[i++];
  viewer.nDirection = value[i++];
  viewer.nActorBias = value[i++];
  viewer.nLifetime = value[i++];
  viewer.nResetInterval = value[i++];
  viewer.nStartDelay = value[i++];
  viewer.nSizeVariation = value[i++];
  viewer.nDirectionVariation = value[i++];
  viewer.nSpeed = value[i++];
  viewer.nSpeedVariation = value[i++];
  viewer.nTurnRate = value[i++];
  viewer.nSpinRate = value[i++];
  viewer.nPauseChance = value[i++];
  viewer.nReverseChance = value[i++];
  viewer.nShowType = value[i++];
  viewer.nBackdropMode = value[i++];
  viewer.bRandomActorChoice = value[i++];
  viewer.crBackdropColour = value[i++];
  viewer.bDoubleSpeed = value[i++];
  bRotateActors = value[i++];
  viewer.bFaceTravel = value[i++];
  return true;
}

// Readies every catalogue frame for display: 24 bits, keyed to white, 8 bits
// on a palettised display, rotated copies on request. False when the user
// touched the mouse or keyboard meanwhile (the exit with code 0 is requested).
bool PrepareFrames(Viewer& viewer) {
  for (Image* frame = viewer.pActorCatalogue; frame; frame = frame->next) {
    if (viewer.InputSinceSnapshot()) return false;
    frame->ConvertTo24Bit();
    ApplyColourKey(*frame, 0);
    frame->rotateInWidth = 1;
    if (viewer.nDisplayBits == 8) frame->RemapToOmnipaletteKeyed();
    if (bRotateActors) frame->MakeRotations();
  }
  return true;
}

}  // namespace

bool ReadFieldString(ByteStream& stream, char (&field)[256]) {
  field[0] = 0;
  uint32_t length = 0;
  if (!stream.ReadU32(length) || length > 255 || int64_t(length) > stream.Remaining()) {
    return false;
  }
  if (stream.Read(field, length) != length) {
    field[0] = 0;
    return false;
  }
  field[length] = 0;
  return true;
}

bool ReadProjectStream(Viewer& viewer, ByteStream& project) {
  uint16_t magic = 0;
  int16_t version = 0;
  uint16_t fileType = 0;
  if (!project.ReadU16(magic) || magic != kGambolixMagic) return Refuse(viewer, kNotGambolix);
  if (!project.ReadI16(version)) return Refuse(viewer, kDamagedFileMessage);
  if (version > kNewestVersion) return Refuse(viewer, kLaterEdition);
  if (!project.ReadU16(fileType)) return Refuse(viewer, kDamagedFileMessage);
  if (fileType != kProjectFileType) return Refuse(viewer, kNotProject);

  if (!ReadFlagsAndSounds(viewer, project) || !ReadBackdrop(viewer, project) ||
      !ReadPreview(viewer, project)) {
    return Refuse(viewer, kDamagedFileMessage);
  }
  if (bPreviewMode) return true;

  Image::FreeSequence(&viewer.pPreviewPicture);
  if (!ReadShowParameters(viewer, project)) return Refuse(viewer, kDamagedFileMessage);
  viewer.LoadActorList(project, &viewer.pActorCatalogue);

  viewer.rcLoadScreen = Rect{0, 0, viewer.nScreenWidth, viewer.nScreenHeight};
  viewer.rcPlayArea = viewer.rcLoadScreen;
  return PrepareFrames(viewer);
}

bool Viewer::LoadProject() {
  bFromPackage = 0;
  if (std::unique_ptr<FileStream> file = FileStream::Open(szProjectPath)) {
    char signature[2] = {};
    if (file->Read(signature, 2) == 2 && signature[0] == 'P' && signature[1] == 'K') {
      if (!UnpackProjectPackage(*this, std::move(file))) return false;
    }
  }

  std::unique_ptr<FileStream> project = FileStream::Open(szProjectPath);
  if (!project) {
    DebugLog("File is invalid");
    DebugLog(szProjectPath);
    return false;
  }
  return ReadProjectStream(*this, *project);
}

#pragma once
// What a project brings to the show besides its parameters: the path it was
// read from, its flags and file names, the sound buffers, the two pictures
// and the actor catalogue (every frame of every actor, one list).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/imaging/image.h"

inline constexpr int kPathBytes = 256;

// The four sound buffers, one per slot of the file.
enum SoundBuffer : int {
  kBackgroundTrack = 0,
  kEffect1 = 1,
  kEffect2 = 2,
  kEffect3 = 3,
  kSoundSlots = 4,
};

// What unpacking a package made: its private folder and every file and
// folder made inside it, in the order made. Nothing else is ever removed.
struct UnpackedPackage {
  std::string folder;
  std::vector<std::string> written;
  [[nodiscard]] bool Empty() const { return folder.empty() && written.empty(); }
};

struct ProjectContent {
  char szProjectPath[kPathBytes] = {};
  // The project was unpacked from a package and is deleted after loading.
  bool bFromPackage = false;

  bool bFilesEmbedded = false;
  bool bXorMode = false;
  bool bLoopBackgroundTrack = false;
  char szBackgroundTrack[kPathBytes] = {};
  char szEffect1[kPathBytes] = {};
  char szEffect2[kPathBytes] = {};
  char szEffect3[kPathBytes] = {};
  char szBackdropPicture[kPathBytes] = {};

  // Each a whole sound file, by SoundBuffer.
  std::unique_ptr<uint8_t[]> apSoundData[kSoundSlots];
  int32_t anSoundSize[kSoundSlots] = {};

  std::unique_ptr<Image> pBackdropPicture;
  // The backdrop picture's size as it was read, before it was made the
  // stored size: the proportions a uniform fit keeps.
  int32_t nBackdropReadWidth = 0;
  int32_t nBackdropReadHeight = 0;
  std::unique_ptr<Image> pPreviewPicture;
  FrameList catalogue;
  // The package's members, while they are on disk (package.h removes them).
  UnpackedPackage unpacked;

  // The first frame of the catalogue, or null.
  Image* ActorCatalogue() const { return catalogue.Head(); }
  // Frees the sound buffers.
  void FreeSounds() {
    for (int k = 0; k < kSoundSlots; ++k) {
      apSoundData[k].reset();
      anSoundSize[k] = 0;
    }
  }
  // Frees everything and forgets the path, flags and names.
  void Reset();
};

inline void ProjectContent::Reset() {
  szProjectPath[0] = '\0';
  bFromPackage = bFilesEmbedded = bXorMode = bLoopBackgroundTrack = false;
  for (char* name : {szBackgroundTrack, szEffect1, szEffect2, szEffect3, szBackdropPicture})
    name[0] = '\0';
  FreeSounds();
  pBackdropPicture.reset();
  nBackdropReadWidth = nBackdropReadHeight = 0;
  pPreviewPicture.reset();
  catalogue.Clear();
}

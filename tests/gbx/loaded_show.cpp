/*
 * Loads a project through the engine's own Viewer and copies the result into plain structures that
 * tests can compare. LoadShow sets up the files, screen and mode before it calls LoadProject, then
 * copies the fields; Describe reduces a picture to its measurements, and CopyCatalogue flattens
 * the linked list of frames. The Viewer ends with the function, so the result holds values and
 * positions in place of pointers into it.
 */
#include "gbx/loaded_show.h"

#include <cstring>

#include "engine/core/services.h"
#include "engine/imaging/image.h"
#include "engine/platform/platform.h"
#include "engine/shell/viewer.h"
#include "platform/posix/posix_files.h"

namespace gbxtest {

namespace {

LoadedPicture Describe(const Image& picture) {
  return {picture.Width(), picture.Height(), picture.BitCount()};
}

std::vector<LoadedFrame> CopyCatalogue(const ProjectContent& project) {
  // The nodes are collected first so that a `first` pointer can be turned into a position whether
  // it points backwards or forwards: one that points at the head node becomes 0.
  std::vector<const Image*> order;
  for (const Image* f = project.ActorCatalogue(); f; f = f->next) order.push_back(f);
  std::vector<LoadedFrame> frames;
  for (const Image* f : order) {
    LoadedFrame out;
    out.name = f->name;
    for (size_t i = 0; i < order.size(); ++i) {
      if (order[i] == f->first) out.first = int(i);
    }
    out.frameIndex = f->frameIndex;
    out.frameCount = f->frameCount;
    out.keyRed = f->keyRed;
    out.keyGreen = f->keyGreen;
    out.keyBlue = f->keyBlue;
    out.keyTolerance = f->keyTolerance;
    out.frameExtra = f->frameExtra;
    out.rotateInWidth = f->rotateInWidth;
    out.rotated = f->rotations[0] != nullptr;
    out.width = f->Width();
    out.height = f->Height();
    out.bitCount = f->BitCount();
    if (out.bitCount == 24) {
      Image* pixels = const_cast<Image*>(f);
      for (int32_t y = 0; y < out.height; ++y) {
        for (int32_t x = 0; x < out.width; ++x) {
          const uint8_t* p = pixels->PixelAt(x, y);
          out.bgr.insert(out.bgr.end(), p, p + 3);
        }
      }
    }
    frames.push_back(std::move(out));
  }
  return frames;
}

}  // namespace

LoadedShow LoadShow(Host& host, Services& services, const std::string& path, bool previewMode) {
  PosixFiles files;
  Platform platform{.host = host, .files = &files};
  Viewer viewer(platform, services);
  std::strncpy(viewer.project.szProjectPath, path.c_str(), sizeof viewer.project.szProjectPath - 1);
  viewer.screen.nScreenWidth = 640;
  viewer.screen.nScreenHeight = 480;
  viewer.screen.nDisplayBits = 32;
  viewer.process.bPreviewMode = previewMode ? 1 : 0;
  viewer.SnapshotInput();

  LoadedShow out;
  // A failed load does not end the function; the fields are copied all the same, so a caller can
  // see what the Viewer was left with.
  out.loaded = viewer.LoadProject();
  const ProjectContent& project = viewer.project;
  out.bFromPackage = project.bFromPackage;
  out.bFilesEmbedded = project.bFilesEmbedded;
  out.bXorMode = project.bXorMode;
  out.bLoopBackgroundTrack = project.bLoopBackgroundTrack;
  const char* names[kSoundSlots] = {project.szBackgroundTrack, project.szEffect1, project.szEffect2,
                                    project.szEffect3};
  for (int slot = 0; slot < kSoundSlots; ++slot) {
    out.soundNames[slot] = names[slot];
    out.soundSize[slot] = project.anSoundSize[slot];
    if (const uint8_t* data = project.apSoundData[slot].get()) {
      // A buffer without a positive size gives an empty vector, which stays distinct from no
      // buffer at all; soundSize keeps the unclamped number.
      const int32_t size = project.anSoundSize[slot] > 0 ? project.anSoundSize[slot] : 0;
      out.soundData[slot].emplace(data, data + size);
    }
  }
  out.backdropName = project.szBackdropPicture;
  if (project.pBackdropPicture) out.backdrop = Describe(*project.pBackdropPicture);
  if (project.pPreviewPicture) out.preview = Describe(*project.pPreviewPicture);

  // The loader's own test checks the file order field by field.
  const ShowParameterWords show = ToFileOrder(viewer.show, viewer.process.bRotateActors);
  // The header cannot name the engine's type, so its count of 22 is checked here: a parameter
  // added on one side only stops the build before memcpy could copy the wrong length.
  static_assert(sizeof out.show == sizeof show);
  std::memcpy(out.show, show.data(), sizeof out.show);
  out.playAreaRight = viewer.screen.rcPlayArea.right;
  out.playAreaBottom = viewer.screen.rcPlayArea.bottom;
  out.catalogue = CopyCatalogue(project);
  return out;
}

}  // namespace gbxtest

#include "engine/shell/viewer.h"

#include "engine/imaging/image.h"
#include "engine/shell/services.h"

Viewer::Viewer(Platform& platform_)
    : platform(platform_), display(platform_), music(platform_) {}

Viewer::~Viewer() { Shutdown(); }

bool Viewer::Deinitialise() {
  DebugLog("In Deinitialise");
  if (pBackdropPicture) {
    delete pBackdropPicture;
    pBackdropPicture = nullptr;
  }
  Image::FreeSequence(&pActorCatalogue);
  return true;
}

void Viewer::Shutdown() {
  Deinitialise();
  delete pPreviewPicture;
  pPreviewPicture = nullptr;
  delete pDesktopImage;
  pDesktopImage = nullptr;
  updateRects.FreeFlush();
}

#include "engine/shell/viewer.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/actors/actor_instance.h"
#include "engine/imaging/image.h"
#include "engine/imaging/omnipalette.h"
#include "engine/platform/saver_window.h"
#include "engine/project/project_loader.h"
#include "engine/shell/process_state.h"
#include "engine/shell/services.h"
#include "engine/shell/settings.h"

Viewer::Viewer(Platform& platform_)
    : platform(platform_), display(platform_), music(platform_) {}

Viewer::~Viewer() { Shutdown(); }

namespace {

// Frees every owned picture of the load and the sound buffers.
void ResetLoadState(Viewer& v) {
  Image::FreeSequence(&v.pActorCatalogue);
  v.pNextCatalogueEntry = nullptr;
  delete v.pBackdropPicture;
  v.pBackdropPicture = nullptr;
  delete v.pPreviewPicture;
  v.pPreviewPicture = nullptr;
  delete v.pDesktopImage;
  v.pDesktopImage = nullptr;
  for (int k = 0; k < 4; ++k) {
    v.apSoundData[k].reset();
    v.anSoundSize[k] = 0;
  }
}

// The desktop copy: a 24-bit picture of the screen as the user left it,
// keyed (or remapped at 8 bits) so that none of it reads as transparent.
// Null when no copy can be had.
Image* CopyDesktop(Viewer& v) {
  auto image = std::make_unique<Image>();
  const int32_t width = v.nScreenWidth, height = v.nScreenHeight;
  if (width > 0 && height > 0) image->Create(24, width, height);
  if (width == 0) {
    ErrorBox(1, "False rect passed: exiting");
    ExitWithCode(145);
  }
  if (height == 0) {
    ErrorBox(1, "False rect passed: exiting");
    ExitWithCode(146);
  }
  if (width <= 0 || height <= 0 || image->Empty() || !image->pixels) return nullptr;

  // The host hands rows top-down; the picture keeps them bottom row first.
  const int32_t rowBytes = image->RowBytes();
  std::vector<uint8_t> topDown(size_t(rowBytes) * size_t(height));
  if (!v.platform.host.CopyDesktop(width, height, topDown.data(), rowBytes)) return nullptr;
  for (int32_t y = 0; y < height; ++y) {
    std::memcpy(image->PixelAt(0, y), topDown.data() + size_t(y) * rowBytes, size_t(rowBytes));
  }

  image->Scale(v.nScreenWidth, v.nScreenHeight);
  if (v.nDisplayBits == 8) {
    image->RemapToOmnipaletteKeyed();
    if (image->colours) std::memcpy(image->colours, OmnipaletteTable(), kOmnipaletteBytes);
  } else {
    ApplyColourKey(*image, 1);
  }
  return image.release();
}

}  // namespace

bool Viewer::Load(const char* projectPath) {
  ResetLoadState(*this);
  bFirstUpdate = 1;
  if (!projectPath || std::strlen(projectPath) >= sizeof szProjectPath) {
    ErrorBox(1, "Errors occurred while loading the screensaver file: program will terminate");
    return false;
  }
  std::snprintf(szProjectPath, sizeof szProjectPath, "%s", projectPath);

  const ScreenInfo screen = platform.host.Screen();
  nScreenWidth = screen.width;
  nScreenHeight = screen.height;
  nDisplayBits = screen.palettised ? 8 : screen.bitsPerPixel;

  bSoundEnabled = ReadSoundSetting(platform.host) ? 1 : 0;

  nSurfaceBits = nDisplayBits <= 8 ? 8 : 24;
  rcScreen = Rect{0, 0, nScreenWidth, nScreenHeight};

  SnapshotInput();

  if (!LoadProject()) {
    // A load abandoned because of the user's input asks for exit code 0 and
    // shows nothing more.
    const bool abandoned = ExitPending() && ExitCode() == 0;
    if (!abandoned) {
      ErrorBox(1, "Errors occurred while loading the screensaver file: program will terminate");
    }
    return false;
  }
  if (bFromPackage) std::remove(szProjectPath);

  if (bPreviewMode) return true;
  if (InputSinceSnapshot()) return false;

  pDesktopImage = CopyDesktop(*this);
  return true;
}

void Viewer::SnapshotInput() {
  Host& host = platform.host;
  for (int scan = 0; scan < 256; ++scan) anSnapshotKeys[scan] = host.KeyState(scan);
  snapshotCursor = host.Cursor();
}

bool Viewer::InputSinceSnapshot() {
  Host& host = platform.host;
  bool touched = false;
  for (int scan = 0; scan < 255 && !touched; ++scan) {
    const int16_t state = host.KeyState(scan);
    touched = state != 0 && state != anSnapshotKeys[scan];
  }
  if (!touched) touched = !(host.Cursor() == snapshotCursor);
  if (touched) ExitWithCode(0);
  return touched;
}

bool Viewer::Initialise(SaverWindow* window) {
  hWnd = window;
  if (bPreviewMode) {
    const Rect area = window ? window->WindowRect() : Rect{};
    const int32_t w = area.Width(), h = area.Height();
    if (pPreviewPicture) {
      pPreviewPicture->ConvertTo24Bit();
      pPreviewPicture->Scale(w, h);
      if (nSurfaceBits < 16) pPreviewPicture->RemapToOmnipaletteKeyed();
      if (window) window->DrawPicture(*pPreviewPicture, 0, 0);
    } else if (window) {
      window->DrawSaverBitmap(Rect{0, 0, w, h});
    }
    return true;
  }
  // Full screen: see InitialiseShow.
  return true;
}

void Viewer::CreateActors() {}

void Viewer::Tick() {
  if (bMouseMoved) {
    DebugLog("Pausing ...");
    return;
  }
  RunFrame();
}

bool Viewer::Deinitialise() {
  DebugLog("In Deinitialise");
  if (pBackdropPicture) {
    pBackdropPicture->Release();
    delete pBackdropPicture;
    pBackdropPicture = nullptr;
  }
  for (int i = 0; i < kMaxActors; ++i) {
    delete apActors[i];
    apActors[i] = nullptr;
  }
  nActors = 0;
  Image::FreeSequence(&pActorCatalogue);
  pNextCatalogueEntry = nullptr;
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

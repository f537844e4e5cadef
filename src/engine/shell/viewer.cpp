#include "engine/shell/viewer.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/actors/actor_instance.h"
#include "engine/actors/motions.h"
#include "engine/imaging/image.h"
#include "engine/imaging/starfield.h"
#include "engine/imaging/omnipalette.h"
#include "engine/platform/saver_window.h"
#include "engine/project/project_loader.h"
#include "engine/shell/exit_codes.h"
#include "engine/shell/process_state.h"
#include "engine/shell/random.h"
#include "engine/shell/saver_proc.h"
#include "engine/shell/services.h"
#include "engine/shell/settings.h"
#include "engine/sound/sound_effects.h"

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
    ExitWithCode(kExitZeroWidth);
  }
  if (height == 0) {
    ErrorBox(1, "False rect passed: exiting");
    ExitWithCode(kExitZeroHeight);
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
    if (image->colours && image->info &&
        image->info->colourTable.size() >= size_t(kOmnipaletteBytes)) {
      std::memcpy(image->colours, OmnipaletteTable(), kOmnipaletteBytes);
    }
  } else {
    ApplyColourKey(*image, 1);
  }
  return image.release();
}

}  // namespace

bool Viewer::Load(const char* projectPath) {
  ResetLoadState(*this);
  delete pBackdropEffect;
  pBackdropEffect = nullptr;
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
    const bool abandoned = ExitPending() && ExitCode() == kExitNormal;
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
  if (touched) ExitWithCode(kExitNormal);
  return touched;
}

bool Viewer::Initialise(SaverWindow* window) {
  hWnd = window;
  if (bPreviewMode) {
    const Rect area = window ? window->WindowRect() : Rect{};
    const int32_t w = area.Width(), h = area.Height();
    if (w <= 0 || h <= 0) return true;  // nothing to paint into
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

  char line[96];
  std::snprintf(line, sizeof line, "Screen %d x %d, %d bits", int(nScreenWidth),
                int(nScreenHeight), int(nDisplayBits));
  DebugLog(line);
  if (!display.DXInit(window, nScreenWidth, nScreenHeight, nDisplayBits)) {
    ExitWithCode(kExitStartFailed);
  }

  // World to screen. The world's right and bottom edges stretch by the ratio
  // of the display size to the screen size (1 in the normal case).
  const int32_t modeWidth = display.Width(), modeHeight = display.Height();
  CoordMapping load;
  load.Set(rcWorld, rcPlayArea);
  const Rect loadCorner = load.MapRect(rcLoadScreen);
  Rect from;
  from.left = loadCorner.left;
  from.top = loadCorner.top;
  from.right = rcScreen.Width() > 0
                   ? int32_t(8000.0 / double(rcScreen.Width()) * double(modeWidth))
                   : rcWorld.right;
  from.bottom = rcScreen.Height() > 0
                    ? int32_t(6000.0 / double(rcScreen.Height()) * double(modeHeight))
                    : rcWorld.bottom;
  mapping.Set(from, rcScreen);

  updateRects.AddUpdateRect(rcScreen.left, rcScreen.top, rcScreen.right, rcScreen.bottom);

  if (pBackdropPicture && nBackdropMode != 3) pBackdropPicture->Release();
  if (!pBackdropPicture && nBackdropMode == 3) nBackdropMode = 2;

  const uint32_t colour = uint32_t(crBackdropColour);
  if (!bXorMode) {
    switch (nBackdropMode) {
      case 0:
        display.SetBackdrop(nullptr, 0);
        pBackdropEffect = new StarfieldEffect();
        pBackdropEffect->Init(modeWidth, modeHeight, 100);
        break;
      case 1:
        if (!pDesktopImage) ExitWithCode(kExitNoDesktop);
        display.SetBackdrop(pDesktopImage, 0);
        break;
      case 2:
        display.SetBackdrop(nullptr, colour);
        break;
      case 3:
        display.SetBackdrop(pBackdropPicture, 0);
        break;
      default:
        break;
    }
  } else if (nBackdropMode >= 0 && nBackdropMode <= 2) {
    if (nBackdropMode == 0) nBackdropMode = 2;
    display.SetBackdrop(pDesktopImage, 0);
    display.AddXorBuffer(nullptr, colour);
  } else if (nBackdropMode == 3) {
    display.SetBackdrop(pDesktopImage, 0);
    display.AddXorBuffer(pBackdropPicture, 0);
  }

  delete pDesktopImage;
  pDesktopImage = nullptr;

  pNextCatalogueEntry = pActorCatalogue;
  CreateActors();

  bFirstFrame = 1;
  Tick();

  uTimerId = window ? window->SetTimer(kSaverTimerId, kSaverTimerPeriodMs) : 0;

  WriteAndStartSounds(*this);
  return true;
}

void Viewer::CreateActors() {
  bShowRunning = 1;
  for (int i = 0; i < kMaxActors; ++i) {
    delete apActors[i];
    apActors[i] = nullptr;
  }
  nActors = 0;
  if (!pActorCatalogue) return;

  // More instances than the cast has slots are not made.
  const int32_t count =
      nActorCount < 0 ? 0 : (nActorCount > kMaxActors ? kMaxActors : nActorCount);
  for (int32_t n = 0; n < count; ++n) {
    if (nShowType == 7) {
      // Chosen once: every instance of the show gets the same behaviour.
      SRand(uint32_t(platform.host.TimeSeconds()));
      nShowType = Rand() % 7;
    }
    std::unique_ptr<ActorInstance> instance = CreateActorInstance(nShowType);
    if (!instance) {
      ExitWithCode(kExitBadShowType);
      return;
    }
    apActors[nActors] = instance.release();
    ++nActors;
    apActors[nActors - 1]->Start(*this);
  }
}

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
  StopAndRemoveSounds(*this);
  return true;
}

void Viewer::Shutdown() {
  Deinitialise();
  delete pPreviewPicture;
  pPreviewPicture = nullptr;
  delete pDesktopImage;
  pDesktopImage = nullptr;
  delete pBackdropEffect;
  pBackdropEffect = nullptr;
  updateRects.FreeFlush();
}

#include "engine/shell/viewer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/actors/actor_instance.h"
#include "engine/actors/motions.h"
#include "engine/core/exit_codes.h"
#include "engine/core/services.h"
#include "engine/imaging/omnipalette.h"
#include "engine/platform/file_system.h"
#include "engine/platform/saver_window.h"
#include "engine/project/package.h"
#include "engine/project/project_loader.h"
#include "engine/shell/saver_proc.h"
#include "engine/shell/settings.h"

// Members are built in the order the class declares them, not the order written here: process must
// stay declared before display, music before sounds, and context after all the parts it is given.
Viewer::Viewer(Platform& platform_, Services& services_)
    : platform(platform_),
      services(services_),
      display(platform_, services_, process),
      music(platform_, services_),
      sounds(platform_, services_, music),
      context{show,   process,       mapping, cast,    project,
              motion, pendingSounds, sounds,  display, services_} {}

Viewer::~Viewer() { Shutdown(); }

namespace {

// The desktop copy: a 24-bit picture of the screen as the user left it,
// keyed (or remapped at 8 bits) so that none of it reads as transparent.
// Null when no copy can be had or none is `wanted`.
std::unique_ptr<Image> CopyDesktop(Viewer& v, bool wanted) {
  auto image = std::make_unique<Image>();
  const int32_t width = v.screen.nScreenWidth, height = v.screen.nScreenHeight;
  if (wanted && width > 0 && height > 0 && !image->Create(24, width, height)) return nullptr;
  if (width == 0) {
    v.services.ErrorBox(1, "False rect passed: exiting");
    v.services.ExitWithCode(ExitCode::ZeroWidth, ExitNote::Shown);
  }
  if (height == 0) {
    v.services.ErrorBox(1, "False rect passed: exiting");
    v.services.ExitWithCode(ExitCode::ZeroHeight, ExitNote::Shown);
  }
  if (width <= 0 || height <= 0 || image->Empty() || !image->pixels.HasStorage()) return nullptr;

  // The host hands rows top-down; the picture keeps them bottom row first.
  const int32_t rowBytes = image->RowBytes();
  std::vector<uint8_t> topDown(size_t(rowBytes) * size_t(height));
  if (!v.platform.host.CopyDesktop(width, height, topDown.data(), rowBytes)) return nullptr;
  for (int32_t y = 0; y < height; ++y) {
    std::memcpy(image->PixelAt(0, y), topDown.data() + size_t(y) * rowBytes, size_t(rowBytes));
  }

  (void)image->Scale(width, height);  // its own size: nothing to refuse
  if (v.screen.nDisplayBits == 8) {
    image->RemapToOmnipaletteKeyed();
    if (image->pixels.Colours() &&
        image->pixels.ColourTable().size() >= size_t(kOmnipaletteBytes)) {
      std::memcpy(image->pixels.Colours(), OmnipaletteTable(), kOmnipaletteBytes);
    }
  } else {
    ApplyColourKey(*image, 1);
  }
  return image;
}

}  // namespace

bool Viewer::Load(const char* projectPath) {
  cast.Reset();
  RemoveUnpackedPackage();
  project.Reset();
  pDesktopImage.reset();
  pBackdropEffect.reset();
  frames.bFirstUpdate = true;
  if (!projectPath || std::strlen(projectPath) >= sizeof project.szProjectPath) {
    services.ErrorBox(1,
                      "Errors occurred while loading the screensaver file: program will terminate");
    services.MarkFailed();
    return false;
  }
  std::snprintf(project.szProjectPath, sizeof project.szProjectPath, "%s", projectPath);

  const ScreenInfo info = platform.host.Screen();
  screen.nScreenWidth = info.width;
  screen.nScreenHeight = info.height;
  screen.nDisplayBits = info.palettised ? 8 : info.bitsPerPixel;

  bSoundEnabled = ReadSoundSetting(platform.host);

  process.nSurfaceBits = screen.nDisplayBits <= 8 ? 8 : 24;
  screen.rcScreen = Rect{0, 0, screen.nScreenWidth, screen.nScreenHeight};

  SnapshotInput();

  if (!LoadProject()) {
    // A load abandoned because of the user's input asks for exit code 0 and
    // shows nothing more.
    const bool abandoned = services.ExitPending() && services.PendingExitCode() == ExitCode::Normal;
    if (!abandoned) {
      services.ErrorBox(
          1, "Errors occurred while loading the screensaver file: program will terminate");
      services.MarkFailed();
    }
    return false;
  }
  // The unpacked project has been read: it goes at once, and only when this
  // show made it.
  std::vector<std::string>& written = project.unpacked.written;
  const auto made = std::find(written.begin(), written.end(), std::string(project.szProjectPath));
  if (project.bFromPackage && made != written.end() && platform.files &&
      platform.files->Remove(*made)) {
    written.erase(made);
  }

  if (process.bPreviewMode) return true;
  if (InputSinceSnapshot()) return false;

  // Only a show that lies over the desktop keeps a copy of it; the others
  // meet the same size checks without taking one.
  pDesktopImage = CopyDesktop(*this, project.bXorMode || show.Is(BackdropMode::Desktop));
  return true;
}

bool Viewer::LoadProject() {
  ProjectLoad load{
      services, platform.files, &platform.host,      process,
      show,     project,        screen.nDisplayBits, [this] {
                     return InputSinceSnapshot(); }};
  const bool loaded = ::LoadProject(load);
  if (loaded && !process.bPreviewMode) {
    screen.rcLoadScreen = Rect{0, 0, screen.nScreenWidth, screen.nScreenHeight};
    screen.rcPlayArea = screen.rcLoadScreen;
  }
  return loaded;
}

void Viewer::SnapshotInput() {
  Host& host = platform.host;
  for (int scan = 0; scan < 256; ++scan) input.anSnapshotKeys[scan] = host.KeyState(scan);
  input.snapshotCursor = host.Cursor();
}

bool Viewer::InputSinceSnapshot() {
  Host& host = platform.host;
  bool touched = false;
  for (int scan = 0; scan < 255 && !touched; ++scan) {
    const int16_t state = host.KeyState(scan);
    // A state of 0 does not count, so letting go of a key that was held at the snapshot does not
    // abandon the load; a nonzero state that differs from the snapshot does.
    touched = state != 0 && state != input.anSnapshotKeys[scan];
  }
  if (!touched) touched = !(host.Cursor() == input.snapshotCursor);
  // The query has a side effect: a true result also requests exit code Normal, which Load uses to
  // tell an abandoned load from a failed one.
  if (touched) services.ExitWithCode(ExitCode::Normal);
  return touched;
}

void Viewer::Initialise(SaverWindow* window) {
  hWnd = window;
  if (process.bPreviewMode) {
    const Rect area = window ? window->WindowRect() : Rect{};
    const int32_t w = area.Width(), h = area.Height();
    if (w <= 0 || h <= 0) return;  // nothing to paint into
    if (Image* preview = project.pPreviewPicture.get()) {
      // A picture that cannot be made the window's size is not drawn.
      if (preview->ConvertTo24Bit() && preview->Scale(w, h)) {
        if (process.nSurfaceBits < 16) preview->RemapToOmnipaletteKeyed();
        if (window) window->DrawPicture(*preview, 0, 0);
      }
    } else if (window) {
      window->DrawSaverBitmap(Rect{0, 0, w, h});
    }
    return;
  }

  char line[96];
  std::snprintf(line, sizeof line, "Screen %d x %d, %d bits", int(screen.nScreenWidth),
                int(screen.nScreenHeight), int(screen.nDisplayBits));
  services.DebugLog(line);
  if (!display.DXInit(window, screen.nScreenWidth, screen.nScreenHeight, screen.nDisplayBits)) {
    services.ExitWithCode(ExitCode::StartFailed, ExitNote::Shown);  // DXInit said why
  }

  // World to screen. The world's right and bottom edges stretch by the ratio
  // of the display size to the screen size (1 in the normal case).
  const int32_t modeWidth = display.Width(), modeHeight = display.Height();
  const Rect& rcScreen = screen.rcScreen;
  CoordMapping load;
  load.Set(rcWorld, screen.rcPlayArea);
  const Rect loadCorner = load.MapRect(screen.rcLoadScreen);
  Rect from;
  from.left = loadCorner.left;
  from.top = loadCorner.top;
  from.right = rcScreen.Width() > 0 ? int32_t(8000.0 / double(rcScreen.Width()) * double(modeWidth))
                                    : rcWorld.right;
  from.bottom = rcScreen.Height() > 0
                    ? int32_t(6000.0 / double(rcScreen.Height()) * double(modeHeight))
                    : rcWorld.bottom;
  mapping.Set(from, rcScreen);

  updateRects.AddUpdateRect(rcScreen.left, rcScreen.top, rcScreen.right, rcScreen.bottom);

  Image* backdropPicture = project.pBackdropPicture.get();
  if (backdropPicture && !show.Is(BackdropMode::Picture)) backdropPicture->Release();
  if (!backdropPicture && show.Is(BackdropMode::Picture)) show.Set(BackdropMode::Colour);

  const uint32_t colour = uint32_t(show.crBackdropColour);
  // The project's picture is fitted as the front-end asks, in the
  // proportions it was drawn in; the desktop copy is the screen's own.
  const PictureFit pictureFit{platform.backdropFit, project.nBackdropReadWidth,
                              project.nBackdropReadHeight};
  // A backdrop that could not be shown now is copied whole again by the
  // first frame, which presents the whole screen; the set-up goes on.
  bool backdropShown = true;
  if (!project.bXorMode) {
    switch (BackdropMode(show.nBackdropMode)) {
      case BackdropMode::Starfield:
        backdropShown = display.SetBackdrop(nullptr, 0);
        pBackdropEffect = std::make_unique<StarfieldEffect>(process.random);
        pBackdropEffect->Init(modeWidth, modeHeight, 100);
        break;
      case BackdropMode::Desktop:
        if (!pDesktopImage) services.ExitWithCode(ExitCode::NoDesktop);
        backdropShown = display.SetBackdrop(pDesktopImage.get(), 0);
        break;
      case BackdropMode::Colour:
        backdropShown = display.SetBackdrop(nullptr, colour);
        break;
      case BackdropMode::Picture:
        backdropShown = display.SetBackdrop(backdropPicture, 0, pictureFit);
        break;
      default:
        break;
    }
  } else if (show.Is(BackdropMode::Starfield) || show.Is(BackdropMode::Desktop) ||
             show.Is(BackdropMode::Colour)) {
    // Under XOR compositing the desktop lies behind, and the colour is what
    // the sprites reveal; the starfield gives way to the colour.
    if (show.Is(BackdropMode::Starfield)) show.Set(BackdropMode::Colour);
    backdropShown = display.SetBackdrop(pDesktopImage.get(), 0);
    display.AddXorBuffer(nullptr, colour);
  } else if (show.Is(BackdropMode::Picture)) {
    backdropShown = display.SetBackdrop(pDesktopImage.get(), 0);
    display.AddXorBuffer(backdropPicture, 0, pictureFit);
  }
  if (!backdropShown) services.DebugLog("The backdrop could not be shown at set-up");

  pDesktopImage.reset();

  cast.pNextCatalogueEntry = project.ActorCatalogue();
  CreateActors();

  frames.bFirstFrame = true;
  Tick();

  uTimerId = window ? window->SetTimer(kSaverTimerId, kSaverTimerPeriodMs) : 0;

  // A file that could not be written has been shown, and the exit requested.
  (void)sounds.WriteAndStartSounds(project, bSoundEnabled);
}

void Viewer::CreateActors() {
  frames.bShowRunning = true;
  Image* const cursor = cast.pNextCatalogueEntry;
  cast.Reset();
  cast.pNextCatalogueEntry = cursor;
  if (!project.ActorCatalogue()) return;

  // More instances than the cast has slots are not made.
  const int32_t count =
      show.nActorCount < 0 ? 0 : (show.nActorCount > kMaxActors ? kMaxActors : show.nActorCount);
  for (int32_t n = 0; n < count; ++n) {
    if (show.Is(ShowType::Random)) {
      // Chosen once: every instance of the show gets the same behaviour.
      process.random.Seed(uint32_t(platform.host.TimeSeconds()));
      show.nShowType = process.random.Next() % 7;
    }
    std::unique_ptr<ActorInstance> instance = CreateActorInstance(show.nShowType);
    if (!instance) {
      services.ExitWithCode(ExitCode::BadShowType);
      return;
    }
    ActorInstance* started = instance.get();
    if (!cast.Add(std::move(instance))) return;  // the cast is full
    started->Start(context);
  }
}

void Viewer::Tick() {
  // A pause skips the whole frame but returns to the timing loop, which goes on taking messages
  // and so can still receive the close request.
  if (input.bMouseMoved) {
    services.DebugLog("Pausing ...");
    return;
  }
  RunFrame();
}

void Viewer::Deinitialise() {
  services.DebugLog("In Deinitialise");
  if (project.pBackdropPicture) {
    project.pBackdropPicture->Release();
    project.pBackdropPicture.reset();
  }
  cast.Reset();
  project.catalogue.Clear();
  sounds.StopAndRemoveSounds();
}

void Viewer::RemoveUnpackedPackage() {
  if (platform.files) ::RemoveUnpacked(project.unpacked, *platform.files);
}

// Window destruction calls this and the destructor then calls it again, so every step must
// tolerate a second run. Deinitialise goes first so that the sounds are stopped before the
// unpacked files are removed.
void Viewer::Shutdown() {
  Deinitialise();
  RemoveUnpackedPackage();
  project.pPreviewPicture.reset();
  pDesktopImage.reset();
  pBackdropEffect.reset();
  updateRects.FreeFlush();
}

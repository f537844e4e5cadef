// The device back-end when the device misbehaves: busy blits, lost surfaces,
// failed restores and refused device contexts; and its start and stop.
#include <functional>
#include <optional>

#include "display_fixture.h"
#include "engine/shell/viewer.h"

namespace {

// Runs the display's device back-end against a headless device that can be told to refuse or lose
// things, and checks return values, traces, message boxes, exit requests and pixels. Tests set a
// fault on the shared `device`, make one display call, then see whether it retried, restored or
// gave up. Order matters: faults go in after the healthy set-up, and a display is torn down before
// its device is replaced or handed to another display. The last tests cover the star effect, the
// frame cycle, and DXInit and DXUninit.
class DeviceFaults : public DisplayFixture {
 protected:
  void SetUp() override {
    DisplayFixture::SetUp();
    Start(640, 480, 24, true);
    // Without this check a fall-back to drawing without the device would let faults go unnoticed,
    // since they are set on the device alone.
    ASSERT_EQ(display->bUseDevice, 1);
    ASSERT_EQ(display->SetBackdrop(nullptr, kBlack), 1);
    sprite = MakeSprite();
  }
  std::unique_ptr<Image> sprite;
};

TEST_F(DeviceFaults, BusyBlitsAreRepeated) {
  const int32_t id = AddSprite(sprite.get());
  EXPECT_TRUE(display->PlaceObject(id, 100, 100));
  // Each pass is refused a few times before its copies go through.
  rects.AppendFlush(Rect{0, 0, 640, 480});
  device->stillDrawingBlts = 3;
  EXPECT_EQ(display->DrawList(rects, DrawListPass::RestoreBackdrop), 1);
  EXPECT_EQ(device->stillDrawingBlts, 0);
  display->UpdateDrawList(rects);
  // Both blits of the item (its own and the stamp) are made again.
  device->stillDrawingBlts = 2;
  EXPECT_EQ(display->BlitItem(id, ItemPass::DrawAndStamp), 1);
  EXPECT_EQ(device->stillDrawingBlts, 0);
  device->stillDrawingBlts = 2;
  EXPECT_EQ(display->DrawList(rects, DrawListPass::Present), 1);
  EXPECT_EQ(device->stillDrawingBlts, 0);
  ExpectSpriteAt(100, 100);
  EXPECT_EQ(SurfacePixel(display->Backdrop(), 97, 97), kRed);  // the stamp

  device->stillDrawingBlts = 4;
  EXPECT_EQ(display->SetBackdrop(nullptr, 0), 1);
  EXPECT_EQ(device->stillDrawingBlts, 0);
  ExpectSquareIs(100, 100, kBlack);
}

TEST_F(DeviceFaults, LostSurfacesAreRestoredAndRedrawnWithoutStamps) {
  const int32_t first = AddSprite(sprite.get());
  const int32_t second = AddSprite(sprite.get());
  EXPECT_TRUE(display->PlaceObject(first, 100, 100));
  EXPECT_TRUE(display->PlaceObject(second, 200, 200));
  Frame(ItemPass::DrawAndStamp);
  ASSERT_EQ(SurfacePixel(display->Backdrop(), 97, 97), kRed);  // a stamp

  device->LoseAll();
  EXPECT_EQ(display->DrawList(rects, DrawListPass::RestoreBackdrop), 0);
  EXPECT_FALSE(services.ExitPending());
  EXPECT_TRUE(Traced("Attempting to restore lost objects"));
  // Backdrop and back buffer hold the backdrop picture again, no stamp.
  for (const SurfaceRef& surface : {display->Backdrop(), display->Back()})
    for (int32_t y = 90; y < 210; ++y)
      for (int32_t x = 90; x < 210; ++x) ASSERT_EQ(SurfacePixel(surface, x, y), kBlack);
  // Each item surface shows its picture, centred, again.
  for (int32_t id : {first, second}) {
    const DrawItem& item = *display->FindItem(id);
    const int32_t off = (item.nSurfaceWidth - kSide) / 2;
    EXPECT_EQ(SurfacePixel(item.Surface(), off, off), kRed);
    EXPECT_EQ(SurfacePixel(item.Surface(), off + 5, off), kMagenta);
  }
  // The next frames draw as usual.
  Frame(ItemPass::Draw);
  Frame(ItemPass::Draw);
  ExpectSpriteAt(100, 100);
  ExpectSpriteAt(200, 200);
}

// A restored screen holds what the device left there; the next present
// copies the whole back buffer, so one frame later the picture is whole.
TEST_F(DeviceFaults, RestoredScreenIsRepaintedWholeByTheNextPresent) {
  const int32_t id = AddSprite(sprite.get());
  EXPECT_TRUE(display->PlaceObject(id, 100, 100));
  Frame();
  ExpectSpriteAt(100, 100);

  device->Lose(display->primary.device);
  Frame();  // its present finds the loss and restores
  EXPECT_EQ(display->bRepaintScreen, 1);
  EXPECT_NE(ScreenPixel(500, 400), kBlack);  // what the restored screen holds
  Frame();
  EXPECT_EQ(display->bRepaintScreen, 0);
  ExpectSpriteAt(100, 100);
  EXPECT_EQ(CountScreenPixelsOtherThan(kBlack, W(), H()), kSide * kSide - 1);
}

TEST_F(DeviceFaults, LostSurfaceEndsTheItemBlitAndSetBackdrop) {
  const int32_t id = AddSprite(sprite.get());
  EXPECT_TRUE(display->PlaceObject(id, 100, 100));
  device->Lose(display->back.device);
  EXPECT_EQ(display->BlitItem(id, ItemPass::Draw), 0);
  EXPECT_EQ(device->nRestores, 4);  // screen, backdrop, back buffer, item
  device->Lose(display->primary.device);
  EXPECT_EQ(display->SetBackdrop(nullptr, 0), 0);
  EXPECT_EQ(device->nRestores, 8);
}

struct RestoreFailure {
  const char* name;
  std::function<void(Display&, HeadlessDevice&)> breakIt;
  bool othersRedrawn;                // the items not broken are whole again
  const char* trace;                 // null: none expected
  std::optional<ExitCode> exitCode;  // nullopt: none
  const char* boxText;               // null: no box
};

TEST_F(DeviceFaults, EachRestoreFailureIsReported) {
  const RestoreFailure cases[] = {
      {"screen", [](Display& d, HeadlessDevice& dev) { dev.failRestore.insert(d.primary.device); },
       false, "Failed to restore primary surface", ExitCode::RestoreFailed, nullptr},
      {"backdrop",
       [](Display& d, HeadlessDevice& dev) { dev.failRestore.insert(d.backdrop.device); }, false,
       "Failed to restore lpDDSBackdrop surface", ExitCode::RestoreFailed, nullptr},
      {"back buffer",
       [](Display& d, HeadlessDevice& dev) { dev.failRestore.insert(d.back.device); }, false,
       "Failed to restore lpDDSBackdrop surface", ExitCode::RestoreFailed, nullptr},
      {"backdrop picture gone", [](Display& d, HeadlessDevice&) { d.pBackdropImage.reset(); },
       false, "Cannot restore backdrop, since it's been deleted!", ExitCode::RestoreFailed,
       nullptr},
      {"item picture gone", [](Display& d, HeadlessDevice&) { d.apItems[0]->pShown.reset(); }, true,
       "Lost a sprite resource", ExitCode::RestoreNoPicture, nullptr},
      {"item surface gone", [](Display& d, HeadlessDevice&) { d.apItems[0]->surface.device = 0; },
       true, "Lost a sprite surface", ExitCode::RestoreNoSurface, nullptr},
      {"item surface not restorable",
       [](Display& d, HeadlessDevice& dev) {
         dev.failRestore.insert(d.apItems[0]->surface.device);
       },
       true, nullptr, std::nullopt, "Unable to restore out-scoped resource frog\n\n"},
      {"item refuses its device context",
       [](Display& d, HeadlessDevice& dev) { dev.refuseLend.insert(d.apItems[0]->surface.device); },
       false, nullptr, std::nullopt, "Failed in DD to GetDC for Restore\n"},
  };
  for (const RestoreFailure& c : cases) {
    SCOPED_TRACE(c.name);
    display.reset();
    host.boxes.clear();
    Start(640, 480, 24, true);
    ASSERT_EQ(display->SetBackdrop(nullptr, kBlack), 1);
    const int32_t broken = AddSprite(sprite.get());
    const int32_t healthy = AddSprite(sprite.get());
    device->LoseAll();
    c.breakIt(*display, *device);
    traces.clear();
    services.ClearExitRequest();

    EXPECT_FALSE(display->RestoreLostObjects());
    if (c.trace) {
      EXPECT_TRUE(Traced(c.trace));
    }
    EXPECT_EQ(RequestedExit(), c.exitCode);
    if (c.boxText) {
      ASSERT_EQ(host.boxes.size(), 1u);
      EXPECT_EQ(host.boxes[0].title, "Error");
      EXPECT_EQ(host.boxes[0].text, c.boxText);
    } else {
      EXPECT_TRUE(host.boxes.empty());
    }
    // An item that is only skipped leaves the others redrawn.
    if (c.othersRedrawn) {
      const DrawItem& item = *display->FindItem(healthy);
      const int32_t off = (item.nSurfaceWidth - kSide) / 2;
      EXPECT_EQ(SurfacePixel(item.Surface(), off, off), kRed);
    }
    (void)broken;
  }
}

TEST_F(DeviceFaults, ColourKeysAreTheSurfacesOwnValues) {
  struct Case {
    int32_t bits;
    uint32_t white;
  };
  for (const Case& c : {Case{24, 0xFFFFFF}, Case{16, 0xFFFF}}) {
    SCOPED_TRACE(c.bits);
    display.reset();
    Start(640, 480, c.bits, true);
    DeviceSurfaceHandle surface = 0;
    ASSERT_EQ(device->CreateSurface(4, 4, false, surface), SurfaceResult::Ok);
    LentPixels pixels;
    ASSERT_EQ(device->LendPixels(surface, pixels), SurfaceResult::Ok);
    WriteDevicePixel(pixels, 0, 0, PackColour(pixels.format, kBlue));
    ASSERT_EQ(device->ReturnPixels(surface), SurfaceResult::Ok);
    const uint32_t blue = device->RawPixel(surface, 0, 0);

    EXPECT_EQ(display->DDColorMatch(surface, kWhite), c.white);
    EXPECT_EQ(device->RawPixel(surface, 0, 0), blue);  // put back
    // With no colour, pixel (0, 0) is only read.
    EXPECT_EQ(display->DDColorMatch(surface, kNoColour), blue);
    EXPECT_EQ(device->RawPixel(surface, 0, 0), blue);
    device->refuseLend.insert(surface);
    EXPECT_EQ(display->DDColorMatch(surface, kWhite), kNoColour);
  }
}

TEST_F(DeviceFaults, WholeRestoreAnswersTrue) {
  EXPECT_TRUE(display->PlaceObject(AddSprite(sprite.get()), 100, 100));
  device->LoseAll();
  EXPECT_TRUE(display->RestoreLostObjects());
  EXPECT_FALSE(services.ExitPending());
  EXPECT_TRUE(host.boxes.empty());
}

// A refresh answers whether the item shows what was asked: a picture that
// outgrew its surface when no larger one can be made, or a surface that
// refuses the picture, is a failed refresh.
TEST_F(DeviceFaults, RefreshThatCannotReachTheSurfaceFails) {
  const int32_t id = AddSprite(sprite.get());
  device->failCreates.insert(device->nCreates + 1);
  EXPECT_FALSE(display->RefreshObject(id, 4 * kSide, 4 * kSide, 0, 0, false, false, false));
  EXPECT_EQ(RequestedExit(), ExitCode::RefreshTooLarge);

  services.ClearExitRequest();
  device->refuseLend.insert(display->FindItem(id)->surface.device);
  EXPECT_FALSE(display->RefreshObject(id, kSide, kSide, 0, 0, true, false, false));
  device->refuseLend.clear();
  EXPECT_TRUE(display->RefreshObject(id, kSide, kSide, 0, 0, true, false, false));
  EXPECT_FALSE(services.ExitPending());

  // The index by handle forgets the items with the list.
  display->DXUninit();
  EXPECT_EQ(display->FindItem(id), nullptr);
}

TEST_F(DeviceFaults, FailedSurfaceCreationDropsTheItemButUsesItsHandle) {
  const int32_t first = AddSprite(sprite.get());
  // `failCreates` holds creation numbers counted from 1, so this picks the very next surface, the
  // one for the second sprite.
  device->failCreates.insert(device->nCreates + 1);
  EXPECT_EQ(AddSprite(sprite.get()), 0);
  EXPECT_FALSE(services.ExitPending());
  // The failed item used up first + 1, so handles may have gaps and are not positions in the item
  // list.
  EXPECT_EQ(AddSprite(sprite.get()), first + 2);
  EXPECT_EQ(display->nItems, 2);
}

TEST_F(DeviceFaults, StarsNeedTheScreensDeviceContext) {
  StarfieldEffect stars(process.random);
  stars.Init(640, 480, 3);
  // Star 0 is overwritten so that the test knows which screen pixel it lights.
  stars.stars[0] = Star{320, 240, 1, 0, 0};
  device->refuseLend.insert(display->primary.device);
  EXPECT_FALSE(stars.Step(*display));
  EXPECT_EQ(device->ScreenPixel(320, 240), kBlack);  // nothing drawn
  // Ending the show is the frame cycle's decision, not the stars'.
  EXPECT_FALSE(services.ExitPending());

  device->refuseLend.clear();
  EXPECT_TRUE(stars.Step(*display));
  EXPECT_FALSE(services.ExitPending());
  EXPECT_EQ(device->ScreenPixel(320, 240), Rgb(51, 51, 51));

  // A lost screen is no refusal: it is restored, and the stars go on.
  device->LoseAll();
  EXPECT_TRUE(stars.Step(*display));
  EXPECT_TRUE(Traced("Attempting to restore lost objects"));
  EXPECT_FALSE(services.ExitPending());
  // The restored screen does not hold the picture, so the star step leaves the flag set for the
  // next present to copy everything.
  EXPECT_EQ(display->bRepaintScreen, 1);
}

// The frame cycle asks for the end of the show when the stars cannot reach
// the screen, and goes on while they can.
TEST_F(DeviceFaults, FrameWhoseStarsCannotReachTheScreenEndsTheShow) {
  display.reset();  // the Viewer's own display takes the device
  Viewer viewer(*platform, services);
  viewer.screen.rcScreen = Rect{0, 0, 640, 480};
  ASSERT_EQ(viewer.display.DXInit(nullptr, 640, 480, 24), 1);
  ASSERT_EQ(viewer.display.bUseDevice, 1);
  ASSERT_EQ(viewer.display.SetBackdrop(nullptr, kBlack), 1);
  viewer.pBackdropEffect = std::make_unique<StarfieldEffect>(viewer.process.random);
  viewer.pBackdropEffect->Init(640, 480, 3);
  // Set by hand because the test calls RunFrame directly instead of starting a show.
  viewer.frames.bShowRunning = 1;
  viewer.frames.bFirstFrame = 1;

  // One frame without a fault first, to prove that the exit request below comes from the refusal
  // and not from the set-up.
  viewer.RunFrame();
  EXPECT_FALSE(services.ExitPending());

  device->refuseLend.insert(viewer.display.primary.device);
  viewer.RunFrame();
  EXPECT_EQ(RequestedExit(), ExitCode::StarfieldScreen);
}

struct StartFailure {
  const char* name;
  std::function<void(HeadlessDevice&)> breakIt;
  const char* boxText;
  std::optional<ExitCode> exitCode;  // nullopt: none
};

TEST_F(DeviceFaults, StartFailuresShowTheirMessages) {
  // The numbers in `failCreates` rely on the order in which DXInit makes its surfaces: the screen
  // is 1 and the back buffer 2. Only the case without a device also requests an exit.
  const StartFailure cases[] = {
      {"in use", [](HeadlessDevice& d) { d.openResult = DeviceOpenResult::AlreadyInUse; },
       "DirectDraw is already running: close down any other applications that may be using "
       "DirectDraw\n",
       std::nullopt},
      {"no device", [](HeadlessDevice& d) { d.openResult = DeviceOpenResult::Failed; },
       "Failed to initialise DirectDraw\n", ExitCode::StartFailed},
      {"not exclusive", [](HeadlessDevice& d) { d.exclusiveResult = SurfaceResult::Failed; },
       "Failed to set DD Cooperative level\n", std::nullopt},
      {"no screen", [](HeadlessDevice& d) { d.failCreates.insert(1); },
       "Failed to create DD Surface\n", std::nullopt},
      {"no back buffer", [](HeadlessDevice& d) { d.failCreates.insert(2); },
       "Failed to create DD BackSurface\n", std::nullopt},
  };
  for (const StartFailure& c : cases) {
    SCOPED_TRACE(c.name);
    // The display was built on the platform, which holds a bare pointer to the device, so it goes
    // first. A new device for each case also starts with no faults and a creation count of zero.
    display.reset();
    services.ClearExitRequest();
    device = std::make_unique<HeadlessDevice>(640, 480, 16);
    platform = std::make_unique<Platform>(Platform{host, nullptr, presenter.get(), device.get()});
    display = std::make_unique<Display>(*platform, services, process);
    c.breakIt(*device);
    host.boxes.clear();
    EXPECT_EQ(display->DXInit(nullptr, 640, 480, 16), 0);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, c.boxText);
    EXPECT_EQ(RequestedExit(), c.exitCode);
  }
}

TEST_F(DeviceFaults, StopFailuresReleaseNothing) {
  struct Case {
    const char* name;
    // A pointer to member lets each row name the device setting that is to fail, which the loop
    // sets and later puts back to Ok.
    SurfaceResult HeadlessDevice::*result;
    const char* boxText;
  };
  const Case cases[] = {
      {"shared use", &HeadlessDevice::normalResult, "Failed to reset DD Cooperative level\n"},
      {"display mode", &HeadlessDevice::restoreModeResult, "Failed to restore DD DisplayMode\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    display.reset();
    Start(640, 480, 24, true);
    (*device).*c.result = SurfaceResult::Failed;
    host.boxes.clear();
    display->DXUninit();
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, c.boxText);
    // After a failed stop the surfaces are still held, so DXUninit can be called again.
    EXPECT_TRUE(device->Exists(display->primary.device));
    (*device).*c.result = SurfaceResult::Ok;
  }
  // The last case has set its result back to Ok, so the same display can now stop: the device
  // closes and the screen handle becomes 0.
  display->DXUninit();
  EXPECT_FALSE(device->open);
  EXPECT_EQ(display->primary.device, 0u);
}

}  // namespace

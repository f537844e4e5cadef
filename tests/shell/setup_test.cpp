// Full-screen set-up through the headless front-end: the world mapping for
// table and non-table screens, and the backdrop table.
#include <gtest/gtest.h>

#include "platform/headless/headless_device.h"
#include "shell/show_fixture.h"

using namespace show_fixture;

namespace {

class SetupTest : public ::testing::Test {
 protected:
  TempDir dir;
};

TEST_F(SetupTest, WorldStretchesByTheDisplayModeOverTheScreen) {
  struct Case {
    int32_t width, height;
    Rect from;
  } cases[] = {
      {640, 480, {0, 0, 8000, 6000}},
      {1152, 864, {0, 0, 8000, 6000}},  // lower than the mode's 882: the screen itself
      {1152, 900, {0, 0, 8000, 5880}},  // the mode is 1152 x 882
      {1366, 768, {0, 0, 8000, 6000}},  // no mode: the screen itself
  };
  ProjectRecipe project;
  project.actorCount = 0;
  dir.Write("sea.apj", ProjectBytes(project));
  for (const Case& c : cases) {
    SaverRun run({dir.File("sea.scr"), "/s"}, c.width, c.height);
    Rect from, to;
    run.window.onIdlePass = [&](HeadlessWindow& w) {
      from = run.viewer()->mapping.rcFrom;
      to = run.viewer()->mapping.rcTo;
      w.Post({SaverMessage::Close, 0, 0});
    };
    EXPECT_EQ(run.Go(), 0) << c.width;
    EXPECT_EQ(from, c.from) << c.width;
    EXPECT_EQ(to, (Rect{0, 0, c.width, c.height})) << c.width;
  }
}

TEST_F(SetupTest, BackdropTable) {
  constexpr uint32_t kColour = 0x00402010;
  struct Case {
    const char* what;
    int32_t xorMode, mode;
    bool noDesktop;
    int32_t modeAfter;
    bool effect;
    int32_t exitCode;
  } cases[] = {
      {"stars", 0, 0, false, 0, true, 0},
      {"desktop", 0, 1, false, 1, false, 0},
      {"desktop missing", 0, 1, true, 1, false, 1313},
      {"colour", 0, 2, false, 2, false, 0},
      {"picture missing", 0, 3, false, 2, false, 0},
      {"xor over stars", 1, 0, false, 2, false, 0},
      {"xor over colour", 1, 2, false, 2, false, 0},
  };
  for (const Case& c : cases) {
    ProjectRecipe project;
    project.actorCount = 0;
    project.xorMode = c.xorMode;
    project.backdropMode = c.mode;
    dir.Write("sea.apj", ProjectBytes(project));
    SaverRun run({dir.File("sea.scr"), "/s"});
    run.host.noDesktop = c.noDesktop;
    int32_t modeAfter = -1;
    bool effect = false, desktopKept = true;
    uint32_t corner = 0;
    run.window.onIdlePass = [&](HeadlessWindow& w) {
      const Viewer& v = *run.viewer();
      modeAfter = v.show.nBackdropMode;
      effect = v.pBackdropEffect != nullptr;
      desktopKept = v.pDesktopImage != nullptr;
      corner = run.presenter.Pixel(1, 1);
      w.Post({SaverMessage::Close, 0, 0});
    };
    EXPECT_EQ(run.Go(), c.exitCode) << c.what;
    if (c.exitCode != 0) continue;  // the show ends before its first idle pass
    EXPECT_EQ(modeAfter, c.modeAfter) << c.what;
    EXPECT_EQ(effect, c.effect) << c.what;
    EXPECT_FALSE(desktopKept) << c.what << ": the desktop copy is released after set-up";
    if (!c.xorMode && (c.mode == 2 || c.mode == 3)) {
      EXPECT_EQ(corner, kColour) << c.what;
    }
    if (c.mode == 1 || c.xorMode) {
      // The generated desktop (never the backdrop colour) shows.
      EXPECT_NE(corner, kColour) << c.what;
    }
  }
}

}  // namespace

namespace {

TEST(SetupFailureTest, DisplayThatCannotStartEndsTheShowWithCodeOne) {
  struct Case {
    DeviceOpenResult open;
    size_t boxes;
    int32_t exitCode;
  } cases[] = {
      // "Failed to initialise DirectDraw" requests 1 itself; set-up requests
      // it again for the failed DXInit.
      {DeviceOpenResult::Failed, 1, 1},
      // Already in use: its own box, and the set-up's request.
      {DeviceOpenResult::AlreadyInUse, 1, 1},
  };
  TempDir dir;
  dir.Write("sea.apj", ProjectBytes({}));
  for (const Case& c : cases) {
    SaverRun run({dir.File("sea.scr"), "/s"});
    run.host.screen.bitsPerPixel = 16;
    HeadlessDevice device(320, 240, 16);
    device.openResult = c.open;
    run.platform.device = &device;
    EXPECT_EQ(run.Go(), c.exitCode);
    EXPECT_EQ(run.host.boxes.size(), c.boxes);
    EXPECT_EQ(run.viewer(), nullptr);
  }
}

}  // namespace

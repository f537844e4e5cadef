// The device back-end on SDL surfaces, without a display: shows played through
// the saver's window procedure on the headless window, once on the headless
// device and once on SdlDevice over a screen in memory, must put the same
// pixels on the screen, frame by frame, and send every changed pixel on as a
// changed rectangle; lost surfaces, a new window surface and a held screen
// included.
#include "platform/sdl/sdl_device.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/shell/saver_proc.h"
#include "engine/shell/viewer.h"
#include "platform/headless/headless_audio.h"
#include "platform/headless/headless_device.h"
#include "platform/headless/headless_host.h"
#include "platform/headless/headless_presenter.h"
#include "platform/headless/headless_window.h"
#include "platform/posix/posix_files.h"
#include "platform/sdl/sdl_memory_screen.h"
#include "shell/show_fixture.h"

namespace {

constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 240;
constexpr int32_t kFrames = 20;
const std::string kDemo = std::string(GBX_BINARY_DIR) + "/demo/demo.apj";

// A screen's device values, row by row.
struct Screen {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> values;
  uint32_t At(int32_t x, int32_t y) const { return values[size_t(y) * size_t(width) + size_t(x)]; }
};

uint32_t SurfaceValue(const SDL_Surface* s, int32_t x, int32_t y) {
  const uint8_t* p = static_cast<const uint8_t*>(s->pixels) + size_t(y) * size_t(s->pitch) +
                     size_t(x) * s->format->BytesPerPixel;
  uint32_t v = 0;
  std::memcpy(&v, p, s->format->BytesPerPixel);
  return v;
}

// What the display has been sent: the screen surface's pixels inside the
// changed rectangles, copied after every frame.
struct SentPicture {
  void Take(SdlMemoryScreen& screen) {
    const SDL_Surface* s = screen.ScreenSurface();
    if (picture.width != s->w || picture.height != s->h) {
      picture.width = s->w;
      picture.height = s->h;
      picture.values.assign(size_t(s->w) * size_t(s->h), 0xDEAD);
    }
    for (const SDL_Rect& r : screen.changed) {
      ASSERT_GE(r.x, 0);
      ASSERT_GE(r.y, 0);
      ASSERT_LE(r.x + r.w, s->w);
      ASSERT_LE(r.y + r.h, s->h);
      for (int32_t y = r.y; y < r.y + r.h; ++y)
        for (int32_t x = r.x; x < r.x + r.w; ++x)
          picture.values[size_t(y) * size_t(s->w) + size_t(x)] = SurfaceValue(s, x, y);
    }
    screen.changed.clear();
  }
  Screen picture;
};

// Plays `movie` on `device` for kFrames frames; `onPass` runs on every idle
// pass with its number (after pass N the screen shows frame N - 1) and
// returns the screen as it is then.
std::vector<Screen> Play(const std::string& movie, int32_t bits, DeviceSurfaces& device,
                         const std::function<Screen(int64_t)>& onPass, bool& usedDevice) {
  HeadlessHost host;
  host.screen = ScreenInfo{kWidth, kHeight, bits, false};
  host.timeSeconds = 0;
  HeadlessWindow window({movie, "/s"}, kWidth, kHeight);
  HeadlessPresenter presenter(kWidth, kHeight);
  HeadlessAudio audio;
  PosixFiles files;
  Platform platform{host};
  platform.window = &window;
  platform.presenter = &presenter;
  platform.device = &device;
  platform.audio = &audio;
  platform.files = &files;
  SaverSession session(platform);
  session.projectPath = movie;
  std::vector<Screen> frames;
  window.onIdlePass = [&](HeadlessWindow& w) {
    if (session.pTheViewer) usedDevice = session.pTheViewer->display.bUseDevice != 0;
    frames.push_back(onPass(w.nIdlePasses));
    if (int32_t(frames.size()) == kFrames) w.Post(WindowMessage{SaverMessage::Close, 0, 0});
  };
  (void)RunScreenSaver(session);  // the test looks at the back-end used
  EXPECT_FALSE(session.services.Failed()) << ShowEndLine(session);
  return frames;
}

Screen HeadlessScreen(const HeadlessDevice& device) {
  Screen s{kWidth, kHeight, {}};
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x) s.values.push_back(device.RawPixel(device.primary, x, y));
  return s;
}

// The pixels of `sent` inside the display size that differ from `expected`.
int64_t Differences(const Screen& sent, const Screen& expected) {
  int64_t differ = 0;
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x)
      if (sent.At(x, y) != expected.At(x, y)) ++differ;
  return differ;
}

struct Movie {
  const char* name;
  std::string path;
  // Its actors are off the screen when the surfaces are lost, so the stars
  // meet the loss first, after the frame's present: that frame shows the
  // restored screen (what each device leaves there), the next one is whole.
  bool starsMeetTheLoss = false;
};

class SdlDeviceShows : public ::testing::Test {
 protected:
  void SetUp() override {
    show_fixture::ProjectRecipe stars;
    stars.backdropMode = 0;
    stars.actorCount = 5;
    stars.speed = 3;
    stars.spinRate = 7;
    stars.patterned = true;
    show_fixture::ProjectRecipe stamps;
    stamps.showType = 6;
    stamps.actorCount = 4;
    stamps.patterned = true;
    show_fixture::ProjectRecipe xorPaint;
    xorPaint.xorMode = 1;
    xorPaint.colour = 0x00C08040;
    xorPaint.patterned = true;
    for (const auto& [name, recipe] :
         {std::pair{"stars.apj", stars}, std::pair{"stamps.apj", stamps},
          std::pair{"xor.apj", xorPaint}}) {
      dir.Write(name, show_fixture::ProjectBytes(recipe));
      movies.push_back(Movie{name, dir.File(name), recipe.backdropMode == 0});
    }
    movies.push_back(Movie{"demo", kDemo, false});
  }
  show_fixture::TempDir dir;
  std::vector<Movie> movies;
};

struct Depth {
  int32_t bits;
  Uint32 format;
};
const Depth kDepths[] = {{16, SDL_PIXELFORMAT_RGB565}, {24, SDL_PIXELFORMAT_RGB888}};

// Frame by frame the same pixels reach the display from SDL's surfaces as
// from the headless stand-in: stars, spinning, stamping and XOR-painting
// actors, and a device reset before frame 6 on both.
TEST_F(SdlDeviceShows, SameFramesAsTheHeadlessDevice) {
  for (const Depth& depth : kDepths) {
    for (const Movie& movie : movies) {
      SCOPED_TRACE(std::string(movie.name) + " at " + std::to_string(depth.bits) + " bits");
      bool used = false;
      HeadlessDevice headless(kWidth, kHeight, depth.bits);
      const std::vector<Screen> expected = Play(
          movie.path, depth.bits, headless,
          [&](int64_t pass) {
            if (pass == 6) headless.LoseAll();
            return HeadlessScreen(headless);
          },
          used);
      ASSERT_TRUE(used);
      SdlMemoryScreen screen(kWidth, kHeight, depth.format);
      SdlDevice device(screen);
      SentPicture sent;
      const std::vector<Screen> shown = Play(
          movie.path, depth.bits, device,
          [&](int64_t pass) {
            sent.Take(screen);
            if (pass == 6) device.Reset();
            return sent.picture;
          },
          used);
      ASSERT_TRUE(used);
      ASSERT_EQ(shown.size(), expected.size());
      for (size_t n = 0; n < shown.size(); ++n) {
        if (movie.starsMeetTheLoss && n == 6) continue;
        EXPECT_EQ(Differences(shown[n], expected[n]), 0) << "frame " << n;
      }
      EXPECT_EQ(device.LiveSurfaces(), 0u);  // all given back at the end
    }
  }
}

// SDL gives the window a new, larger surface before frame 8 (a resize): the
// screen is lost, that frame's present restores it, and from frame 9 on the
// display shows the show's frames again, black beyond the display size. While
// the screen is held nothing reaches it.
TEST_F(SdlDeviceShows, NewWindowSurfaceIsWholeAgainAFrameLater) {
  for (const Depth& depth : kDepths) {
    SCOPED_TRACE(depth.bits);
    bool used = false;
    HeadlessDevice headless(kWidth, kHeight, depth.bits);
    const std::vector<Screen> expected = Play(
        kDemo, depth.bits, headless, [&](int64_t) { return HeadlessScreen(headless); }, used);
    SdlMemoryScreen screen(kWidth, kHeight, depth.format);
    SdlDevice device(screen);
    SentPicture sent;
    Screen held;
    const std::vector<Screen> shown = Play(
        kDemo, depth.bits, device,
        [&](int64_t pass) {
          sent.Take(screen);
          if (pass == 8) screen.Replace(kWidth + 40, kHeight + 30, depth.format, 0x5A);
          if (pass == 14) {
            screen.held = true;
            held = sent.picture;
          }
          return sent.picture;
        },
        used);
    ASSERT_EQ(shown.size(), expected.size());
    for (size_t n = 0; n < 8; ++n) EXPECT_EQ(Differences(shown[n], expected[n]), 0) << n;
    EXPECT_GT(Differences(shown[8], expected[8]), 0);  // the frame that found the loss
    for (size_t n = 9; n <= 13; ++n) {
      EXPECT_EQ(Differences(shown[n], expected[n]), 0) << n;
      const Screen& s = shown[n];
      ASSERT_EQ(s.width, kWidth + 40);
      for (int32_t y = 0; y < s.height; ++y)
        for (int32_t x = kWidth; x < s.width; ++x) ASSERT_EQ(s.At(x, y), 0u) << x << "," << y;
    }
    EXPECT_GT(Differences(expected[19], expected[13]), 0);  // the show moved on
    EXPECT_EQ(Differences(shown[19], held), 0);             // the screen did not
  }
}

// A keyed copy is redone after its pixels change, for every destination it
// was blitted to, and RLE-encoded once the picture stays.
TEST(SdlDevice, KeyedBlitsFollowTheirPicture) {
  SdlMemoryScreen screen(64, 64, SDL_PIXELFORMAT_RGB888);
  SdlDevice device(screen);
  ASSERT_EQ(device.Open(), DeviceOpenResult::Ok);
  DeviceSurfaceHandle a = 0, b = 0, sprite = 0;
  ASSERT_EQ(device.CreateSurface(8, 8, false, a), SurfaceResult::Ok);
  ASSERT_EQ(device.CreateSurface(8, 8, false, b), SurfaceResult::Ok);
  ASSERT_EQ(device.CreateSurface(4, 4, false, sprite), SurfaceResult::Ok);
  auto paint = [&](uint32_t colour) {
    LentPixels pixels;
    ASSERT_EQ(device.LendPixels(sprite, pixels), SurfaceResult::Ok);
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 4; ++x) WriteDevicePixel(pixels, x, y, x == 0 ? 0xFFFFFF : colour);
    ASSERT_EQ(device.ReturnPixels(sprite), SurfaceResult::Ok);
  };
  auto pixel = [&](DeviceSurfaceHandle s, int32_t x, int32_t y) {
    LentPixels pixels;
    EXPECT_EQ(device.LendPixels(s, pixels), SurfaceResult::Ok);
    const uint32_t v = ReadDevicePixel(pixels, x, y);
    EXPECT_EQ(device.ReturnPixels(s), SurfaceResult::Ok);
    return v;
  };
  ASSERT_EQ(device.SetColorKey(sprite, 0xFFFFFF), SurfaceResult::Ok);
  for (uint32_t colour : {0x0000FFu, 0x00FF00u}) {
    paint(colour);
    for (int i = 0; i < 5; ++i)  // past the blits that earn an RLE encoding
      for (DeviceSurfaceHandle to : {a, b})
        ASSERT_EQ(device.Blt(to, 2, 2, sprite, Rect{0, 0, 4, 4}, true), SurfaceResult::Ok);
    for (DeviceSurfaceHandle to : {a, b}) {
      EXPECT_EQ(pixel(to, 2, 2), 0u);  // the key left out
      EXPECT_EQ(pixel(to, 3, 2), colour);
    }
  }
  // Unkeyed, the key's pixels are copied too.
  ASSERT_EQ(device.Blt(a, 2, 2, sprite, Rect{0, 0, 4, 4}, false), SurfaceResult::Ok);
  EXPECT_EQ(pixel(a, 2, 2), 0xFFFFFFu);
  // A lost surface answers lost until it is restored.
  device.Reset();
  LentPixels pixels;
  EXPECT_EQ(device.LendPixels(sprite, pixels), SurfaceResult::SurfaceLost);
  EXPECT_EQ(device.Blt(a, 0, 0, sprite, Rect{0, 0, 4, 4}, true), SurfaceResult::SurfaceLost);
  EXPECT_EQ(device.Restore(sprite), SurfaceResult::Ok);
  EXPECT_EQ(device.Restore(a), SurfaceResult::Ok);
  EXPECT_EQ(device.Blt(a, 0, 0, sprite, Rect{0, 0, 4, 4}, true), SurfaceResult::Ok);
}

}  // namespace

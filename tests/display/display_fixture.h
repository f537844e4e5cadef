#pragma once
// A display on the headless front-end, on either back-end, with helpers to
// build small pictures and read back what reached the screen.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/exit_codes.h"
#include "engine/core/process_state.h"
#include "engine/core/services.h"
#include "engine/display/display.h"
#include "engine/display/update_rects.h"
#include "engine/imaging/image.h"
#include "engine/platform/platform.h"
#include "platform/headless/headless_device.h"
#include "platform/headless/headless_host.h"
#include "platform/headless/headless_presenter.h"

// A colour value: red in the low byte.
constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16; }

// Colours that every back-end shows exactly: each lies in the Omnipalette and
// survives a 5-6-5 device pixel.
constexpr uint32_t kBlack = Rgb(0, 0, 0);
constexpr uint32_t kWhite = Rgb(255, 255, 255);
constexpr uint32_t kRed = Rgb(255, 0, 0);
constexpr uint32_t kGreen = Rgb(0, 255, 0);
constexpr uint32_t kBlue = Rgb(0, 0, 255);
constexpr uint32_t kYellow = Rgb(255, 255, 0);
constexpr uint32_t kCyan = Rgb(0, 255, 255);
constexpr uint32_t kMagenta = Rgb(255, 0, 255);
constexpr uint32_t kDarkRed = Rgb(24, 8, 8);
constexpr uint32_t kDarkBlue = Rgb(8, 8, 24);

struct Backend {
  const char* name;
  bool device;
  int32_t bits;
};
inline void PrintTo(const Backend& backend, std::ostream* os) { *os << backend.name; }

// Failures name the code rather than dumping its bytes.
inline void PrintTo(ExitCode code, std::ostream* os) { *os << "ExitCode(" << ToInt(code) << ")"; }

inline void SetColour(Image& picture, int32_t x, int32_t y, uint32_t colour) {
  uint8_t* p = picture.PixelAt(x, y);
  p[0] = uint8_t(colour >> 16);
  p[1] = uint8_t(colour >> 8);
  p[2] = uint8_t(colour);
}

// The colour of pixel (x, y) of a 24- or 8-bit picture.
inline uint32_t ColourOf(Image& picture, int32_t x, int32_t y) {
  const uint8_t* p = picture.PixelAt(x, y);
  if (picture.BitCount() == 8) p = picture.pixels.Colours() + 4 * p[0];
  return Rgb(p[2], p[1], p[0]);
}

class DisplayFixture : public ::testing::Test {
 protected:
  static constexpr int32_t kSide = 6;  // the test sprite is kSide x kSide

  void SetUp() override {
    services.traceSink = [this](const char* text) { traces.push_back(text); };
  }
  void TearDown() override { display.reset(); }

  bool Traced(const std::string& text) const {
    for (const auto& t : traces)
      if (t == text) return true;
    return false;
  }
  // The exit code requested, if any.
  std::optional<ExitCode> RequestedExit() const {
    if (!services.ExitPending()) return std::nullopt;
    return services.PendingExitCode();
  }

  // A display of width x height at `bits`, on the device when `withDevice`
  // (and the back-end chosen as `choice` says). The working depth is set
  // first, as the Viewer sets it before the start.
  void Start(int32_t width, int32_t height, int32_t bits, bool withDevice,
             BackEndChoice choice = BackEndChoice::ByDepth) {
    display.reset();  // before the presenter and device it uses
    process.nSurfaceBits = bits <= 8 ? 8 : 24;
    presenter = std::make_unique<HeadlessPresenter>(width, height);
    device = std::make_unique<HeadlessDevice>(width, height, bits);
    platform = std::make_unique<Platform>(
        Platform{host, nullptr, presenter.get(), withDevice ? device.get() : nullptr});
    platform->backEnd = choice;
    display = std::make_unique<Display>(*platform, services, process);
    display->bGeneralBlit = generalBlit;
    ASSERT_EQ(display->DXInit(nullptr, width, height, bits), 1);
    mapping.Set(rcWorld, Rect{0, 0, display->Width(), display->Height()});
  }
  void Start(const Backend& backend) { Start(640, 480, backend.bits, backend.device); }

  int32_t W() const { return display->Width(); }
  int32_t H() const { return display->Height(); }

  uint32_t ScreenPixel(int32_t x, int32_t y) const {
    return display->bUseDevice ? device->ScreenPixel(x, y) : presenter->Pixel(x, y);
  }
  uint32_t SurfacePixel(const SurfaceRef& surface, int32_t x, int32_t y) const {
    if (display->bUseDevice) return device->Pixel(surface.device, x, y);
    EXPECT_TRUE(Display::MemorySettle(*surface.memory));
    return ColourOf(*surface.memory->pImage, x, y);
  }
  // Counts the screen pixels that are not `colour` inside [0, w) x [0, h).
  int CountScreenPixelsOtherThan(uint32_t colour, int32_t w, int32_t h) const {
    int count = 0;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        if (ScreenPixel(x, y) != colour) ++count;
    return count;
  }

  // A picture in the display's working depth, remapped as the loader does.
  std::unique_ptr<Image> Solid(int32_t width, int32_t height, uint32_t colour) {
    auto picture = std::make_unique<Image>();
    EXPECT_TRUE(picture->Create(24, width, height));
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) SetColour(*picture, x, y, colour);
    return picture;
  }
  void Remap(Image& picture) {
    if (process.nSurfaceBits == 8) picture.RemapToOmnipaletteKeyed();
  }

  // The sprite: one colour per column, and one transparent pixel at (1, 1).
  // It turns on a canvas of its own width, so at angle 0 it is drawn as is.
  static uint32_t SpriteColour(int32_t x, int32_t y) {
    static const uint32_t columns[kSide] = {kRed, kGreen, kBlue, kYellow, kCyan, kMagenta};
    return (x == 1 && y == 1) ? kWhite : columns[x];
  }
  std::unique_ptr<Image> MakeSprite() {
    auto sprite = std::make_unique<Image>();
    EXPECT_TRUE(sprite->Create(24, kSide, kSide));
    for (int32_t y = 0; y < kSide; ++y)
      for (int32_t x = 0; x < kSide; ++x) SetColour(*sprite, x, y, SpriteColour(x, y));
    Remap(*sprite);
    sprite->rotateInWidth = 1;
    sprite->name = "frog";
    return sprite;
  }
  int32_t AddSprite(Image* sprite, ItemBlit blit = ItemBlit::Keyed,
                    const CoordMapping* map = nullptr) {
    return display->AddObject(sprite, map, kSide, kSide, kSide, kSide, 0, 0, blit,
                              kTransparentColour, 0, 0);
  }

  // One frame as the frame cycle composes it: a step that fails does not
  // stop the frame (the tests look at what reached the screen).
  void Frame(ItemPass pass = ItemPass::Draw) {
    (void)display->DrawList(rects, DrawListPass::RestoreBackdrop);
    display->UpdateDrawList(rects);
    (void)display->BlitItems(pass);
    (void)display->DrawList(rects, DrawListPass::Present);
  }

  // The sprite centred on (px, py): every pixel inside the item clip shows
  // the sprite (or `under` where it is transparent); the last column and row
  // of the screen, which the item clip leaves out, show `under`.
  void ExpectSpriteAt(int32_t px, int32_t py, uint32_t under = kBlack) {
    for (int32_t j = 0; j < kSide; ++j) {
      for (int32_t i = 0; i < kSide; ++i) {
        const int32_t sx = px - kSide / 2 + i;
        const int32_t sy = py - kSide / 2 + j;
        if (sx < 0 || sy < 0 || sx >= W() || sy >= H()) continue;
        const bool clipped = sx == W() - 1 || sy == H() - 1;
        const uint32_t sprite = SpriteColour(i, j);
        const uint32_t expected = (clipped || sprite == kWhite) ? under : sprite;
        EXPECT_EQ(ScreenPixel(sx, sy), expected)
            << "sprite pixel " << i << "," << j << " at screen " << sx << "," << sy;
      }
    }
  }
  // Nothing but `colour` in the sprite's square centred on (px, py).
  void ExpectSquareIs(int32_t px, int32_t py, uint32_t colour) {
    for (int32_t j = 0; j < kSide; ++j)
      for (int32_t i = 0; i < kSide; ++i)
        EXPECT_EQ(ScreenPixel(px - kSide / 2 + i, py - kSide / 2 + j), colour)
            << "at " << px - kSide / 2 + i << "," << py - kSide / 2 + j;
  }

  HeadlessHost host;
  // The display's own services and process values: each test starts afresh.
  Services services{host};
  ProcessState process;
  std::vector<std::string> traces;
  std::unique_ptr<HeadlessPresenter> presenter;
  std::unique_ptr<HeadlessDevice> device;
  std::unique_ptr<Platform> platform;
  std::unique_ptr<Display> display;
  // The next Start's displays draw every blit through the general path.
  bool generalBlit = false;
  UpdateRectList rects;
  CoordMapping mapping;
};

// Runs a test on every back-end: memory at 32 and 8 bits, device at 24 and 16.
class EveryBackend : public DisplayFixture, public ::testing::WithParamInterface<Backend> {};

inline const Backend kBackends[] = {
    {"Memory32", false, 32}, {"Memory8", false, 8}, {"Device24", true, 24}, {"Device16", true, 16}};

inline std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
  return info.param.name;
}

// Display sizes, the back-end choice, and the near-white rules of the backdrop
// and the XOR buffer.
#include "display_fixture.h"

namespace {

class DisplayModes : public DisplayFixture {};

// The table's entry for the screen's width stands when the screen is at least
// as tall as it; any other screen is used at its own size.
TEST_F(DisplayModes, SizeComesFromTheTableOrFromTheScreen) {
  struct Case {
    int32_t width, height;
    int32_t displayWidth, displayHeight, mode;
  };
  const Case cases[] = {
      {640, 480, 640, 480, 0},      {800, 600, 800, 600, 1},      {1024, 768, 1024, 768, 2},
      {1152, 864, 1152, 864, -1},   {1152, 882, 1152, 882, 3},    {1152, 900, 1152, 882, 3},
      {1280, 720, 1280, 720, -1},   {1280, 800, 1280, 800, -1},   {1280, 1024, 1280, 1024, 4},
      {1366, 768, 1366, 768, -1},   {1600, 900, 1600, 900, -1},   {1600, 1200, 1600, 1200, 5},
      {1920, 1080, 1920, 1080, -1}, {2560, 1440, 2560, 1440, -1}, {3840, 2160, 3840, 2160, -1},
  };
  for (bool device : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << (device ? " device" : ""));
      display.reset();
      services.ClearExitRequest();
      Start(c.width, c.height, device ? 16 : 32, device);
      EXPECT_FALSE(services.ExitPending());
      EXPECT_EQ(display->nMode, c.mode);
      EXPECT_EQ(W(), c.displayWidth);
      EXPECT_EQ(H(), c.displayHeight);
      int32_t width = 0, height = 0;
      if (device) {
        DevicePixelFormat format;
        ASSERT_EQ(this->device->Describe(display->back.device, width, height, format),
                  SurfaceResult::Ok);
      } else {
        width = display->back.memory->pImage->Width();
        height = display->back.memory->pImage->Height();
      }
      EXPECT_EQ(width, c.displayWidth);
      EXPECT_EQ(height, c.displayHeight);
    }
  }
}

// By the depth, the device serves only 16- and 24-bit displays; asked for,
// the device serves 32 bits too (never a palette), and memory any depth.
TEST_F(DisplayModes, DeviceServesOnly16And24BitsUnlessAskedFor) {
  using enum BackEndChoice;
  struct Case {
    int32_t bits;
    bool device;
    BackEndChoice choice;
    int32_t expected;
  };
  const Case cases[] = {
      {16, true, ByDepth, 1}, {24, true, ByDepth, 1},  {8, true, ByDepth, 0},
      {32, true, ByDepth, 0}, {16, false, ByDepth, 0}, {24, false, ByDepth, 0},
      {16, true, Memory, 0},  {24, true, Memory, 0},   {32, true, Device, 1},
      {24, true, Device, 1},  {8, true, Device, 0},    {32, false, Device, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.bits << " bits, device " << c.device << ", choice " << int(c.choice));
    display.reset();
    Start(1024, 768, c.bits, c.device, c.choice);
    EXPECT_EQ(display->bUseDevice, c.expected);
    EXPECT_EQ(display->primary.device != 0, c.expected == 1);
    EXPECT_EQ(display->primary.memory != nullptr, c.expected == 0);
    EXPECT_EQ(process.nSurfaceBits, c.bits <= 8 ? 8 : 24);
  }
}

// A screen lower than its width's table entry shows the whole backdrop, its
// first row on the screen's first row and its last on the last, on both
// back-ends.
TEST_F(DisplayModes, LowerScreenShowsTheWholeBackdrop) {
  for (bool device : {false, true}) {
    SCOPED_TRACE(device ? "device" : "memory");
    display.reset();
    Start(1280, 800, device ? 16 : 32, device);
    std::unique_ptr<Image> picture = Solid(640, 400, kBlack);
    for (int32_t x = 0; x < 640; ++x) {
      SetColour(*picture, x, 0, kRed);
      SetColour(*picture, x, 399, kGreen);
    }
    ASSERT_EQ(display->SetBackdrop(picture.get(), 0), 1);
    EXPECT_EQ(ScreenPixel(100, 0), kRed);
    EXPECT_EQ(ScreenPixel(100, 2), kBlack);
    EXPECT_EQ(ScreenPixel(1279, 799), kGreen);
    EXPECT_EQ(ScreenPixel(1279, 797), kBlack);
  }
}

TEST_F(DisplayModes, SolidWhiteBecomesNearWhiteWhereItMustStayVisible) {
  // The reference pictures: a fill remapped the way an 8-bit backdrop is.
  auto remapped = [](uint32_t colour) {
    auto picture = std::make_unique<Image>();
    EXPECT_TRUE(picture->Create(24, 640, 480));
    picture->Fill(int(colour & 0xFF), int((colour >> 8) & 0xFF), int(colour >> 16));
    picture->RemapToOmnipalette();
    return picture;
  };
  auto same = [](const Image& a, const Image& b) {
    return a.BitCount() == b.BitCount() && a.ImageBytes() == b.ImageBytes() &&
           std::memcmp(a.pixels.Data(), b.pixels.Data(), size_t(a.ImageBytes())) == 0;
  };

  Start(640, 480, 8, false);
  ASSERT_EQ(display->SetBackdrop(nullptr, 0xFFFFFF), 1);
  display->AddXorBuffer(nullptr, 0xFFFFFF);
  std::unique_ptr<Image> nearWhite = remapped(0xFDFDFD);
  ASSERT_FALSE(same(*nearWhite, *remapped(0xFFFFFF)));  // the two can be told apart
  EXPECT_TRUE(same(*display->pBackdropImage, *nearWhite));
  EXPECT_TRUE(same(*display->pXorBuffer, *nearWhite));

  for (int32_t bits : {16, 24, 32}) {
    SCOPED_TRACE(bits);
    display.reset();
    Start(640, 480, bits, bits != 32);
    ASSERT_EQ(display->SetBackdrop(nullptr, 0xFFFFFF), 1);
    display->AddXorBuffer(nullptr, 0xFFFFFF);
    EXPECT_EQ(ColourOf(*display->pBackdropImage, 10, 10), kWhite);
    EXPECT_EQ(ColourOf(*display->pXorBuffer, 10, 10), Rgb(0xFD, 0xFD, 0xFD));
    // Other colours are kept as given.
    display->AddXorBuffer(nullptr, kCyan);
    EXPECT_EQ(ColourOf(*display->pXorBuffer, 10, 10), kCyan);
  }
}

TEST_F(DisplayModes, PicturesGivenAreScaledInPlaceAndTheFirstBackdropIsKept) {
  Start(640, 480, 32, false);
  std::unique_ptr<Image> picture = Solid(64, 48, kRed);
  ASSERT_EQ(display->SetBackdrop(picture.get(), 0), 1);
  EXPECT_EQ(picture->Width(), 640);
  EXPECT_EQ(picture->Height(), 480);
  std::unique_ptr<Image> other = Solid(10, 10, kGreen);
  ASSERT_EQ(display->SetBackdrop(other.get(), kBlue), 1);
  EXPECT_EQ(other->Width(), 10);  // not used at all
  EXPECT_EQ(ScreenPixel(300, 300), kRed);
  EXPECT_EQ(display->RestoreLostObjects(), 1);  // nothing is ever lost in memory
}

}  // namespace

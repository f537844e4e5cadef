#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/sdl/sdl_host.h"

namespace {

// The desktop's scale as `--scale auto` reads it: GDK_SCALE first (a whole
// number), else Xft.dpi of the X resources over 96; 0 when neither says.
TEST(DesktopScaleTest, GdkScaleThenXftDpi) {
  const struct {
    const char* label;
    const char* gdkScale;
    const char* resources;
    double expected;
  } cases[] = {
      {"nothing set", nullptr, nullptr, 0},
      {"GDK_SCALE", "2", nullptr, 2},
      {"GDK_SCALE wins over the resources", "3", "Xft.dpi:\t96\n", 3},
      {"GDK_SCALE that is no whole number", "1.5", nullptr, 0},
      {"GDK_SCALE zero", "0", nullptr, 0},
      {"empty GDK_SCALE, then the resources", "", "Xft.dpi:\t192\n", 2},
      {"Xft.dpi among other resources", nullptr,
       "Xcursor.size:\t24\nXft.antialias:\t1\nXft.dpi:\t144\nXft.hinting:\t1\n", 1.5},
      {"Xft.dpi on the last line without a newline", nullptr, "Xft.rgba:\trgb\nXft.dpi: 120", 1.25},
      {"no Xft.dpi", nullptr, "Xft.antialias:\t1\n", 0},
      {"a look-alike key", nullptr, "MyXft.dpi:\t192\n", 0},
      {"Xft.dpi that is no number", nullptr, "Xft.dpi:\thigh\n", 0},
      {"negative Xft.dpi", nullptr, "Xft.dpi:\t-96\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_DOUBLE_EQ(DesktopScale(c.gdkScale, c.resources), c.expected);
  }
}

// A scaled show's desktop copy is every N-th pixel of the desktop, so that
// enlarged it is the desktop again where the desktop is made of N x N blocks.
TEST(DesktopScaleTest, DesktopCopyTakesEveryNthPixel) {
  for (const int32_t scale : {1, 2, 3}) {
    SCOPED_TRACE(scale);
    SdlHost host("");
    host.scale = scale;
    DesktopPicture& desktop = host.desktop;
    desktop.width = 7 * scale + scale - 1;  // a part block at the edge
    desktop.height = 5 * scale;
    desktop.bgr.resize(size_t(desktop.width) * size_t(desktop.height) * 3);
    for (size_t i = 0; i < desktop.bgr.size(); ++i) desktop.bgr[i] = uint8_t(i * 7 + i / 5);
    const int32_t w = 7, h = 5;
    std::vector<uint8_t> copy(size_t(w) * h * 3);
    ASSERT_TRUE(host.CopyDesktop(w, h, copy.data(), w * 3));
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        const uint8_t* want = desktop.bgr.data() +
                              (size_t(y * scale) * size_t(desktop.width) + size_t(x * scale)) * 3;
        const uint8_t* got = copy.data() + (size_t(y) * w + size_t(x)) * 3;
        ASSERT_TRUE(std::equal(got, got + 3, want)) << x << "," << y;
      }
    }
  }
}

}  // namespace

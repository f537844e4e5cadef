// One stage over several screens: what each monitor's presenter is handed.
#include "platform/headless/span_presenter.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "engine/imaging/image.h"

namespace {

// Records every call at the coordinates it arrives with.
class Recorder : public ScreenPresenter {
 public:
  // Notes only the rectangle and the position. The picture is ignored, so an empty one will do for
  // the tests.
  void Present(const Image&, const Rect& source, int32_t x, int32_t y) override {
    calls.push_back("P " + Text(source) + " at " + std::to_string(x) + "," + std::to_string(y));
  }
  void SetPixel(int32_t x, int32_t y, uint32_t) override {
    calls.push_back("S " + std::to_string(x) + "," + std::to_string(y));
  }
  // Keeps the pointer, not the entries, so a test can check that the very same table was passed
  // on.
  void RealisePalette(const uint8_t* entries) override { palette = entries; }
  // Answers true once for each time the flag is set, since reading it clears it.
  bool ScreenReplaced() override { return std::exchange(replaced, false); }
  static std::string Text(const Rect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "-" + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
  }
  std::vector<std::string> calls;
  const uint8_t* palette = nullptr;
  bool replaced = false;
};

// A stage of two monitors with a gap: [0,100) x [0,50) and [120,200) x [20,80).
struct SpanFixture {
  // The span is given the addresses of these two recorders, so a fixture is used where it is made
  // and not copied.
  Recorder left, right;
  SpanPresenter span{{{Rect{0, 0, 100, 50}, &left}, {Rect{120, 20, 200, 80}, &right}}};
};

// A part cut off at the left or top moves the source by the same amount. Across the border, the
// right monitor begins 30 columns and 10 rows into the picture, so its source starts at (2 + 30, 3
// + 10) = (32, 13).
TEST(SpanPresenter, EachMonitorGetsItsPartAtItsOwnCoordinates) {
  struct Case {
    const char* what;
    Rect source;
    int32_t x, y;
    std::vector<std::string> left, right;
  };
  const Case cases[] = {
      {"inside the left", {5, 6, 15, 16}, 10, 20, {"P 5,6-15,16 at 10,20"}, {}},
      {"inside the right", {0, 0, 10, 10}, 150, 30, {}, {"P 0,0-10,10 at 30,10"}},
      {"in the gap only", {0, 0, 10, 10}, 105, 0, {}, {}},
      {"below the left, above the right", {0, 0, 10, 10}, 50, 60, {}, {}},
      // From (90, 10) to (130, 40) of the stage, out of the picture at (2, 3).
      {"across the border",
       {2, 3, 42, 33},
       90,
       10,
       {"P 2,3-12,33 at 90,10"},
       {"P 32,13-42,33 at 0,0"}},
      {"the whole stage",
       {0, 0, 200, 80},
       0,
       0,
       {"P 0,0-100,50 at 0,0"},
       {"P 120,20-200,80 at 0,0"}},
  };
  const Image picture;
  for (const Case& c : cases) {
    // A new fixture for each case, because the recorders only ever append calls.
    SpanFixture f;
    f.span.Present(picture, c.source, c.x, c.y);
    EXPECT_EQ(f.left.calls, c.left) << c.what;
    EXPECT_EQ(f.right.calls, c.right) << c.what;
  }
  SpanFixture f;
  // Right and bottom edges are exclusive: (99, 49) is the left monitor's last pixel and (100, 10)
  // already lies in the gap. (199, 79) becomes (79, 59) on the right one, and (150, 10) is dropped
  // because that monitor starts at row 20.
  for (const auto& [x, y] : std::vector<std::pair<int32_t, int32_t>>{
           {0, 0}, {99, 49}, {100, 10}, {120, 20}, {199, 79}, {110, 30}, {150, 10}})
    f.span.SetPixel(x, y, 0);
  EXPECT_EQ(f.left.calls, (std::vector<std::string>{"S 0,0", "S 99,49"}));
  EXPECT_EQ(f.right.calls, (std::vector<std::string>{"S 0,0", "S 79,59"}));
}

TEST(SpanPresenter, PaletteGoesToAllAndAnyReplacedScreenCounts) {
  SpanFixture f;
  const std::array<uint8_t, 1024> entries{};
  f.span.RealisePalette(entries.data());
  EXPECT_EQ(f.left.palette, entries.data());
  EXPECT_EQ(f.right.palette, entries.data());
  EXPECT_FALSE(f.span.ScreenReplaced());
  f.right.replaced = true;
  EXPECT_TRUE(f.span.ScreenReplaced());
  EXPECT_FALSE(f.span.ScreenReplaced());  // told once
  // With both flags set, stopping at the first true answer would leave the other flag standing,
  // and the same change would be reported again on a later call.
  f.left.replaced = f.right.replaced = true;
  EXPECT_TRUE(f.span.ScreenReplaced());
  // Both were asked: neither says so again.
  EXPECT_FALSE(f.left.replaced);
  EXPECT_FALSE(f.right.replaced);
}

}  // namespace

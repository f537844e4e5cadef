// The full-screen saver's screens: the settings as stored in win.ini, the
// monitors they choose on desks of several layouts, the show scale, and the
// arithmetic of the enlargement.
#include "platform/win32/screen_layout.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using Kind = MonitorChoice::Kind;

// The settings read from `stored` (key to value).
Status Read(const std::map<std::string, std::string>& stored, ScreenSettings& settings) {
  // The reader asks for its values through a lookup function, so a map can take the place of
  // win.ini. The settings go through untouched, and the tests can see what a read does to earlier
  // values.
  return ReadScreenSettings(
      [&stored](const std::string& key) -> std::optional<std::string> {
        const auto it = stored.find(key);
        // A key that is not stored is told apart from one stored empty. The first two cases below
        // expect the defaults from both.
        if (it == stored.end()) return std::nullopt;
        return it->second;
      },
      settings);
}

// Words are read in either case and blanks around values are dropped. In " 2, 1 ,2" the second 2
// is dropped as a repeat and the written order stays, which gives {2, 1}.
TEST(ScreenSettings, ReadsEveryKeyAndKeepsTheDefaultsForTheRest) {
  struct Case {
    std::map<std::string, std::string> stored;
    Kind kind;
    std::vector<int32_t> numbers;
    bool span;
    bool automatic;
    // Compared only where the scale is not automatic.
    int32_t factor;
    BackdropFit fit;
  };
  const Case cases[] = {
      {{}, Kind::All, {}, false, true, 1, BackdropFit::Fill},
      {{{"Monitors", ""}, {"Scale", " "}}, Kind::All, {}, false, true, 1, BackdropFit::Fill},
      {{{"Monitors", "Primary"}}, Kind::Primary, {}, false, true, 1, BackdropFit::Fill},
      {{{"Monitors", " 2, 1 ,2"}, {"Span", "1"}},
       Kind::Listed,
       {2, 1},
       true,
       true,
       1,
       BackdropFit::Fill},
      {{{"Scale", "3"}, {"BackdropFit", "STRETCH"}},
       Kind::All,
       {},
       false,
       false,
       3,
       BackdropFit::Stretch},
      {{{"Scale", "Auto"}, {"BackdropFit", "fit"}, {"Span", "0"}, {"Monitors", "all"}},
       Kind::All,
       {},
       false,
       true,
       1,
       BackdropFit::Fit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.stored));
    ScreenSettings settings;
    // Starting from the opposite of the expected value catches a reader that leaves span alone
    // when no Span key is stored.
    settings.span = !c.span;  // what was there before is replaced
    const Status read = Read(c.stored, settings);
    ASSERT_TRUE(read.Ok()) << read.Message();
    EXPECT_EQ(settings.monitors.kind, c.kind);
    EXPECT_EQ(settings.monitors.numbers, c.numbers);
    EXPECT_EQ(settings.span, c.span);
    EXPECT_EQ(settings.scale.automatic, c.automatic);
    if (!c.automatic) {
      EXPECT_EQ(settings.scale.factor, c.factor);
    }
    EXPECT_EQ(settings.backdropFit, c.fit);
  }
}

// Each pair is read alone, so the refusal can come from that value only. Monitor numbers 0 and 65
// and scales 0 and 9 lie outside the ranges taken; an empty item, as in "1,,2", spoils the whole
// list.
TEST(ScreenSettings, RefusesWhatItCannotReadAndSaysWhich) {
  const std::pair<std::string, std::string> bad[] = {
      {"Monitors", "left"}, {"Monitors", "1,,2"},    {"Monitors", "0"},        {"Monitors", "65"},
      {"Monitors", "-1"},   {"Monitors", "1;2"},     {"Span", "yes"},          {"Span", "2"},
      {"Scale", "0"},       {"Scale", "9"},          {"Scale", "1.5"},         {"Scale", "2x"},
      {"Scale", "-2"},      {"BackdropFit", "zoom"}, {"BackdropFit", "fill!"},
  };
  for (const auto& [key, value] : bad) {
    SCOPED_TRACE(key + "=" + value);
    ScreenSettings settings;
    // True is not the default, so a reader that resets the settings before it refuses is caught by
    // the last check.
    settings.span = true;
    const Status read = Read({{key, value}}, settings);
    EXPECT_FALSE(read.Ok());
    // The message must quote the setting in the form key=value, so that the user can find the
    // line.
    EXPECT_NE(read.Message().find(key + "=" + value), std::string::npos) << read.Message();
    EXPECT_TRUE(settings.span) << "a refusal leaves the settings as they were";
  }
}

// Desks as the system may report them, in its own (not the numbering's)
// order.
const std::vector<MonitorArea> kSideBySide = {
    {{1920, 0, 4480, 1440}, false, 96},
    {{0, 0, 1920, 1080}, true, 96},
};
// By number these are entries 0, 2 and 1: the list order differs from the left-to-right order on
// purpose. No monitor covers the columns from 2560 to 3000.
const std::vector<MonitorArea> kWithGap = {
    {{0, 0, 1280, 1024}, true, 96},
    {{3000, 200, 4024, 968}, false, 96},
    {{1280, 0, 2560, 720}, false, 96},
};
// Both left edges are 0, so the top edge decides: the monitor at -1440 is number 1, although the
// other one is the primary.
const std::vector<MonitorArea> kStacked = {
    {{0, 0, 1920, 1080}, true, 96},
    {{0, -1440, 2560, 0}, false, 96},
};

// Numbers start at 1 and follow the position on the desk, not the order reported. A list plays in
// its written order: {3, 1} puts the third monitor first. Numbers without a monitor are dropped,
// so {5, 2} leaves 2; if none is left, as with {9}, monitor 1 plays.
TEST(ScreenLayout, ChoosesTheMonitorsByNumberLeftToRightThenTopToBottom) {
  struct Case {
    const char* name;
    const std::vector<MonitorArea>* desk;
    MonitorChoice choice;
    std::vector<Rect> chosen;
    // The smallest rectangle around the chosen monitors. It may take in others: 3 and 1 of the
    // desk with the gap also enclose 2.
    Rect box;
  };
  const Case cases[] = {
      {"all side by side",
       &kSideBySide,
       {Kind::All, {}},
       {{0, 0, 1920, 1080}, {1920, 0, 4480, 1440}},
       {0, 0, 4480, 1440}},
      {"primary", &kSideBySide, {Kind::Primary, {}}, {{0, 0, 1920, 1080}}, {0, 0, 1920, 1080}},
      {"second", &kSideBySide, {Kind::Listed, {2}}, {{1920, 0, 4480, 1440}}, {1920, 0, 4480, 1440}},
      {"all with a gap",
       &kWithGap,
       {Kind::All, {}},
       {{0, 0, 1280, 1024}, {1280, 0, 2560, 720}, {3000, 200, 4024, 968}},
       {0, 0, 4024, 1024}},
      {"third and first",
       &kWithGap,
       {Kind::Listed, {3, 1}},
       {{3000, 200, 4024, 968}, {0, 0, 1280, 1024}},
       {0, 0, 4024, 1024}},
      {"above comes first",
       &kStacked,
       {Kind::Listed, {1}},
       {{0, -1440, 2560, 0}},
       {0, -1440, 2560, 0}},
      {"stacked all",
       &kStacked,
       {Kind::All, {}},
       {{0, -1440, 2560, 0}, {0, 0, 1920, 1080}},
       {0, -1440, 2560, 1080}},
      {"numbers beyond the desk are skipped",
       &kStacked,
       {Kind::Listed, {5, 2}},
       {{0, 0, 1920, 1080}},
       {0, 0, 1920, 1080}},
      {"nothing left: the first plays",
       &kWithGap,
       {Kind::Listed, {9}},
       {{0, 0, 1280, 1024}},
       {0, 0, 1280, 1024}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The results are indices into the desk as given, not monitor numbers: on the desk with the
    // gap, number 3 is index 1.
    const std::vector<size_t> chosen = PlayingMonitors(*c.desk, c.choice);
    std::vector<Rect> rects;
    for (size_t i : chosen) rects.push_back((*c.desk)[i].rect);
    EXPECT_EQ(rects, c.chosen);
    EXPECT_EQ(BoundingBox(*c.desk, chosen), c.box);
  }
  // With no monitors at all there is no first one to fall back on, so the result must be empty.
  EXPECT_TRUE(PlayingMonitors({}, MonitorChoice{}).empty());
}

// The window is in desktop coordinates, the stage in those of its window. With a show for each
// monitor, the 4K window at 1920 has a stage from 0 to 3840; the same monitor alone gets a window
// over the whole screen and a stage from 1920 to 5760.
TEST(ScreenLayout, PlansOneWindowPerShowOrOneStageForTheSpan) {
  const std::vector<MonitorArea> single = {{{0, 0, 640, 480}, true, 96}};
  // Automatic scales here are 1 and 2 (1080 and 2160 rows), so a span, which takes the smallest,
  // plays at 1.
  const std::vector<MonitorArea> mixed = {
      {{0, 0, 1920, 1080}, true, 96}, {{1920, 0, 5760, 2160}, false, 96},  // a 4K monitor beside it
  };
  const Rect mixedScreen{0, 0, 5760, 2160};
  struct Case {
    const char* name;
    const std::vector<MonitorArea>* desk;
    Rect virtualScreen;
    ScreenSettings settings;
    std::vector<SaverPlacement> shows;
    // Expected only where several shows leave a monitor out. A single chosen monitor needs no
    // cover, since its window already spans the whole screen.
    bool cover;
  };
  const auto settings = [](MonitorChoice monitors, bool span, ScaleChoice scale) {
    ScreenSettings s;
    s.monitors = std::move(monitors);
    s.span = span;
    s.scale = scale;
    return s;
  };
  const ScaleChoice automatic{true, 1};
  // The device flag is expected where one show plays on the primary monitor alone, whatever its
  // scale, and not for a span or for several shows. In the stacked span the box starts at -1440,
  // so its stage is 1440 + 1080 = 2520 rows high from 0.
  const Case cases[] = {
      {"one monitor: as the saver always played",
       &single,
       {0, 0, 640, 480},
       ScreenSettings{},
       {{{0, 0, 640, 480}, {0, 0, 640, 480}, 1, true}},
       false},
      {"every monitor at its own scale",
       &mixed,
       mixedScreen,
       ScreenSettings{},
       {{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 1, false},
        {{1920, 0, 5760, 2160}, {0, 0, 3840, 2160}, 2, false}},
       false},
      {"the second alone: over the whole screen, no device",
       &mixed,
       mixedScreen,
       settings({Kind::Listed, {2}}, false, automatic),
       {{mixedScreen, {1920, 0, 5760, 2160}, 2, false}},
       false},
      {"the primary alone, scaled: the device may draw",
       &mixed,
       mixedScreen,
       settings({Kind::Primary, {}}, false, {false, 2}),
       {{mixedScreen, {0, 0, 1920, 1080}, 2, true}},
       false},
      {"span: one stage at the smallest scale",
       &mixed,
       mixedScreen,
       settings({Kind::All, {}}, true, automatic),
       {{mixedScreen, mixedScreen, 1, false}},
       false},
      {"span at a fixed scale",
       &mixed,
       mixedScreen,
       settings({Kind::All, {}}, true, {false, 3}),
       {{mixedScreen, mixedScreen, 3, false}},
       false},
      {"two of three: the third under the black cover",
       &kWithGap,
       {0, 0, 4024, 1024},
       settings({Kind::Listed, {1, 3}}, false, automatic),
       {{{0, 0, 1280, 1024}, {0, 0, 1280, 1024}, 1, false},
        {{3000, 200, 4024, 968}, {0, 0, 1024, 768}, 1, false}},
       true},
      {"stacked, span: the box begins above the primary",
       &kStacked,
       {0, -1440, 2560, 1080},
       settings({Kind::All, {}}, true, automatic),
       {{{0, -1440, 2560, 1080}, {0, 0, 2560, 2520}, 1, false}},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FullScreenPlan plan = PlanFullScreen(*c.desk, c.virtualScreen, c.settings);
    // Must stop the test when the counts differ, because the loop below indexes both lists by the
    // expected count.
    ASSERT_EQ(plan.shows.size(), c.shows.size());
    for (size_t i = 0; i < c.shows.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(plan.shows[i].window, c.shows[i].window);
      EXPECT_EQ(plan.shows[i].stage, c.shows[i].stage);
      EXPECT_EQ(plan.shows[i].scale, c.shows[i].scale);
      EXPECT_EQ(plan.shows[i].device, c.shows[i].device);
    }
    EXPECT_EQ(plan.cover, c.cover);
  }
}

// An automatic scale is dpi / 96 rounded down when dpi is above 96, otherwise height / 1080
// rounded down and kept within 1 to 8. So 144 dpi gives 1 even at 2160 rows, 2159 rows give 1, 768
// rows are raised to 1, and 17280 rows would give 16 but stop at 8.
TEST(ScreenLayout, ScaleFollowsTheSettingTheDesktopOrTheHeight) {
  struct Case {
    ScaleChoice choice;
    int32_t width, height, dpi;
    int32_t scale;
  };
  const Case cases[] = {
      // The height rule: the largest N keeping 1080 logical rows.
      {{true, 1}, 1920, 1080, 96, 1},
      {{true, 1}, 2560, 1440, 96, 1},
      {{true, 1}, 3840, 2160, 96, 2},
      {{true, 1}, 3840, 2159, 0, 1},
      {{true, 1}, 7680, 4320, 0, 4},
      {{true, 1}, 1024, 768, 96, 1},
      {{true, 1}, 30720, 17280, 0, 8},
      // The desk's own scale, rounded down, wins where it says more than
      // 100%.
      {{true, 1}, 1920, 1080, 192, 2},
      {{true, 1}, 3840, 2160, 144, 1},
      {{true, 1}, 3840, 2160, 288, 3},
      // Asked for: taken as it is.
      {{false, 3}, 1920, 1080, 96, 3},
      {{false, 1}, 3840, 2160, 192, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " dpi " << c.dpi
                                    << (c.choice.automatic ? " auto" : " fixed"));
    EXPECT_EQ(ShowScaleFor(c.choice, c.width, c.height, c.dpi), c.scale);
  }
}

// Covers the row copy and the conversions between logical and physical pixels, which have to agree
// on the same factor.
TEST(ScreenLayout, EnlargementMakesEachLogicalPixelABlock) {
  const uint32_t row[] = {0x102030, 0xA0B0C0, 0x000001};
  const std::vector<uint32_t> expected3 = {0x102030, 0x102030, 0x102030, 0xA0B0C0, 0xA0B0C0,
                                           0xA0B0C0, 0x000001, 0x000001, 0x000001};
  // Room for 3 pixels times 3. The filler occurs in no expected pixel, so any place left unwritten
  // shows.
  std::vector<uint32_t> out(9, 0xFFFFFFFF);
  EnlargeRow(row, 3, 3, out.data());
  EXPECT_EQ(out, expected3);
  std::vector<uint32_t> same(3, 0);
  // At scale 1 the row is copied as it is; count and scale differ here, so swapping them would
  // show.
  EnlargeRow(row, 3, 1, same.data());
  EXPECT_EQ(same, std::vector<uint32_t>(row, row + 3));

  // All four edges are multiplied, not a corner and a size, so rectangles that touch in logical
  // pixels still touch when enlarged.
  EXPECT_EQ(PhysicalRect(Rect{3, 5, 10, 6}, 2), (Rect{6, 10, 20, 12}));
  EXPECT_EQ(PhysicalRect(Rect{3, 5, 10, 6}, 1), (Rect{3, 5, 10, 6}));
  // A size that N does not divide: the whole logical pixels only.
  EXPECT_EQ(LogicalSide(2561, 2), 1280);
  // Divides evenly, so nothing is lost; 2561 by 2 above leaves one physical column outside the
  // logical picture.
  EXPECT_EQ(LogicalSide(3840, 3), 1280);
  // Mouse positions: the cursor left of the monitor stays left of it.
  const std::pair<int32_t, int32_t> points[] = {{0, 0},   {1, 0},   {5, 2},
                                                {-1, -1}, {-2, -1}, {-3, -2}};
  // The division must round down, not towards zero as C++ does: -1 / 2 would be 0 and put a cursor
  // just left of the monitor on its first column. Expected is -1, and -3 gives -2.
  for (const auto& [physical, logical] : points)
    EXPECT_EQ(LogicalCoordinate(physical, 2), logical) << physical;
  // A scale of 1 must leave negative positions unchanged too.
  EXPECT_EQ(LogicalCoordinate(-7, 1), -7);
}

}  // namespace

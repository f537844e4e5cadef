// `gbx render --monitors`: the virtual screen of a layout, one show per
// monitor or one stage spanning them, against plain renders of the same movie.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "apps/gbx/png_writer.h"
#include "engine/core/monitor_layout.h"
#include "render/gbx_render.h"
#include "shell/show_fixture.h"
#include "status_assert.h"

using namespace show_fixture;
using namespace gbx_render;

namespace {

constexpr int32_t kFrames = 41;
constexpr int32_t kEvery = 20;  // frames 0, 20 and 40 are compared

std::string FrameFile(const std::string& folder, int32_t frame) {
  char name[32];
  std::snprintf(name, sizeof name, "/frame%05d.png", frame);
  return folder + name;
}

const uint8_t* At(const RgbPicture& p, int32_t x, int32_t y) {
  return p.rgb.data() + (size_t(y) * size_t(p.width) + size_t(x)) * 3;
}

// The first pixel of `area` (a rectangle of `whole`) that differs from `part`
// at (x - dx, y - dy), as "x,y"; empty when all agree.
std::string FirstDifference(const RgbPicture& whole, const Rect& area, const RgbPicture& part,
                            int32_t dx, int32_t dy) {
  for (int32_t y = area.top; y < area.bottom; ++y)
    for (int32_t x = area.left; x < area.right; ++x)
      if (!std::equal(At(whole, x, y), At(whole, x, y) + 3, At(part, x - dx, y - dy)))
        return std::to_string(x) + "," + std::to_string(y);
  return {};
}

// Pixels of `screen` inside no monitor that are not black.
int64_t LitOutside(const RgbPicture& screen, const std::vector<Rect>& areas) {
  int64_t lit = 0;
  for (int32_t y = 0; y < screen.height; ++y) {
    for (int32_t x = 0; x < screen.width; ++x) {
      bool inside = false;
      for (const Rect& a : areas)
        inside = inside || (x >= a.left && x < a.right && y >= a.top && y < a.bottom);
      const uint8_t* p = At(screen, x, y);
      if (!inside && (p[0] | p[1] | p[2]) != 0) ++lit;
    }
  }
  return lit;
}

struct Layout {
  const char* name;
  const char* text;
  int32_t bits;
  bool stars = false;  // a starfield movie, whose stars are single pixels, in place of the demo
  const char* options = "";  // given to every render of the case
};
void PrintTo(const Layout& layout, std::ostream* os) {
  *os << layout.text << " at " << layout.bits << (layout.stars ? ", stars " : " ")
      << layout.options;
}

// Mixed sizes side by side; three with a gap between two of them; one above
// another, at negative coordinates.
const Layout kLayouts[] = {
    {"two", "320x240+0+0,400x300+320+0", 32},
    {"three-gap", "200x150+0+0,160x120+260+30,240x180+420+0", 32},
    {"above", "320x240+0+0,256x160+40+-160", 32},
    {"two-device", "320x240+0+0,400x300+320+0", 16},
    {"above-8", "320x240+0+0,256x160+40+-160", 8},
    {"stars-gap", "200x150+0+0,160x120+260+30", 32, true},
    // Scaled: each monitor's show, and the stage, on the logical screen.
    {"two-scale-2", "320x240+0+0,400x300+320+0", 32, false, "--scale 2"},
    {"stars-scale-2", "200x150+0+0,160x120+260+30", 16, true, "--scale 2"},
};

class MonitorsRenderTest : public ::testing::TestWithParam<Layout> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(kGbx)) << kGbx;
    ASSERT_TRUE(std::filesystem::exists(kDemo)) << kDemo;
    ASSERT_TRUE(Succeeded(ParseMonitorLayout(GetParam().text, monitors)));
    box = LayoutBounds(monitors);
    for (const Rect& m : monitors) areas.push_back(m.Translated(-box.left, -box.top));
    if (GetParam().stars) {
      ProjectRecipe stars;
      stars.backdropMode = 0;
      stars.actorCount = 4;
      stars.patterned = true;
      dir.Write("stars.apj", ProjectBytes(stars));
    }
  }
  std::string Common() const {
    return (GetParam().stars ? dir.File("stars.apj") : kDemo) + " --bits " +
           std::to_string(GetParam().bits) + " --frames " + std::to_string(kFrames) + " --every " +
           std::to_string(kEvery) + " " + GetParam().options;
  }
  TempDir dir;
  std::vector<Rect> monitors;
  std::vector<Rect> areas;
  Rect box;
};

// Each monitor's rectangle shows what a render at that monitor's size shows.
TEST_P(MonitorsRenderTest, EachMonitorPlaysItsOwnShow) {
  std::string err;
  ASSERT_EQ(
      Gbx(Common() + " --monitors " + GetParam().text + " --out " + dir.File("all"), dir, err), 0)
      << err;
  for (size_t i = 0; i < monitors.size(); ++i) {
    const std::string size =
        std::to_string(monitors[i].Width()) + "x" + std::to_string(monitors[i].Height());
    const std::string out = dir.File("one" + std::to_string(i));
    ASSERT_EQ(Gbx(Common() + " --size " + size + " --out " + out, dir, err), 0) << err;
    for (int32_t frame = 0; frame < kFrames; frame += kEvery) {
      RgbPicture screen, alone;
      ASSERT_TRUE(Succeeded(ReadPng(FrameFile(dir.File("all"), frame), screen)));
      ASSERT_TRUE(Succeeded(ReadPng(FrameFile(out, frame), alone)));
      ASSERT_EQ(screen.width, box.Width());
      ASSERT_EQ(screen.height, box.Height());
      EXPECT_EQ(FirstDifference(screen, areas[i], alone, areas[i].left, areas[i].top), "")
          << "monitor " << i + 1 << ", frame " << frame;
      if (i == 0) {
        EXPECT_EQ(LitOutside(screen, areas), 0) << "frame " << frame;
      }
    }
  }
}

// With --span each monitor shows its part of one stage of the bounding box's
// size, and nothing is drawn where no monitor is.
TEST_P(MonitorsRenderTest, SpanShowsItsPartOfOneStage) {
  std::string err;
  ASSERT_EQ(Gbx(Common() + " --monitors " + GetParam().text + " --span --out " + dir.File("span"),
                dir, err),
            0)
      << err;
  const std::string size = std::to_string(box.Width()) + "x" + std::to_string(box.Height());
  ASSERT_EQ(
      Gbx(Common() + " --size " + size + " --backend memory --out " + dir.File("stage"), dir, err),
      0)
      << err;
  for (int32_t frame = 0; frame < kFrames; frame += kEvery) {
    RgbPicture span, stage;
    ASSERT_TRUE(Succeeded(ReadPng(FrameFile(dir.File("span"), frame), span)));
    ASSERT_TRUE(Succeeded(ReadPng(FrameFile(dir.File("stage"), frame), stage)));
    ASSERT_EQ(span.width, stage.width);
    ASSERT_EQ(span.height, stage.height);
    for (size_t i = 0; i < areas.size(); ++i)
      EXPECT_EQ(FirstDifference(span, areas[i], stage, 0, 0), "")
          << "monitor " << i + 1 << ", frame " << frame;
    EXPECT_EQ(LitOutside(span, areas), 0) << "frame " << frame;
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, MonitorsRenderTest, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

// A show over the desktop: each monitor's show has the part of the desktop
// under it, the span's stage the whole of it.
TEST(MonitorsDesktopTest, DesktopCopyIsEachMonitorsPart) {
  for (const Layout& layout : kLayouts) {
    if (layout.stars || layout.bits != 32) continue;  // one depth of each layout is enough
    SCOPED_TRACE(layout.text);
    TempDir dir;
    std::vector<Rect> monitors;
    ASSERT_TRUE(Succeeded(ParseMonitorLayout(layout.text, monitors)));
    const Rect box = LayoutBounds(monitors);
    std::vector<Rect> areas;
    for (const Rect& m : monitors) areas.push_back(m.Translated(-box.left, -box.top));
    ProjectRecipe project;
    project.backdropMode = 1;
    project.actorCount = 3;
    project.patterned = true;
    dir.Write("desk.apj", ProjectBytes(project));
    // A desktop of the virtual screen's size whose every pixel tells where it is.
    RgbPicture desktop;
    desktop.width = box.Width();
    desktop.height = box.Height();
    desktop.rgb.resize(size_t(desktop.width) * size_t(desktop.height) * 3);
    for (int32_t y = 0; y < desktop.height; ++y) {
      for (int32_t x = 0; x < desktop.width; ++x) {
        uint8_t* p = desktop.rgb.data() + (size_t(y) * size_t(desktop.width) + size_t(x)) * 3;
        p[0] = uint8_t(x);
        p[1] = uint8_t(y);
        p[2] = uint8_t((x >> 8) * 16 + (y >> 8) * 64 + 8);
      }
    }
    ASSERT_TRUE(Succeeded(WritePng(dir.File("desktop.png"), desktop)));
    const std::string common = dir.File("desk.apj") + " --frames 21 --every 20";
    std::string err;
    ASSERT_EQ(Gbx(common + " --monitors " + layout.text + " --desktop " + dir.File("desktop.png") +
                      " --out " + dir.File("all"),
                  dir, err),
              0)
        << err;
    ASSERT_EQ(Gbx(common + " --monitors " + layout.text + " --span --desktop " +
                      dir.File("desktop.png") + " --out " + dir.File("span"),
                  dir, err),
              0)
        << err;
    const std::string size = std::to_string(box.Width()) + "x" + std::to_string(box.Height());
    ASSERT_EQ(Gbx(common + " --size " + size + " --backend memory --desktop " +
                      dir.File("desktop.png") + " --out " + dir.File("stage"),
                  dir, err),
              0)
        << err;
    for (size_t i = 0; i < areas.size(); ++i) {
      const Rect& a = areas[i];
      RgbPicture part;
      part.width = a.Width();
      part.height = a.Height();
      for (int32_t y = a.top; y < a.bottom; ++y)
        part.rgb.insert(part.rgb.end(), At(desktop, a.left, y), At(desktop, a.right - 1, y) + 3);
      const std::string file = dir.File("part" + std::to_string(i) + ".png");
      ASSERT_TRUE(Succeeded(WritePng(file, part)));
      const std::string out = dir.File("one" + std::to_string(i));
      ASSERT_EQ(Gbx(common + " --size " + std::to_string(a.Width()) + "x" +
                        std::to_string(a.Height()) + " --desktop " + file + " --out " + out,
                    dir, err),
                0)
          << err;
      for (int32_t frame : {0, 20}) {
        RgbPicture all, alone, span, stage;
        ASSERT_TRUE(Succeeded(ReadPng(FrameFile(dir.File("all"), frame), all)));
        ASSERT_TRUE(Succeeded(ReadPng(FrameFile(out, frame), alone)));
        ASSERT_TRUE(Succeeded(ReadPng(FrameFile(dir.File("span"), frame), span)));
        ASSERT_TRUE(Succeeded(ReadPng(FrameFile(dir.File("stage"), frame), stage)));
        EXPECT_EQ(FirstDifference(all, a, alone, a.left, a.top), "")
            << "monitor " << i + 1 << ", frame " << frame;
        EXPECT_EQ(FirstDifference(span, a, stage, 0, 0), "")
            << "span, monitor " << i + 1 << ", frame " << frame;
      }
    }
  }
}

// The monitor whose rectangle holds stage point (x, y), or -1.
int MonitorAt(const std::vector<Rect>& areas, double x, double y) {
  for (size_t i = 0; i < areas.size(); ++i)
    if (x >= areas[i].left && x < areas[i].right && y >= areas[i].top && y < areas[i].bottom)
      return int(i);
  return -1;
}

// The span's trace is the stage's: an actor is seen leaving one monitor for
// the next; per monitor, every line names its monitor, each frame once.
TEST(MonitorsTraceTest, SpanActorsCrossFromOneMonitorToTheNext) {
  TempDir dir;
  // A narrow monitor above a wide one: the demo's actors come in at the top
  // and sink through the border within the frames.
  const std::string layout = "640x60+0+0,640x180+0+60";
  std::vector<Rect> areas;
  ASSERT_TRUE(Succeeded(ParseMonitorLayout(layout, areas)));
  std::string err;
  ASSERT_EQ(Gbx(kDemo + " --monitors " + layout + " --span --frames 200 --trace " +
                    dir.File("span.jsonl"),
                dir, err),
            0)
      << err;
  // Where each instance was last seen: its monitor, by index.
  std::map<int, int> last;
  int crossings = 0;
  std::istringstream lines(ReadAll(dir.File("span.jsonl")));
  std::string text;
  int32_t frames = 0;
  while (std::getline(lines, text)) {
    const nlohmann::json line = nlohmann::json::parse(text);
    EXPECT_FALSE(line.contains("monitor"));
    EXPECT_EQ(line["frame"].get<int32_t>(), frames++);
    for (const auto& actor : line["instances"]) {
      const int index = actor["index"].get<int>();
      // World to stage: the stage shows the whole world (8000 x 6000).
      const int now = MonitorAt(areas, actor["x"].get<double>() * 640 / 8000,
                                actor["y"].get<double>() * 240 / 6000);
      if (now >= 0 && last.count(index) && last[index] >= 0 && last[index] != now) ++crossings;
      last[index] = now;
    }
  }
  EXPECT_EQ(frames, 200);
  EXPECT_GT(crossings, 0);

  ASSERT_EQ(Gbx(kDemo + " --monitors " + layout + " --frames 5 --trace " + dir.File("each.jsonl"),
                dir, err),
            0)
      << err;
  std::istringstream each(ReadAll(dir.File("each.jsonl")));
  int32_t n = 0;
  while (std::getline(each, text)) {
    const nlohmann::json line = nlohmann::json::parse(text);
    EXPECT_EQ(line["frame"].get<int32_t>(), n / 2);
    EXPECT_EQ(line["monitor"].get<int32_t>(), n % 2 + 1);
    ++n;
  }
  EXPECT_EQ(n, 10);
}

// Layouts and options that cannot be rendered are refused with status 2 and
// a reason that names the fault.
TEST(MonitorsTraceTest, UnusableLayoutsAreRefused) {
  TempDir dir;
  struct Case {
    const char* args;
    const char* says;
  };
  const Case cases[] = {
      {"--monitors 320x240+0+0,320x240+300+0", "overlaps monitor 1"},
      {"--monitors 320x240+0+0,", "is not a monitor"},
      {"--monitors 320x240", "is not a monitor"},
      {"--monitors 0x240+0+0", "between 1 and 16384"},
      {"--monitors 16385x240+0+0", "between 1 and 16384"},
      {"--monitors 16000x100+0+0,1000x100+16000+0", "bounding box"},
      {"--monitors 320x240+0+0 --size 320x240", "leave out --size"},
      {"--span", "give a layout"},
      {"--monitors 320x240+0+0 --span --backend device --bits 16", "memory back-end"},
      {"--monitors 320x240+0+0 --preview", "not the preview"},
  };
  for (const Case& c : cases) {
    std::string err;
    EXPECT_EQ(Gbx(kDemo + " " + c.args + " --trace " + dir.File("t.jsonl"), dir, err), 2) << c.args;
    EXPECT_NE(err.find(c.says), std::string::npos) << c.args << ": " << err;
  }
}

// The parser itself: what a layout and a choice read as.
TEST(MonitorLayoutTest, ReadsLayoutsAndChoices) {
  std::vector<Rect> monitors;
  ASSERT_TRUE(Succeeded(ParseMonitorLayout("1920x1080+-1920+0,2560x1440+0+-360", monitors)));
  ASSERT_EQ(monitors.size(), 2u);
  EXPECT_EQ(monitors[0], (Rect{-1920, 0, 0, 1080}));
  EXPECT_EQ(monitors[1], (Rect{0, -360, 2560, 1080}));
  EXPECT_EQ(LayoutBounds(monitors), (Rect{-1920, -360, 2560, 1080}));
  std::string seventeen = "1x1+0+0";
  for (int i = 1; i < 17; ++i) seventeen += ",1x1+" + std::to_string(2 * i) + "+0";
  EXPECT_FALSE(ParseMonitorLayout(seventeen, monitors).Ok());
  for (const char* bad :
       {"", "1x1+0", "1x1+0+0+0", "1x1-0+0", "ax1+0+0", "1x1+0+0 ", "1x1+1234567+0"})
    EXPECT_FALSE(ParseMonitorLayout(bad, monitors).Ok()) << bad;

  struct ChoiceCase {
    const char* text;
    size_t count;
    std::vector<size_t> chosen;  // empty: refused
  };
  const ChoiceCase cases[] = {
      {"all", 3, {0, 1, 2}}, {"primary", 3, {0}}, {"3,1", 3, {0, 2}}, {"2", 2, {1}},
      {"3", 2, {}},          {"0", 4, {}},        {"1,1", 2, {}},     {"1,", 2, {}},
      {"left", 2, {}},       {"17", 20, {}},
  };
  for (const ChoiceCase& c : cases) {
    MonitorChoice choice;
    std::vector<size_t> chosen;
    const bool ok =
        ParseMonitorChoice(c.text, choice).Ok() && ChosenMonitors(choice, c.count, chosen).Ok();
    EXPECT_EQ(ok, !c.chosen.empty()) << c.text;
    if (ok) {
      EXPECT_EQ(chosen, c.chosen) << c.text;
    }
  }
  MonitorChoice three;
  ASSERT_TRUE(Succeeded(ParseMonitorChoice("3", three)));
  std::vector<size_t> chosen;
  const Status refused = ChosenMonitors(three, 2, chosen);
  EXPECT_NE(refused.Message().find("there are 2 monitors"), std::string::npos) << refused.Message();
}

}  // namespace

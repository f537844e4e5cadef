// Real screen sizes, end to end through `gbx render`: the whole show lands on
// the screen at every size (no display taller than the screen, nothing drawn
// where no actor is), and the demo shows as many actors on a 1280 x 800 or
// 1600 x 900 screen as on a 1366 x 768 one.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "apps/gbx/png_writer.h"
#include "shell/show_fixture.h"
#include "status_assert.h"

using namespace show_fixture;
namespace fs = std::filesystem;

namespace {

const std::string kGbx = std::string(GBX_BINARY_DIR) + "/src/apps/gbx/gbx";
const std::string kDemo = std::string(GBX_BINARY_DIR) + "/demo/demo.apj";

struct Screen {
  int32_t width;
  int32_t height;
};

// What one render wrote: the trace, one JSON object per frame, and the frames
// written, by number.
struct Render {
  std::vector<nlohmann::json> trace;
  std::vector<std::pair<int, RgbPicture>> frames;
};

Render RenderShow(const std::string& project, Screen screen, int bits, int frames, int every,
                  const std::string& out) {
  Render render;
  fs::create_directories(out);
  const std::string command =
      kGbx + " render " + project + " --size " + std::to_string(screen.width) + "x" +
      std::to_string(screen.height) + " --bits " + std::to_string(bits) + " --frames " +
      std::to_string(frames) + " --every " + std::to_string(every) + " --out " + out + " --trace " +
      out + "/trace.jsonl 2>" + out + "/stderr.txt";
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
  std::ifstream trace(out + "/trace.jsonl");
  for (std::string line; std::getline(trace, line);)
    render.trace.push_back(nlohmann::json::parse(line));
  for (int frame = 0; frame < frames; frame += every) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame%05d.png", frame);
    RgbPicture picture;
    EXPECT_TRUE(Succeeded(ReadPng(out + name, picture)));
    render.frames.emplace_back(frame, std::move(picture));
  }
  return render;
}

// Where an instance of a trace line is drawn: its item is centred on the
// world point mapped onto the screen, and is at most the diagonal of its
// size across (a turned picture), with a pixel or two for the rounding.
struct Box {
  int32_t left, top, right, bottom;
};

std::vector<Box> DrawnBoxes(const nlohmann::json& line, Screen screen) {
  std::vector<Box> boxes;
  const double worldRight = std::trunc(8000.0 / screen.width * screen.width);
  const double worldBottom = std::trunc(6000.0 / screen.height * screen.height);
  for (const nlohmann::json& a : line["instances"]) {
    if (a["drawItem"].get<int>() == 0) continue;
    const int state = a["state"].get<int>();
    if (state != 1 && state != 2) continue;
    const double x = std::trunc(a["x"].get<double>()), y = std::trunc(a["y"].get<double>());
    const int32_t cx = int32_t(x * screen.width / worldRight + 0.5);
    const int32_t cy = int32_t(y * screen.height / worldBottom + 0.5);
    const double w = a["width"].get<double>(), h = a["height"].get<double>();
    const int32_t half = int32_t(std::sqrt(w * w + h * h) / 2) + 3;
    boxes.push_back(Box{cx - half, cy - half, cx + half, cy + half});
  }
  return boxes;
}

bool Inside(const std::vector<Box>& boxes, int32_t x, int32_t y) {
  for (const Box& b : boxes)
    if (x >= b.left && x < b.right && y >= b.top && y < b.bottom) return true;
  return false;
}

// Counts, over the frames written after the first, the pixels that differ
// from the first frame (the backdrop alone: every instance still waits) outside
// the boxes of the instances drawn in that frame, and inside them.
struct Difference {
  int64_t outside = 0;
  int64_t inside = 0;
};

Difference CompareWithBackdrop(const Render& render, Screen screen) {
  Difference d;
  const RgbPicture& backdrop = render.frames.front().second;
  for (size_t f = 1; f < render.frames.size(); ++f) {
    const auto& [number, picture] = render.frames[f];
    EXPECT_EQ(picture.width, screen.width);
    EXPECT_EQ(picture.height, screen.height);
    if (picture.rgb.size() != backdrop.rgb.size()) continue;
    // Frame k shows the instances as they stood after step k - 1.
    const std::vector<Box> boxes = DrawnBoxes(render.trace[size_t(number - 1)], screen);
    for (int32_t y = 0; y < screen.height; ++y) {
      for (int32_t x = 0; x < screen.width; ++x) {
        const size_t at = (size_t(y) * size_t(screen.width) + size_t(x)) * 3;
        const bool same = picture.rgb[at] == backdrop.rgb[at] &&
                          picture.rgb[at + 1] == backdrop.rgb[at + 1] &&
                          picture.rgb[at + 2] == backdrop.rgb[at + 2];
        if (same) continue;
        if (Inside(boxes, x, y))
          ++d.inside;
        else
          ++d.outside;
      }
    }
  }
  return d;
}

class ScreenSizesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kGbx)) << kGbx;
    ASSERT_TRUE(fs::exists(kDemo)) << kDemo;
  }
  TempDir dir;
};

// A bounce show on every common screen, on the memory and the device
// back-end: each frame shows the backdrop wherever no instance is, and the
// instances where the trace puts them.
TEST_F(ScreenSizesTest, EveryScreenShowsTheShowWhereItIs) {
  ProjectRecipe recipe;
  recipe.showType = 0;
  recipe.actorCount = 6;
  recipe.speed = 30;
  recipe.sizePercent = 300;
  recipe.startDelay = 2;
  dir.Write("bounce.apj", ProjectBytes(recipe));
  const Screen screens[] = {{640, 480},  {1024, 768},  {1152, 864},  {1152, 882},
                            {1280, 720}, {1280, 800},  {1280, 1024}, {1366, 768},
                            {1600, 900}, {1920, 1080}, {2560, 1440}, {3840, 2160}};
  for (int bits : {32, 16}) {
    for (const Screen& screen : screens) {
      SCOPED_TRACE(testing::Message()
                   << screen.width << " x " << screen.height << " at " << bits << " bits");
      const Render render =
          RenderShow(dir.File("bounce.apj"), screen, bits, 81, 20,
                     dir.File("bounce-" + std::to_string(screen.width) + "x" +
                              std::to_string(screen.height) + "-" + std::to_string(bits)));
      ASSERT_EQ(render.trace.size(), 81u);
      const Difference d = CompareWithBackdrop(render, screen);
      EXPECT_EQ(d.outside, 0) << "pixels changed where no instance is drawn";
      EXPECT_GT(d.inside, 0) << "no instance was seen";
    }
  }
}

// The demo over 900 frames: as many instances on the screen at 1280 x 800 and
// 1600 x 900 as at 1366 x 768, and nothing left behind where none is.
TEST_F(ScreenSizesTest, DemoFillsLowScreensAsItFillsWideOnes) {
  auto onScreen = [](const Render& render, Screen screen) {
    int64_t count = 0;
    for (const nlohmann::json& line : render.trace) {
      for (const Box& b : DrawnBoxes(line, screen))
        if (b.right > 0 && b.left < screen.width && b.bottom > 0 && b.top < screen.height) ++count;
    }
    return count;
  };
  const Screen reference{1366, 768};
  const Render wide = RenderShow(kDemo, reference, 32, 900, 150, dir.File("demo-wide"));
  const int64_t expected = onScreen(wide, reference);
  ASSERT_GT(expected, 900);
  for (const Screen screen : {Screen{1280, 800}, Screen{1600, 900}}) {
    SCOPED_TRACE(testing::Message() << screen.width << " x " << screen.height);
    const Render render =
        RenderShow(kDemo, screen, 32, 900, 150, dir.File("demo-" + std::to_string(screen.width)));
    const int64_t count = onScreen(render, screen);
    EXPECT_GT(count, expected * 7 / 10);
    EXPECT_LT(count, expected * 14 / 10);
    const Difference d = CompareWithBackdrop(render, screen);
    EXPECT_EQ(d.outside, 0) << "pixels changed where no instance is drawn";
    EXPECT_GT(d.inside, 1000);
  }
}

}  // namespace

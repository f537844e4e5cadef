// `gbx render --scale N`: the show plays on the logical screen and every
// written frame is that screen's picture enlarged by pixel replication.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "apps/gbx/png_writer.h"
#include "render/gbx_render.h"
#include "shell/show_fixture.h"
#include "status_assert.h"

using namespace show_fixture;
using namespace gbx_render;
namespace fs = std::filesystem;

namespace {

// `picture` enlarged `factor` times onto a black width x height screen.
RgbPicture Enlarged(const RgbPicture& picture, int32_t factor, int32_t width, int32_t height) {
  RgbPicture out;
  out.width = width;
  out.height = height;
  out.rgb.assign(size_t(width) * size_t(height) * 3, 0);
  for (int32_t y = 0; y < std::min(height, picture.height * factor); ++y) {
    for (int32_t x = 0; x < std::min(width, picture.width * factor); ++x) {
      const size_t from = (size_t(y / factor) * size_t(picture.width) + size_t(x / factor)) * 3;
      const size_t to = (size_t(y) * size_t(width) + size_t(x)) * 3;
      for (size_t b = 0; b < 3; ++b) out.rgb[to + b] = picture.rgb[from + b];
    }
  }
  return out;
}

// Where two pictures first differ, for the failure message.
std::string FirstDifference(const RgbPicture& a, const RgbPicture& b) {
  if (a.width != b.width || a.height != b.height) return "sizes differ";
  for (size_t i = 0; i < a.rgb.size(); ++i) {
    if (a.rgb[i] != b.rgb[i]) {
      const size_t pixel = i / 3;
      return "pixel " + std::to_string(pixel % size_t(a.width)) + "," +
             std::to_string(pixel / size_t(a.width));
    }
  }
  return "";
}

struct ScaleCase {
  const char* options;  // the depth and the back-end
  int32_t factor;
  int32_t extraWidth, extraHeight;  // physical pixels past the logical screen's blocks
};

TEST(ScaleRenderTest, ScaledRenderIsTheLogicalRenderEnlarged) {
  ASSERT_TRUE(fs::exists(kGbx)) << kGbx;
  TempDir dir;
  // Stars set single pixels on the screen; stamps and XOR paint draw through
  // the backdrop; the demo is a real movie with a backdrop picture.
  WriteDrawingMovies(dir);
  const std::string movies[] = {dir.File("stars.apj"), dir.File("stamps.apj"), dir.File("xor.apj"),
                                kDemo};

  const ScaleCase cases[] = {
      {"--bits 8 --backend memory", 2, 0, 0},  {"--bits 16 --backend memory", 2, 1, 0},
      {"--bits 32 --backend memory", 2, 0, 0}, {"--bits 32 --backend memory", 3, 2, 1},
      {"--bits 16 --backend device", 2, 0, 1}, {"--bits 24 --backend device", 2, 0, 0},
      {"--bits 32 --backend device", 3, 0, 0}, {"--bits 8 --backend memory", 3, 1, 2},
  };
  constexpr int32_t kWidth = 160, kHeight = 120;
  const std::string frames = " --frames 16 --every 15";
  std::string err;
  int32_t compared = 0;
  for (const ScaleCase& c : cases) {
    for (const std::string& movie : movies) {
      SCOPED_TRACE(std::string(c.options) + " x" + std::to_string(c.factor) + " " + movie);
      const int32_t width = kWidth * c.factor + c.extraWidth;
      const int32_t height = kHeight * c.factor + c.extraHeight;
      const std::string logical = dir.File("logical"), scaled = dir.File("scaled");
      std::error_code ec;
      fs::remove_all(logical, ec);
      fs::remove_all(scaled, ec);
      ASSERT_EQ(Gbx(movie + " " + c.options + " --size " + std::to_string(kWidth) + "x" +
                        std::to_string(kHeight) + frames + " --out " + logical + " --trace " +
                        logical + "/trace.jsonl",
                    dir, err),
                0)
          << err;
      ASSERT_EQ(Gbx(movie + " " + c.options + " --size " + std::to_string(width) + "x" +
                        std::to_string(height) + " --scale " + std::to_string(c.factor) + frames +
                        " --out " + scaled + " --trace " + scaled + "/trace.jsonl",
                    dir, err),
                0)
          << err;
      // The same show: every actor where it was, frame by frame.
      EXPECT_EQ(ReadAll(logical + "/trace.jsonl"), ReadAll(scaled + "/trace.jsonl"));
      for (const char* frame : {"/frame00000.png", "/frame00015.png"}) {
        RgbPicture small, big;
        ASSERT_TRUE(Succeeded(ReadPng(logical + frame, small)));
        ASSERT_TRUE(Succeeded(ReadPng(scaled + frame, big)));
        ASSERT_EQ(small.width, kWidth);
        ASSERT_EQ(big.width, width);
        ASSERT_EQ(big.height, height);
        // A picture of one colour would prove little.
        ASSERT_NE(std::count(small.rgb.begin(), small.rgb.end(), small.rgb[0]),
                  ptrdiff_t(small.rgb.size()))
            << frame;
        EXPECT_EQ(FirstDifference(big, Enlarged(small, c.factor, width, height)), "") << frame;
        ++compared;
      }
    }
  }
  EXPECT_EQ(compared, int32_t(std::size(cases) * std::size(movies) * 2));
}

TEST(ScaleRenderTest, UnusableScalesAreRefused) {
  ASSERT_TRUE(fs::exists(kGbx)) << kGbx;
  TempDir dir;
  dir.Write("movie.apj", ProjectBytes(ProjectRecipe{}));
  std::string err;
  for (const char* scale : {"0", "9", "two", "-2", "1.5"}) {
    SCOPED_TRACE(scale);
    EXPECT_EQ(Gbx(dir.File("movie.apj") + " --frames 1 --scale " + scale + " --trace " +
                      dir.File("t.jsonl"),
                  dir, err),
              2);
    EXPECT_NE(err.find("--scale: the scale wants a whole number from 1 to 8 or auto"),
              std::string::npos)
        << err;
    EXPECT_FALSE(fs::exists(dir.File("t.jsonl")));
  }
}

// auto takes the largest scale that keeps the height at least 1080: a 4K
// render shows the 1080p show enlarged twice (the trace is the logical show).
TEST(ScaleRenderTest, AutoScaleFollowsTheSize) {
  ASSERT_TRUE(fs::exists(kGbx)) << kGbx;
  TempDir dir;
  std::string err;
  const std::string frames = " --frames 2 --every 1 --trace ";
  ASSERT_EQ(Gbx(kDemo + " --size 1920x1080" + frames + dir.File("hd.jsonl"), dir, err), 0) << err;
  ASSERT_EQ(
      Gbx(kDemo + " --size 3840x2160 --scale auto" + frames + dir.File("auto.jsonl"), dir, err), 0)
      << err;
  ASSERT_EQ(Gbx(kDemo + " --size 3840x2160" + frames + dir.File("uhd.jsonl"), dir, err), 0) << err;
  EXPECT_EQ(ReadAll(dir.File("hd.jsonl")), ReadAll(dir.File("auto.jsonl")));
  EXPECT_NE(ReadAll(dir.File("uhd.jsonl")), ReadAll(dir.File("auto.jsonl")));
}

}  // namespace

// `gbx render --backdrop-fit`, measured on the rendered pixels: a
// checkerboard backdrop keeps its squares square under fill and fit on
// screens of every common shape, both ways cut or frame it evenly, fit's bars
// take the colour of the edge they touch (black where it has none), and
// stretch is the default's render byte for byte.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "apps/gbx/png_writer.h"
#include "shell/show_fixture.h"
#include "status_assert.h"

using namespace show_fixture;
namespace fs = std::filesystem;

namespace {

const std::string kGbx = std::string(GBX_BINARY_DIR) + "/src/apps/gbx/gbx";

using Colour = std::array<uint8_t, 3>;  // red, green, blue
constexpr Colour kCellA{200, 40, 40};
constexpr Colour kCellB{40, 40, 200};
// The border's sides; its corners belong to the left and right sides. Every
// colour is one of the Omnipalette's, so that the 256-colour path shows it
// undithered.
constexpr Colour kLeft{40, 200, 40};
constexpr Colour kRight{200, 200, 40};
constexpr Colour kTop{40, 200, 200};
constexpr Colour kBottom{200, 40, 200};
constexpr Colour kBlack{0, 0, 0};

struct Board {
  int32_t columns;
  int32_t rows;
  bool bordered;  // the outer ring of cells in the side colours
};
constexpr int32_t kCell = 8;  // pixels of a cell in the picture

// The board as a 24-bit BMP file.
std::vector<uint8_t> BoardBmp(const Board& board) {
  const int32_t w = board.columns * kCell, h = board.rows * kCell;
  const int32_t rowBytes = (w * 3 + 3) & ~3;
  Bytes bmp;
  bmp.U16(0x4D42).I32(14 + 40 + rowBytes * h).U16(0).U16(0).I32(54);
  bmp.I32(40).I32(w).I32(h).U16(1).U16(24).I32(0).I32(rowBytes * h).I32(0).I32(0).I32(0).I32(0);
  for (int32_t row = 0; row < h; ++row) {
    const int32_t cy = (h - 1 - row) / kCell;  // rows are stored bottom row first
    for (int32_t x = 0; x < w; ++x) {
      const int32_t cx = x / kCell;
      Colour c = (cx + cy) % 2 == 0 ? kCellA : kCellB;
      if (board.bordered) {
        if (cy == 0) c = kTop;
        if (cy == board.rows - 1) c = kBottom;
        if (cx == 0) c = kLeft;
        if (cx == board.columns - 1) c = kRight;
      }
      bmp.data.push_back(c[2]);
      bmp.data.push_back(c[1]);
      bmp.data.push_back(c[0]);
    }
    for (int32_t p = w * 3; p < rowBytes; ++p) bmp.data.push_back(0);
  }
  return bmp.data;
}

Colour At(const RgbPicture& picture, int32_t x, int32_t y) {
  const size_t at = (size_t(y) * size_t(picture.width) + size_t(x)) * 3;
  return Colour{picture.rgb[at], picture.rgb[at + 1], picture.rgb[at + 2]};
}

// The runs of one colour along the row or column through `fixed`.
struct ColourRun {
  int32_t length;
  Colour colour;
};
std::vector<ColourRun> Runs(const RgbPicture& picture, bool alongRow, int32_t fixed) {
  std::vector<ColourRun> runs;
  const int32_t count = alongRow ? picture.width : picture.height;
  for (int32_t i = 0; i < count; ++i) {
    const Colour c = alongRow ? At(picture, i, fixed) : At(picture, fixed, i);
    if (runs.empty() || runs.back().colour != c)
      runs.push_back(ColourRun{1, c});
    else
      ++runs.back().length;
  }
  return runs;
}

// Whether the cell edges among `runs` lie symmetrically about the middle of
// the line (within the rounding of the scalings): an even crop or even bars.
// Edges within the rounding of the line's ends may have no partner.
bool Centred(const std::vector<ColourRun>& runs) {
  std::vector<int32_t> edges;
  int32_t at = 0;
  for (const ColourRun& run : runs) edges.push_back(at += run.length);
  const int32_t length = edges.back();
  edges.pop_back();
  for (int32_t edge : edges) {
    if (edge <= 2 || edge >= length - 2) continue;
    const bool partner = std::any_of(edges.begin(), edges.end(),
                                     [&](int32_t e) { return std::abs(e - (length - edge)) <= 2; });
    if (!partner) return false;
  }
  return true;
}

// Whether every pixel of the screen's column x (or row y) is `colour`.
bool LineIs(const RgbPicture& picture, bool column, int32_t at, Colour colour) {
  const int32_t count = column ? picture.height : picture.width;
  for (int32_t i = 0; i < count; ++i)
    if ((column ? At(picture, at, i) : At(picture, i, at)) != colour) return false;
  return true;
}

class BackdropFitTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(fs::exists(kGbx)) << kGbx; }

  // The first frame of a show of no actors over the board, rendered at
  // `size` ("WxH") with `extra` options.
  RgbPicture Render(const Board& board, const std::string& size, int bits,
                    const std::string& extra) {
    ProjectRecipe recipe;
    recipe.actorCount = 0;
    recipe.backdropMode = 3;
    recipe.backdrop = BoardBmp(board);
    const std::string name = "board" + std::to_string(++renders_);
    dir.Write(name + ".apj", ProjectBytes(recipe));
    const std::string out = dir.File(name);
    const std::string command = kGbx + " render " + dir.File(name + ".apj") + " --size " + size +
                                " --bits " + std::to_string(bits) + " --frames 1 --out " + out +
                                " " + extra + " 2>" + dir.File("stderr.txt");
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    RgbPicture picture;
    EXPECT_TRUE(Succeeded(ReadPng(out + "/frame00000.png", picture))) << command;
    return picture;
  }

  TempDir dir;
  int renders_ = 0;
};

constexpr Board kBoard43{8, 6, true};
constexpr Board kBoard169{16, 9, true};
const std::string kScreens[] = {"320x240", "320x200", "384x216", "420x180"};  // 4:3 to 21:9

// The cells met along the middle row and the middle column, all but the
// first and last run (cut by the screen's edge, or joined by a bar), differ
// by no more than the rounding of the two scalings the picture takes, and
// their edges lie symmetrically, as an even crop or even bars leave them.
TEST_F(BackdropFitTest, FillAndFitKeepTheSquaresSquareAndCentred) {
  struct Case {
    Board board;
    const char* fit;
    int bits;
  };
  std::vector<std::pair<Case, std::string>> cases;
  for (const Board& board : {kBoard43, kBoard169})
    for (const char* fit : {"fill", "fit"})
      for (const std::string& screen : kScreens) cases.push_back({{board, fit, 32}, screen});
  // The 256-colour path fits the picture before putting it on the palette.
  cases.push_back({{kBoard43, "fill", 8}, "384x216"});
  cases.push_back({{kBoard169, "fit", 8}, "320x240"});

  for (const auto& [c, screen] : cases) {
    SCOPED_TRACE(testing::Message() << c.board.columns << "x" << c.board.rows << " board, " << c.fit
                                    << " on " << screen << " at " << c.bits << " bits");
    const RgbPicture picture =
        Render(c.board, screen, c.bits, std::string("--backdrop-fit ") + c.fit);
    ASSERT_GT(picture.width, 0);
    int32_t lowest = INT32_MAX, highest = 0;
    for (const bool alongRow : {true, false}) {
      const std::vector<ColourRun> runs =
          Runs(picture, alongRow, alongRow ? picture.height / 2 : picture.width / 2);
      ASSERT_GE(runs.size(), 3u) << (alongRow ? "row" : "column");
      for (size_t i = 1; i + 1 < runs.size(); ++i) {
        lowest = std::min(lowest, runs[i].length);
        highest = std::max(highest, runs[i].length);
      }
      EXPECT_TRUE(Centred(runs)) << (alongRow ? "row" : "column") << ": not centred";
    }
    EXPECT_LE(highest - lowest, 2) << "cells from " << lowest << " to " << highest << " pixels";
  }
}

// The control for the measure above: stretch of a 4:3 board to 21:9 is seen
// as distorted.
TEST_F(BackdropFitTest, StretchIsSeenToDistort) {
  const RgbPicture picture = Render(kBoard43, "420x180", 32, "--backdrop-fit stretch");
  ASSERT_GT(picture.width, 0);
  const std::vector<ColourRun> across = Runs(picture, true, picture.height / 2);
  const std::vector<ColourRun> down = Runs(picture, false, picture.width / 2);
  ASSERT_GE(across.size(), 3u);
  ASSERT_GE(down.size(), 3u);
  EXPECT_GT(across[1].length, down[1].length + 10);
}

// Fit's bars run the screen's whole edge in the colour of the picture's edge
// beside them; a board whose edges alternate has none, and gets black.
TEST_F(BackdropFitTest, FitBarsTakeTheEdgeColour) {
  struct Case {
    Board board;
    const char* screen;
    bool barsAcross;  // bars left and right, else above and below
    Colour first;     // left or top bar
    Colour second;    // right or bottom bar
  };
  const Case cases[] = {
      {kBoard43, "384x216", true, kLeft, kRight},
      {kBoard43, "420x180", true, kLeft, kRight},
      {kBoard169, "320x240", false, kTop, kBottom},
      {kBoard169, "320x200", false, kTop, kBottom},
      {Board{8, 6, false}, "384x216", true, kBlack, kBlack},
      {Board{16, 9, false}, "320x240", false, kBlack, kBlack},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.board.columns << "x" << c.board.rows
                 << (c.board.bordered ? " bordered" : " plain") << " board on " << c.screen);
    const RgbPicture picture = Render(c.board, c.screen, 32, "--backdrop-fit fit");
    ASSERT_GT(picture.width, 0);
    const int32_t last = (c.barsAcross ? picture.width : picture.height) - 1;
    EXPECT_TRUE(LineIs(picture, c.barsAcross, 0, c.first));
    EXPECT_TRUE(LineIs(picture, c.barsAcross, last, c.second));
    // The bar ends where the picture begins: the run from the edge is a bar
    // (with the border of the same colour) shorter than half the screen.
    const std::vector<ColourRun> runs =
        Runs(picture, c.barsAcross, c.barsAcross ? picture.height / 2 : picture.width / 2);
    ASSERT_GE(runs.size(), 3u);
    EXPECT_LT(runs.front().length, (last + 1) / 2);
  }
}

// Stretch is the described show: the render without the option, byte for
// byte, at every depth.
TEST_F(BackdropFitTest, StretchIsTheDefault) {
  for (int bits : {8, 16, 32}) {
    SCOPED_TRACE(testing::Message() << bits << " bits");
    const RgbPicture plain = Render(kBoard169, "320x240", bits, "");
    const RgbPicture stretched = Render(kBoard169, "320x240", bits, "--backdrop-fit stretch");
    ASSERT_GT(plain.width, 0);
    EXPECT_EQ(plain.rgb, stretched.rgb);
    const RgbPicture filled = Render(kBoard169, "320x240", bits, "--backdrop-fit fill");
    EXPECT_NE(plain.rgb, filled.rgb);
  }
}

// A name the option does not know is a usage error that names the choices.
TEST_F(BackdropFitTest, UnknownFitIsRefused) {
  ProjectRecipe recipe;
  dir.Write("p.apj", ProjectBytes(recipe));
  const std::string command = kGbx + " render " + dir.File("p.apj") + " --trace " +
                              dir.File("t.jsonl") + " --backdrop-fit zoom 2>" +
                              dir.File("stderr.txt");
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0);
  std::ifstream in(dir.File("stderr.txt"));
  const std::string err{std::istreambuf_iterator<char>(in), {}};
  EXPECT_NE(err.find("stretch, fill or fit"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(dir.File("t.jsonl")));
}

}  // namespace

// `gbx render` end to end: the built tool on small projects made here.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "apps/gbx/png_writer.h"
#include "engine/imaging/image.h"
#include "engine/imaging/text_label.h"
#include "engine/shell/frame_pacer.h"
#include "engine/shell/frame_rate_meter.h"
#include "render/gbx_render.h"
#include "resources/saver_bitmap.h"
#include "shell/show_fixture.h"
#include "status_assert.h"

using namespace show_fixture;
using namespace gbx_render;
namespace fs = std::filesystem;

namespace {

class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(fs::exists(kGbx)) << kGbx; }
  TempDir dir;
};

TEST_F(RenderTest, TwoRendersWithTheSameOptionsAreIdentical) {
  ProjectRecipe project;
  project.actorCount = 6;
  project.actors = 2;
  project.showType = 7;  // resolved from the host's time: the same on every render
  project.backdropMode = 1;
  dir.Write("movie.apj", ProjectBytes(project));
  std::string err;
  // The memory back-end at 8 and 32 bits, the device back-end at 16; the
  // 32-bit pair is examined below.
  for (const char* bits : {"8", "16", "32"}) {
    for (const char* out : {"a", "b"}) {
      const std::string o = dir.File(out);
      std::error_code ec;
      fs::remove_all(o, ec);
      ASSERT_EQ(Gbx(dir.File("movie.apj") + " --bits " + bits +
                        " --size 160x120 --frames 12 --every 3 --out " + o + " --sheet " + o +
                        "/sheet.png --trace " + o + "/trace.jsonl",
                    dir, err),
                0)
          << err;
    }
    for (const auto& entry : fs::directory_iterator(dir.File("a"))) {
      const std::string name = entry.path().filename().string();
      EXPECT_EQ(ReadAll(dir.File("a/" + name)), ReadAll(dir.File("b/" + name)))
          << bits << " bits: " << name;
    }
  }
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.File("a"))) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"frame00000.png", "frame00003.png", "frame00006.png",
                                             "frame00009.png", "sheet.png", "trace.jsonl"}));
  for (const std::string& name : names) {
    const std::string a = ReadAll(dir.File("a/" + name)), b = ReadAll(dir.File("b/" + name));
    EXPECT_FALSE(a.empty()) << name;
    EXPECT_EQ(a, b) << name;
  }
  // One trace line per frame, each naming its frame and all six instances.
  std::istringstream trace(ReadAll(dir.File("a/trace.jsonl")));
  std::string line;
  int lines = 0;
  while (std::getline(trace, line)) {
    EXPECT_NE(line.find("\"frame\":" + std::to_string(lines) + ","), std::string::npos) << line;
    EXPECT_NE(line.find("\"index\":5"), std::string::npos) << line;
    ++lines;
  }
  EXPECT_EQ(lines, 12);
  // Later frames differ from the first: the show moves.
  EXPECT_NE(ReadAll(dir.File("a/frame00000.png")), ReadAll(dir.File("a/frame00009.png")));
}

// --fps draws the frame-rate label over the written frames: every frame
// differs from the same render without it, and only inside the bottom-left
// corner, where the label's two colours stand. The frames are counted on the
// show's own clock, not the machine's: from the second frame on the label
// reads the saver's default rate, and two renders give identical files.
TEST_F(RenderTest, FrameRateLabelChangesOnlyTheCorner) {
  ProjectRecipe project;
  project.actorCount = 12;
  project.actors = 2;
  project.backdropMode = 1;
  dir.Write("movie.apj", ProjectBytes(project));
  std::string err;
  for (const char* out : {"plain", "fps", "again"}) {
    const std::string flag = std::string(out) == "plain" ? "" : " --fps";
    ASSERT_EQ(Gbx(dir.File("movie.apj") + " --size 640x480 --frames 40 --every 13 --out " +
                      dir.File(out) + flag,
                  dir, err),
              0)
        << err;
  }
  // The label is 9 dots high at scale 2, 4 pixels above the bottom edge, and
  // "99999.0 fps" wide at most.
  const Rect corner{0, 480 - 4 - 18, 4 + (11 * 6 + 1) * 2, 480 - 4};
  for (const char* name :
       {"frame00000.png", "frame00013.png", "frame00026.png", "frame00039.png"}) {
    SCOPED_TRACE(name);
    RgbPicture plain, fps;
    ASSERT_TRUE(Succeeded(ReadPng(dir.File(std::string("plain/") + name), plain)));
    ASSERT_TRUE(Succeeded(ReadPng(dir.File(std::string("fps/") + name), fps)));
    ASSERT_EQ(plain.rgb.size(), fps.rgb.size());
    int64_t inside = 0, outside = 0;
    for (int32_t y = 0; y < 480; ++y) {
      for (int32_t x = 0; x < 640; ++x) {
        const size_t at = (size_t(y) * 640 + size_t(x)) * 3;
        if (std::equal(plain.rgb.begin() + at, plain.rgb.begin() + at + 3, fps.rgb.begin() + at))
          continue;
        const bool inCorner =
            x >= corner.left && x < corner.right && y >= corner.top && y < corner.bottom;
        (inCorner ? inside : outside) += 1;
        const uint32_t colour =
            uint32_t(fps.rgb[at]) << 16 | uint32_t(fps.rgb[at + 1]) << 8 | fps.rgb[at + 2];
        if (inCorner) {
          EXPECT_TRUE(colour == kLabelInk || colour == kLabelPaper) << x << "," << y;
        }
      }
    }
    EXPECT_GT(inside, 200);
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(ReadAll(dir.File(std::string("fps/") + name)),
              ReadAll(dir.File(std::string("again/") + name)));
  }
  // Frame 13 carries the label of the saver's default rate, pixel for pixel.
  const TextLabel label = RenderTextLabel(FrameRateText(1e6 / double(kDefaultFrameDelayMicros)), 2);
  ASSERT_EQ(FrameRateText(1e6 / double(kDefaultFrameDelayMicros)), "60.0 fps");
  const Rect at = FrameRateLabelRect(640, 480, label.width, label.height);
  RgbPicture fps;
  ASSERT_TRUE(Succeeded(ReadPng(dir.File("fps/frame00013.png"), fps)));
  int64_t wrong = 0;
  for (int32_t y = at.top; y < at.bottom; ++y) {
    for (int32_t x = at.left; x < at.right; ++x) {
      const uint8_t* p = fps.rgb.data() + (size_t(y) * 640 + size_t(x)) * 3;
      const uint32_t colour = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
      if (colour != label.At(x - at.left, y - at.top)) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0);
}

// Status 0 only for a show that ended normally; a show that ended on an error
// (an error box among them, even where the show played on after it) gives 1
// and one line naming the message that said why, with the show's own exit
// code where it is not 0; an exit request that no box explained gets a line
// of its own. Boxes go to standard error.
TEST_F(RenderTest, ExitStatusSaysWhetherTheShowEndedOnAnError) {
  ProjectRecipe fine;
  dir.Write("fine.apj", ProjectBytes(fine));
  // A stored backdrop whose first bytes are not "BM": its box is the only
  // sign of the damage, and the show plays on after it.
  ProjectRecipe damaged;
  damaged.backdrop = SquareBmp(8, 6, 10, 20, 30);
  damaged.backdrop[0] = 'X';
  dir.Write("damaged.apj", ProjectBytes(damaged));
  ProjectRecipe odd;
  odd.showType = 9;  // no such behaviour: exit code 99, which no box explains
  dir.Write("odd.apj", ProjectBytes(odd));
  // An actor file that is not there: its box explains exit code 1.
  show_fixture::Bytes named;
  named.U16(0x1234).U16(1).U16(1).I32(0).I32(0);
  named.Str("").Str("").Str("").Str("").I32(0).I32(0);
  named.Str("").I32(0).Str("").I32(1);
  for (int i = 0; i < 22; ++i) named.I32(i == 0 ? 2 : (i == 9 ? 5 : 0));
  named.I32(1).Str("nobody.act");
  dir.Write("named.apj", named.data);
  struct Case {
    std::string movie;
    int status;
    std::vector<std::string> lines;  // each found in standard error
    std::string absent;              // found nowhere in it
  } cases[] = {
      {dir.File("fine.apj"), 0, {}, "ended with exit code"},
      {dir.File("odd.apj"),
       1,
       {"gbx render: exit code 99: the show type is none of 0 to 7\n",
        "gbx render: the show ended with exit code 99\n"},
       ""},
      {dir.File("missing.apj"),
       1,
       {"Error: Cannot open the screensaver file: No such file or directory (" +
            dir.File("missing.apj") + ")\n",
        "Error: Errors occurred while loading the screensaver file: program will terminate\n",
        "gbx render: the show ended on an error: Cannot open the screensaver file: No such "
        "file or directory (" +
            dir.File("missing.apj") + ")\n"},
       "exit code 0"},
      {dir.path, 1, {"Error: Cannot open the screensaver file: Is a directory"}, "exit code 0"},
      {dir.File("named.apj"),
       1,
       {"Error: Unable to open actor file: file may be corrupt or in use (nobody.act)\n",
        "gbx render: the show ended with exit code 1: Unable to open actor file: file may be "
        "corrupt or in use (nobody.act)\n"},
       "gbx render: exit code 1"},  // the box explained the code: no line of its own
      {dir.File("damaged.apj"),
       1,
       {"Error: Invalid BMP File (wrong header) (EmbeddedBackdropResource)\n",
        "gbx render: the show ended on an error: Invalid BMP File (wrong header) "
        "(EmbeddedBackdropResource)\n"},
       "exit code 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.movie);
    std::string err;
    EXPECT_EQ(Gbx(c.movie + " --size 64x48 --frames 3 --trace " + dir.File("t.jsonl"), dir, err),
              c.status)
        << err;
    for (const std::string& line : c.lines) EXPECT_NE(err.find(line), std::string::npos) << err;
    if (!c.absent.empty()) {
      EXPECT_EQ(err.find(c.absent), std::string::npos) << err;
    }
  }
}

// A movie that is named is played as named: no "apj" is put in place of its
// last three characters, whatever its case or ending.
TEST_F(RenderTest, NamedMovieIsPlayedAsNamed) {
  const std::vector<uint8_t> bytes = ProjectBytes(ProjectRecipe());
  for (const char* name : {"MOVIE.APJ", "movie.zip", "movie"}) {
    SCOPED_TRACE(name);
    dir.Write(name, bytes);
    std::string err;
    EXPECT_EQ(
        Gbx(dir.File(name) + " --size 64x48 --frames 2 --trace " + dir.File("t.jsonl"), dir, err),
        0)
        << err;
    EXPECT_EQ(err, "");
  }
  // /etc/passwd is no movie, and no /etc/pasapj is looked for.
  std::string err;
  EXPECT_EQ(Gbx("/etc/passwd --size 64x48 --frames 1 --trace " + dir.File("t.jsonl"), dir, err), 1);
  EXPECT_NE(err.find("File is not valid Gambolix file (/etc/passwd)"), std::string::npos) << err;
  EXPECT_EQ(err.find("pasapj"), std::string::npos) << err;
}

// A size is two whole numbers joined by an x, nothing more, and counts are
// whole numbers from 1; the project is not even opened for options that are
// not, and the refusal says what was wanted.
TEST_F(RenderTest, UnusableOptionsAreRefusedWithAClearReason) {
  struct Case {
    const char* options;
    const char* reason;  // null: accepted
  } cases[] = {
      {"--size 64x48", nullptr},
      {"--size 64X48", nullptr},
      {"--size 64x48junk", "--size wants WxH"},
      {"--size 64x48x2", "--size wants WxH"},
      {"--size 64", "--size wants WxH"},
      {"--size x48", "--size wants WxH"},
      {"--size 64x", "--size wants WxH"},
      {"--size ' 64x48'", "--size wants WxH"},
      {"--size 64x+48", "--size wants WxH"},
      {"--size -64x48", "--size wants WxH"},
      {"--size 99999999999x48", "--size wants WxH"},
      {"--frames 0", "not in range 1 to"},
      {"--every -3", "not in range 1 to"},
  };
  for (const Case& c : cases) {
    std::string err;
    const int status = Gbx(
        dir.File("missing.apj") + " --frames 1 --trace " + dir.File("t.jsonl") + " " + c.options,
        dir, err);
    EXPECT_EQ(err.find("screensaver file") != std::string::npos, !c.reason) << c.options << err;
    if (c.reason) {
      EXPECT_EQ(status, 2) << c.options;  // a usage error
      EXPECT_NE(err.find(c.reason), std::string::npos) << c.options << ": " << err;
      EXPECT_NE(err.find("--help"), std::string::npos) << c.options << ": " << err;
    } else {
      EXPECT_EQ(status, 1) << c.options << ": " << err;  // the missing movie
    }
  }
}

// A render with none of --out, --sheet and --trace would write nothing: it is
// refused as a usage error before the movie is opened (a missing one here).
TEST_F(RenderTest, RenderThatWritesNothingIsAUsageError) {
  for (const char* options : {"", "--fps --frames 3", "--preview --size 152x112"}) {
    SCOPED_TRACE(options);
    std::string err;
    EXPECT_EQ(Gbx(dir.File("missing.apj") + " " + options, dir, err), 2);
    EXPECT_NE(err.find("gbx render: nothing to write: give --out, --sheet, --trace or --video\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("--help"), std::string::npos) << err;
    EXPECT_EQ(err.find("screensaver file"), std::string::npos) << err;
  }
}

// --backend overrides the choice by depth. The device composes a 32-bit
// display exactly as memory does (both keep eight bits a channel), stars and
// spinning, stamping and XOR-painting actors included; 16-bit device pixels
// keep only the top bits of each channel, which memory keeps whole.
TEST_F(RenderTest, BackendOptionTakesTheOtherBackEnd) {
  WriteDrawingMovies(dir);
  std::string err;
  auto render = [&](const std::string& movie, const std::string& options, const std::string& out) {
    ASSERT_EQ(Gbx(dir.File(movie) + " --size 160x120 --frames 30 --every 29 --out " +
                      dir.File(out) + " " + options,
                  dir, err),
              0)
        << err;
  };
  for (const char* movie : {"stars.apj", "stamps.apj", "xor.apj"}) {
    SCOPED_TRACE(movie);
    const std::string m = movie;
    render(m, "--bits 32", m + "-memory32");
    render(m, "--bits 32 --backend device", m + "-device32");
    render(m, "--bits 16", m + "-device16");
    render(m, "--bits 16 --backend memory", m + "-memory16");
    for (const char* frame : {"/frame00000.png", "/frame00029.png"}) {
      EXPECT_EQ(ReadAll(dir.File(m + "-memory32") + frame),
                ReadAll(dir.File(m + "-device32") + frame))
          << frame;
      EXPECT_NE(ReadAll(dir.File(m + "-device16") + frame),
                ReadAll(dir.File(m + "-memory16") + frame))
          << frame;
    }
  }
  // The device never draws through a palette.
  const std::string trace = " --trace " + dir.File("t.jsonl");
  EXPECT_EQ(Gbx(dir.File("stars.apj") + " --bits 8 --backend device --frames 1" + trace, dir, err),
            2);
  EXPECT_NE(err.find("--backend device draws at 16, 24 or 32 bits"), std::string::npos) << err;
  // The refusal names the back-ends as words, as the help does.
  EXPECT_EQ(Gbx(dir.File("stars.apj") + " --backend gpu --frames 1" + trace, dir, err), 2);
  EXPECT_NE(err.find("--backend: wants memory or device, not gpu"), std::string::npos) << err;
}

// --lose-surfaces-at N takes every device surface away before frame N: the
// show restores them, and frame N is whole again where it blits anything
// (the next frame where only the stars noticed the loss). Stamps on the
// backdrop are lost with it; a show without stamps looks as if nothing had
// happened, and memory surfaces are never lost at all.
TEST_F(RenderTest, LostSurfacesAreRestoredWithinAFrame) {
  ProjectRecipe calm;
  calm.actorCount = 6;
  calm.speed = 2;  // on the screen all along
  calm.patterned = true;
  ProjectRecipe starsOnly;  // they paint straight on the screen
  starsOnly.actorCount = 0;
  starsOnly.backdropMode = 0;
  ProjectRecipe stamps;
  stamps.showType = 6;
  stamps.actorCount = 4;
  dir.Write("calm.apj", ProjectBytes(calm));
  dir.Write("stars.apj", ProjectBytes(starsOnly));
  dir.Write("stamps.apj", ProjectBytes(stamps));
  std::string err;
  auto render = [&](const std::string& movie, const std::string& options, const std::string& out) {
    ASSERT_EQ(
        Gbx(dir.File(movie) + " --size 160x120 --frames 12 --out " + dir.File(out) + " " + options,
            dir, err),
        0)
        << err;
  };
  auto frame = [&](const std::string& out, int n) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame%05d.png", n);
    return ReadAll(dir.File(out) + name);
  };
  for (const char* bits : {"16", "24"}) {
    SCOPED_TRACE(std::string(bits) + " bits");
    const std::string b = std::string("--bits ") + bits;
    render("calm.apj", b, std::string("calm") + bits);
    render("calm.apj", b + " --lose-surfaces-at 6", std::string("calm-lost") + bits);
    for (int n = 0; n < 12; ++n)
      EXPECT_EQ(frame(std::string("calm") + bits, n), frame(std::string("calm-lost") + bits, n))
          << "frame " << n;
    render("stars.apj", b, std::string("stars") + bits);
    render("stars.apj", b + " --lose-surfaces-at 6", std::string("stars-lost") + bits);
    EXPECT_NE(frame(std::string("stars") + bits, 6), frame(std::string("stars-lost") + bits, 6));
    for (int n = 7; n < 12; ++n)
      EXPECT_EQ(frame(std::string("stars") + bits, n), frame(std::string("stars-lost") + bits, n))
          << "frame " << n;
    render("stamps.apj", b, std::string("stamps") + bits);
    render("stamps.apj", b + " --lose-surfaces-at 6", std::string("stamps-lost") + bits);
    EXPECT_EQ(frame(std::string("stamps") + bits, 5), frame(std::string("stamps-lost") + bits, 5));
    EXPECT_NE(frame(std::string("stamps") + bits, 6), frame(std::string("stamps-lost") + bits, 6));
  }
  render("stamps.apj", "--bits 32", "stamps32");
  render("stamps.apj", "--bits 32 --lose-surfaces-at 6", "stamps-lost32");
  EXPECT_EQ(frame("stamps32", 11), frame("stamps-lost32", 11));
}

TEST_F(RenderTest, DesktopPictureBecomesTheBackdropWithoutPureWhite) {
  // A desktop red above, white below, at half the screen's size.
  RgbPicture desktop;
  desktop.width = 40;
  desktop.height = 30;
  for (int32_t y = 0; y < desktop.height; ++y) {
    for (int32_t x = 0; x < desktop.width; ++x) {
      const bool top = y < desktop.height / 2;
      desktop.rgb.insert(desktop.rgb.end(), {255, uint8_t(top ? 0 : 255), uint8_t(top ? 0 : 255)});
    }
  }
  ASSERT_TRUE(Succeeded(WritePng(dir.File("desk.png"), desktop)));
  ProjectRecipe project;
  project.actorCount = 0;
  project.backdropMode = 1;
  dir.Write("movie.apj", ProjectBytes(project));
  std::string err;
  ASSERT_EQ(Gbx(dir.File("movie.apj") + " --size 80x60 --frames 2 --desktop " +
                    dir.File("desk.png") + " --out " + dir.File("d"),
                dir, err),
            0)
      << err;
  RgbPicture frame;
  ASSERT_TRUE(Succeeded(ReadPng(dir.File("d/frame00001.png"), frame)));
  ASSERT_EQ(frame.width, 80);
  ASSERT_EQ(frame.height, 60);
  auto at = [&](int32_t x, int32_t y) {
    const uint8_t* p = frame.rgb.data() + (size_t(y) * 80 + x) * 3;
    return std::vector<int>{p[0], p[1], p[2]};
  };
  EXPECT_EQ(at(10, 5), (std::vector<int>{255, 0, 0}));
  EXPECT_EQ(at(70, 55), (std::vector<int>{253, 253, 253}));
}

TEST_F(RenderTest, PreviewWritesThePreviewPicture) {
  ProjectRecipe project;
  project.previewPicture = true;
  dir.Write("movie.apj", ProjectBytes(project));
  std::string err;
  ASSERT_EQ(
      Gbx(dir.File("movie.apj") + " --preview --size 152x112 --frames 50 --out " + dir.File("p"),
          dir, err),
      0)
      << err;
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.File("p"))) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"frame00000.png"});
}

// Without a preview picture the preview shows the saver's bitmap 102; at its
// own size the stretch leaves every pixel as it is.
TEST_F(RenderTest, PreviewWithoutPictureShowsTheSaverBitmap) {
  ProjectRecipe project;
  project.previewPicture = false;
  dir.Write("movie.apj", ProjectBytes(project));
  std::string err;
  ASSERT_EQ(
      Gbx(dir.File("movie.apj") + " --preview --size 152x112 --frames 1 --out " + dir.File("p"),
          dir, err),
      0)
      << err;
  RgbPicture shown;
  ASSERT_TRUE(Succeeded(ReadPng(dir.File("p/frame00000.png"), shown)));
  std::unique_ptr<Image> bitmap = LoadSaverBitmap();
  ASSERT_TRUE(bitmap);
  ASSERT_EQ(shown.width, bitmap->Width());
  ASSERT_EQ(shown.height, bitmap->Height());
  int32_t differing = 0;
  for (int32_t y = 0; y < shown.height; ++y)
    for (int32_t x = 0; x < shown.width; ++x) {
      const uint8_t* bgr = bitmap->PixelAt(x, y);
      const uint8_t* rgb = &shown.rgb[(size_t(y) * shown.width + x) * 3];
      if (rgb[0] != bgr[2] || rgb[1] != bgr[1] || rgb[2] != bgr[0]) ++differing;
    }
  EXPECT_EQ(differing, 0);
}

}  // namespace

namespace {

TEST(PngWriterTest, WrittenPicturesReadBackExactly) {
  TempDir dir;
  RgbPicture picture;
  picture.width = 7;  // odd, so rows are not a multiple of 4 bytes
  picture.height = 3;
  for (int i = 0; i < 7 * 3 * 3; ++i) picture.rgb.push_back(uint8_t(i * 37));
  ASSERT_TRUE(Succeeded(WritePng(dir.File("p.png"), picture)));
  RgbPicture back;
  ASSERT_TRUE(Succeeded(ReadPng(dir.File("p.png"), back)));
  EXPECT_EQ(back.width, 7);
  EXPECT_EQ(back.height, 3);
  EXPECT_EQ(back.rgb, picture.rgb);
  EXPECT_FALSE(ReadPng(dir.File("missing.png"), back).Ok());
  dir.Write("bad.png", {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0});
  EXPECT_FALSE(ReadPng(dir.File("bad.png"), back).Ok()) << "a cut file is refused";
}

TEST(PngWriterTest, ThumbnailsAverageAndTheSheetPlacesThemInRows) {
  // 4 x 2: left half black, right half white.
  RgbPicture frame;
  frame.width = 4;
  frame.height = 2;
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 4; ++x) frame.rgb.insert(frame.rgb.end(), 3, uint8_t(x < 2 ? 0 : 255));
  }
  const RgbPicture t = Thumbnail(frame, 2);
  ASSERT_EQ(t.width, 2);
  ASSERT_EQ(t.height, 1);
  EXPECT_EQ(t.rgb, (std::vector<uint8_t>{0, 0, 0, 255, 255, 255}));

  const RgbPicture sheet = ContactSheet({t, t, t}, 2);
  // Two columns, two rows of 2 x 1 cells with gaps of 4.
  EXPECT_EQ(sheet.width, 4 + 2 * (2 + 4));
  EXPECT_EQ(sheet.height, 4 + 2 * (1 + 4));
  auto at = [&](int x, int y) { return sheet.rgb[(size_t(y) * sheet.width + x) * 3]; };
  EXPECT_EQ(at(4, 4), 0);     // first cell, left pixel
  EXPECT_EQ(at(5, 4), 255);   // first cell, right pixel
  EXPECT_EQ(at(11, 4), 255);  // second cell, right pixel
  EXPECT_EQ(at(5, 9), 255);   // third cell, second row
  EXPECT_EQ(at(11, 9), 40);   // no fourth cell: ground
}

}  // namespace

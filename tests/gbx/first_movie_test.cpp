// A first movie as a new user makes one: the tutorial of docs/making-movies.md
// run as written, `gbx new`'s starter, and what `gbx pack` says about shows
// that leave the screen empty.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "apps/gbx/manifest.h"
#include "apps/gbx/png_writer.h"
#include "apps/gbx/show_check.h"
#include "shell/show_fixture.h"
#include "status_assert.h"

namespace fs = std::filesystem;
using show_fixture::TempDir;

namespace {

const std::string kToolDir = std::string(GBX_BINARY_DIR) + "/src/apps/gbx";

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

int RunLogged(const std::string& command, const std::string& log, std::string& out) {
  const int status = std::system((command + " >'" + log + "' 2>&1").c_str());
  out = ReadAll(log);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs `script` with bash in `dir`, gbx first on the PATH; its status, and
// its output in `out`.
int Shell(const std::string& script, const std::string& dir, std::string& out) {
  const std::string file = dir + "/script.sh";
  std::ofstream(file) << script;
  return RunLogged(
      "cd '" + dir + "' && PATH='" + kToolDir + "':\"$PATH\" bash -euo pipefail '" + file + "'",
      dir + "/script.log", out);
}

// Runs `script` as a newcomer's shell would: in `dir`, with nothing of the
// test's environment but the system's own PATH and `home` as HOME.
int FreshShell(const std::string& script, const std::string& dir, const std::string& home,
               std::string& out) {
  const std::string file = dir + "/script.sh";
  std::ofstream(file) << script;
  return RunLogged(
      "cd '" + dir + "' && env -i HOME='" + home +
          "' PATH=/usr/local/bin:/usr/bin:/bin bash --noprofile --norc -euo pipefail '" + file +
          "'",
      dir + "/script.log", out);
}

bool HaveTool(const std::string& command, const std::string& says) {
  const std::string probe = command + " 2>&1";
  FILE* p = popen(probe.c_str(), "r");
  if (!p) return false;
  std::string text;
  char buffer[256];
  while (size_t n = fread(buffer, 1, sizeof buffer, p)) text.append(buffer, n);
  pclose(p);
  return text.find(says) != std::string::npos;
}

// Pixels of the frame near (r, g, b): the actors' own colours, which the
// backdrops do not hold.
int64_t PixelsNear(const RgbPicture& picture, int r, int g, int b) {
  int64_t n = 0;
  for (size_t i = 0; i + 2 < picture.rgb.size(); i += 3)
    if (std::abs(picture.rgb[i] - r) < 40 && std::abs(picture.rgb[i + 1] - g) < 40 &&
        std::abs(picture.rgb[i + 2] - b) < 40)
      ++n;
  return n;
}

// Over the frames `frames/frameNNNNN.png` given, the most pixels of each
// actor colour any one frame shows.
std::pair<int64_t, int64_t> OrangeAndBlue(const std::string& dir,
                                          const std::vector<std::string>& names) {
  int64_t orange = 0, blue = 0;
  for (const std::string& name : names) {
    RgbPicture frame;
    EXPECT_TRUE(Succeeded(ReadPng(dir + "/" + name, frame)));
    orange = std::max(orange, PixelsNear(frame, 255, 165, 0));
    blue = std::max(blue, PixelsNear(frame, 0, 191, 255));
  }
  return {orange, blue};
}

TEST(FirstMovieTest, TutorialRunAsWrittenShowsItsActors) {
  if (!HaveTool("convert -version", "ImageMagick") || !HaveTool("sox --version", "SoX"))
    GTEST_SKIP() << "the tutorial uses ImageMagick's convert and SoX: not installed";
  const std::string page = ReadAll(GBX_SOURCE_DIR "/docs/making-movies.md");
  const size_t marker = page.find("<!-- The test suite runs this block as written");
  ASSERT_NE(marker, std::string::npos) << "the tutorial's block is gone from making-movies.md";
  const size_t start = page.find("```sh\n", marker);
  ASSERT_NE(start, std::string::npos);
  const size_t end = page.find("\n```\n", start + 6);
  ASSERT_NE(end, std::string::npos);
  const std::string block = page.substr(start + 6, end - start - 6);
  // The source folder after a build, as the tutorial starts from it: its
  // `build` is this build; nothing of it is on the shell's PATH.
  TempDir dir;
  const std::string source = dir.File("source"), home = dir.File("home");
  fs::create_directories(source);
  fs::create_directories(home);
  fs::create_directory_symlink(GBX_BINARY_DIR, source + "/build");
  std::string out;
  ASSERT_EQ(FreshShell(block, source, home, out), 0) << out;
  EXPECT_EQ(out.find("warning"), std::string::npos) << out;
  const std::string movie = home + "/first-movie";
  EXPECT_TRUE(fs::exists(movie + "/first.apj"));
  EXPECT_TRUE(fs::exists(movie + "/sheet.png"));
  // The movie went into the library the saver reads, which did not exist.
  EXPECT_EQ(ReadAll(home + "/.local/share/gambolix/movies/first.apj"),
            ReadAll(movie + "/first.apj"));
  // Both actors show: the orange ball and the blue kite.
  const auto [orange, blue] =
      OrangeAndBlue(movie + "/frames", {"frame00060.png", "frame00120.png", "frame00180.png"});
  EXPECT_GT(orange, 500);
  EXPECT_GT(blue, 300);
}

// `gbx new` writes a starter that packs without a warning and shows its two
// actors; a second `gbx new` into the same folder touches nothing.
TEST(FirstMovieTest, StarterFromGbxNewPacksAndShowsItsActors) {
  TempDir dir;
  std::string out;
  ASSERT_EQ(Shell("gbx new starter\n"
                  "gbx pack starter/manifest.json -o starter.apj\n"
                  "gbx render starter.apj --size 640x480 --frames 200 --every 50 --out frames\n",
                  dir.path, out),
            0)
      << out;
  EXPECT_EQ(out.find("warning"), std::string::npos) << out;
  const auto [orange, blue] =
      OrangeAndBlue(dir.File("frames"), {"frame00050.png", "frame00100.png", "frame00150.png"});
  EXPECT_GT(orange, 500);
  EXPECT_GT(blue, 300);

  std::ofstream(dir.File("starter/kite.png"), std::ios::trunc) << "mine";
  EXPECT_EQ(Shell("gbx new starter\n", dir.path, out), 1) << out;
  EXPECT_NE(out.find("is there already: nothing was written"), std::string::npos) << out;
  EXPECT_EQ(ReadAll(dir.File("starter/kite.png")), "mine");
}

// `gbx install-movie` copies movies alone into the user's library, making
// the folder; a different movie of the same name stays unless --force; the
// same movie again is no error. No temporary file is left behind.
TEST(FirstMovieTest, InstallMovieCopiesMoviesIntoTheLibraryAndRefusesTheRest) {
  TempDir dir;
  const std::string demo = std::string(GBX_BINARY_DIR) + "/demo/demo.apj";
  const std::string package = std::string(GBX_BINARY_DIR) + "/demo/demo-package.apj";
  fs::create_directories(dir.File("other"));
  fs::copy_file(package, dir.File("other/demo.apj"));
  std::ofstream(dir.File("notes.apj")) << "not a movie at all";
  fs::create_directories(dir.File("folder.apj"));
  const std::string library = dir.File("data/gambolix/movies");
  struct Step {
    std::string command;
    int status;
    std::string says;
    std::string libraryHolds;  // the file demo.apj of the library is a copy of
  };
  const Step steps[] = {
      {"install-movie notes.apj", 1, "notes.apj is not a movie", ""},
      {"install-movie folder.apj", 1, "folder.apj is not a movie", ""},
      {"install-movie missing.apj", 1, "cannot open missing.apj", ""},
      {"install-movie '" + demo + "'", 0, "copied", demo},
      {"install-movie '" + demo + "'", 0, "is this movie already", demo},
      {"install-movie other/demo.apj", 1, "holds a different", demo},
      {"install-movie other/demo.apj --force", 0, "replaced", package},
      {"install-movie", 2, "file is required", package},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.command);
    std::string out;
    EXPECT_EQ(
        Shell("XDG_DATA_HOME='" + dir.File("data") + "' gbx " + step.command + "\n", dir.path, out),
        step.status)
        << out;
    EXPECT_NE(out.find(step.says), std::string::npos) << out;
    if (step.libraryHolds.empty()) {
      EXPECT_FALSE(fs::exists(library));
      continue;
    }
    EXPECT_EQ(ReadAll(library + "/demo.apj"), ReadAll(step.libraryHolds));
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(library)) ++files;
    EXPECT_EQ(files, 1u) << "a temporary file was left in the library";
  }
}

// The values that leave the screen empty are warned about, one line naming
// the key each; the file is still written. A show type the saver cannot play
// is refused and nothing is written.
TEST(FirstMovieTest, PackWarnsAboutEmptyShowsAndRefusesUnplayableTypes) {
  struct Case {
    std::string show;  // the manifest's "show"
    bool withActors;
    std::vector<std::string> warnings;  // the keys named, in order
  };
  const std::string calm =
      R"("sizePercent": 100, "speed": 4, "lifetime": 100, "resetInterval": 100)";
  const Case cases[] = {
      {R"({"actorCount": 5, )" + calm + "}", true, {}},
      {R"({"actorCount": 0, )" + calm + "}", true, {"show.actorCount"}},
      {R"({"actorCount": 5, )" + calm + "}", false, {"the movie has no actors"}},
      {R"({"actorCount": 5, "showType": 1})",
       true,
       {"show.sizePercent", "show.speed", "show.lifetime", "show.resetInterval"}},
      // Stamps stand still: a speed of 0 says nothing there.
      {R"({"actorCount": 5, "showType": 6, "sizePercent": 50})", true, {}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.show);
    const std::string actors =
        c.withActors ? R"([{"name": "a", "frames": [{"name": "f", "file": "f.bmp"}]}])" : "[]";
    Json json = Json::parse(R"({"show": )" + c.show + R"(, "actors": )" + actors + "}");
    Manifest manifest;
    ASSERT_TRUE(Succeeded(ParseManifest(json, dir.path, manifest)));
    std::vector<std::string> warnings;
    ASSERT_TRUE(Succeeded(CheckShow(manifest, warnings)));
    ASSERT_EQ(warnings.size(), c.warnings.size());
    for (size_t i = 0; i < warnings.size(); ++i)
      EXPECT_EQ(warnings[i].rfind(c.warnings[i], 0), 0u) << warnings[i];
  }

  // End to end: the warning on standard error, the file written, status 0;
  // then a show type of 9: refused, nothing written, status 1.
  dir.Write("f.bmp", show_fixture::SquareBmp(8, 8, 200, 30, 30));
  std::string out;
  std::ofstream(dir.File("empty.json"))
      << R"({"show": {"actorCount": 0, "lifetime": 100, "resetInterval": 100},
              "actors": [{"name": "a", "frames": ["f.bmp"]}]})";
  ASSERT_EQ(Shell("gbx pack empty.json -o empty.apj\n", dir.path, out), 0) << out;
  EXPECT_NE(out.find("gbx pack: warning: empty.json: show.actorCount is 0"), std::string::npos)
      << out;
  EXPECT_TRUE(fs::exists(dir.File("empty.apj")));
  std::ofstream(dir.File("nine.json"))
      << R"({"show": {"actorCount": 3, "showType": 9}, "actors": []})";
  EXPECT_EQ(Shell("gbx pack nine.json -o nine.apj\n", dir.path, out), 1) << out;
  EXPECT_NE(out.find("gbx pack: nine.json: show.showType is 9: it must be 0 to 7"),
            std::string::npos)
      << out;
  EXPECT_FALSE(fs::exists(dir.File("nine.apj")));
}

}  // namespace

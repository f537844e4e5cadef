// Golden renders: the SHA-256 of what `gbx render` writes for a fixed set of
// shows (every show type on every backdrop mode, XOR compositing, pre-rotated
// frames, the preview and the demo movie, at 8, 16 and 32 bits), recorded
// once. Any change to the engine that moves one pixel, one traced value, one
// message or one exit status shows up here.
//
// GBX_GOLDEN_PRINT=1 prints the table as it stands now, to record a change
// that is meant.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "apps/gbx/png_writer.h"
#include "shell/show_fixture.h"

using namespace show_fixture;
namespace fs = std::filesystem;

namespace {

const std::string kGbx = std::string(GBX_BINARY_DIR) + "/src/apps/gbx/gbx";
const std::string kDemo = std::string(GBX_BINARY_DIR) + "/demo/demo.apj";

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Case {
  std::string name;
  std::string project;  // path of the movie
  std::string options;  // further render options
};

// Everything one render produced, in a form that does not depend on the PNG
// encoder: the exit status, standard error, the trace, and every picture's
// size and pixels, file by file in name order.
std::string Digest(const Case& c, const std::string& workDir) {
  const std::string out = workDir + "/" + c.name;
  fs::create_directories(out);
  const std::string err = out + "/stderr.txt";
  const std::string command = kGbx + " render " + c.project + " " + c.options + " --out " + out +
                              " --sheet " + out + "/sheet.png --trace " + out + "/trace.jsonl 2>" +
                              err;
  const int status = std::system(command.c_str());
  std::string canonical = "status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  // Standard error names the movie's path, which differs from run to run.
  std::string errors = ReadAll(err);
  for (size_t at; (at = errors.find(workDir)) != std::string::npos;)
    errors.replace(at, workDir.size(), "WORK");
  canonical += "\nstderr\n" + errors;
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(out)) {
    const std::string name = entry.path().filename().string();
    if (name != "stderr.txt") names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    canonical += "\nfile " + name + "\n";
    if (name.ends_with(".png")) {
      RgbPicture picture;
      if (const Status read = ReadPng(out + "/" + name, picture); !read.Ok())
        return "unreadable " + name + ": " + read.Message();
      canonical += std::to_string(picture.width) + "x" + std::to_string(picture.height) + "\n";
      canonical.append(picture.rgb.begin(), picture.rgb.end());
    } else {
      canonical += ReadAll(out + "/" + name);
    }
  }
  const std::string canonicalFile = out + ".canonical";
  std::ofstream(canonicalFile, std::ios::binary) << canonical;
  const std::string hashCommand = "sha256sum " + canonicalFile;
  std::FILE* pipe = popen(hashCommand.c_str(), "r");
  if (!pipe) return "sha256sum did not start";
  char hex[65] = {};
  const size_t got = std::fread(hex, 1, 64, pipe);
  pclose(pipe);
  return got == 64 ? std::string(hex) : "sha256sum failed";
}

// The recorded digests, by case name.
const std::map<std::string, std::string> kRecorded = {
#include "render/golden_digests.inc"
};

TEST(GoldenRenderTest, EveryRecordedRenderIsByteIdentical) {
  ASSERT_TRUE(fs::exists(kGbx)) << kGbx;
  ASSERT_TRUE(fs::exists(kDemo)) << kDemo;
  TempDir dir;

  // The desktop that backdrop mode 1 and XOR compositing show.
  dir.Write("desktop.bmp", PatternBmp(80, 60, 2));
  const std::string common = "--desktop " + dir.File("desktop.bmp");

  std::vector<Case> cases;
  const char* depths[] = {"8", "16", "32"};
  auto add = [&](const std::string& name, const ProjectRecipe& recipe, const std::string& options) {
    dir.Write(name + ".apj", ProjectBytes(recipe));
    for (const char* bits : depths)
      cases.push_back(Case{name + "-" + bits, dir.File(name + ".apj"),
                           common + " --bits " + bits + " " + options});
  };
  const std::string show = "--size 160x120 --frames 150 --every 25";
  for (int32_t type = 0; type <= 7; ++type) {
    for (int32_t mode = 0; mode <= 3; ++mode) {
      add("type" + std::to_string(type) + "-backdrop" + std::to_string(mode),
          LivelyShow(type, mode), show);
    }
  }
  for (int32_t type : {0, 4, 6}) {
    for (int32_t mode : {2, 3}) {
      ProjectRecipe recipe = LivelyShow(type, mode);
      recipe.xorMode = 1;
      add("xor-type" + std::to_string(type) + "-backdrop" + std::to_string(mode), recipe, show);
    }
  }
  for (int32_t type : {0, 2, 5}) {
    ProjectRecipe recipe = LivelyShow(type, 3);
    recipe.rotate = 1;
    add("prerotated-type" + std::to_string(type), recipe, show);
  }
  {
    ProjectRecipe recipe = LivelyShow(1, 2);
    recipe.doubleSpeed = 1;
    recipe.actorCount = 30;
    recipe.sizePercent = 250;
    add("crowded-type1", recipe, show);
  }
  for (bool picture : {true, false}) {
    ProjectRecipe recipe = LivelyShow(0, 2);
    recipe.previewPicture = picture;
    add(picture ? "preview-picture" : "preview-bitmap", recipe, "--preview --size 152x112");
  }
  for (const char* bits : {"8", "16", "24", "32"})
    cases.push_back(
        Case{std::string("demo-") + bits, kDemo,
             std::string("--bits ") + bits + " --size 640x480 --frames 240 --every 40"});
  cases.push_back(Case{"demo-wide-32", kDemo, "--bits 32 --size 1366x768 --frames 120 --every 60"});

  // The renders are separate processes: run a few at a time.
  std::map<std::string, std::string> digests;
  std::mutex lock;
  size_t next = 0;
  auto worker = [&] {
    for (;;) {
      size_t i;
      {
        std::lock_guard<std::mutex> guard(lock);
        if (next == cases.size()) return;
        i = next++;
      }
      const std::string digest = Digest(cases[i], dir.path);
      std::lock_guard<std::mutex> guard(lock);
      digests[cases[i].name] = digest;
    }
  };
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(worker);
  for (std::thread& t : pool) t.join();

  const char* print = std::getenv("GBX_GOLDEN_PRINT");
  if (print && *print == '1') {
    for (const auto& [name, digest] : digests)
      std::printf("    {\"%s\", \"%s\"},\n", name.c_str(), digest.c_str());
  }
  for (const Case& c : cases) {
    const auto recorded = kRecorded.find(c.name);
    ASSERT_NE(recorded, kRecorded.end()) << "no digest recorded for " << c.name;
    EXPECT_EQ(digests[c.name], recorded->second)
        << c.name << ": gbx render " << c.project << " " << c.options;
  }
  EXPECT_EQ(kRecorded.size(), cases.size()) << "a recorded case is no longer rendered";
}

}  // namespace

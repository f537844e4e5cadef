// gbx render removes the private folders that killed processes left, as the
// saver does.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "gbx_fixture.h"

namespace {

using namespace gbxtest;

TEST(GbxStaleFolderTest, RenderRemovesTheFoldersOfDeadProcesses) {
  const fs::path dir = fs::path(GBX_BINARY_DIR) / "tests" / "gbx-scratch" / "stale-folders";
  fs::remove_all(dir);
  const fs::path tmp = dir / "tmp";
  fs::create_directories(tmp);
  WriteBytes(dir / "a.bmp", Make24BitBmp(2, 2, std::vector<uint8_t>(12, 40)));
  const std::string manifest = R"({"actors": [{"name": "ant", "frames": ["a.bmp"]}],
                                   "show": {"actorCount": 1, "speed": 3, "sizePercent": 100,
                                            "lifetime": 100, "resetInterval": 100}})";
  WriteBytes(dir / "m.json", std::vector<uint8_t>(manifest.begin(), manifest.end()));

  // A killed show's folder as the saver lays it out: mkdtemp's name, mode
  // 0700, a lock file nobody holds (with the dead process's pid), and what
  // the show had unpacked, 60 folders deep.
  const fs::path dead = tmp / "gambolix-dead01";
  ASSERT_EQ(mkdir(dead.c_str(), 0700), 0);
  WriteBytes(dead / ".lock", {'9', '9', '9', '9', '9', '9', '9', '\n'});
  fs::path deep = dead;
  for (int i = 0; i < 60; ++i) deep /= "d";
  fs::create_directories(deep);
  WriteBytes(deep / "f", {1});
  // A folder of the user's whose name is not one of ours.
  fs::create_directories(tmp / "gambolix-notes");
  WriteBytes(tmp / "gambolix-notes" / "n.txt", {'n'});

  const std::string gbx = std::string(GBX_BINARY_DIR) + "/src/apps/gbx/gbx";
  const std::string d = dir.string();
  const std::string pack = gbx + " pack -o " + d + "/out.apj " + d + "/m.json >/dev/null 2>&1";
  ASSERT_EQ(std::system(pack.c_str()), 0);
  const std::string render = "TMPDIR=" + tmp.string() + " " + gbx + " render " + d +
                             "/out.apj --frames 2 --trace " + d + "/t.jsonl >/dev/null 2>&1";
  const int status = std::system(render.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_TRUE(fs::exists(tmp / "gambolix-notes" / "n.txt"));
}

}  // namespace

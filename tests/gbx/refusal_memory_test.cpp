// A refusal that the sizes decide costs no memory: gbx render refuses a
// project of a few hundred bytes whose one frame, 4000 x 1 pixels, is to be
// rotated, and its peak stays small.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>

#include "gbx_fixture.h"
#include "project/fixture_writer.h"

namespace {

using namespace gbxtest;

TEST(GbxRefusalMemoryTest, AWideRotatedFrameIsRefusedBeforeItsCopiesAreMade) {
  const fs::path dir = fs::path(GBX_BINARY_DIR) / "tests" / "gbx-scratch" / "wide-frame";
  fs::remove_all(dir);
  fs::create_directories(dir);
  fixture::Project p;
  p.params[fixture::kActorCount] = 1;
  p.params[fixture::kSizePercent] = 100;
  p.params[fixture::kSpeed] = 3;
  p.params[fixture::kLifetime] = 100;
  p.params[fixture::kResetInterval] = 100;
  p.params[fixture::kRotateActors] = 1;
  fixture::Actor wide;
  wide.name = "wide";
  wide.frames = {{"wide0", fixture::Bmp1(4000, 1)}};
  p.actors = {wide};
  const std::vector<uint8_t> project = fixture::ProjectBytes(p);
  ASSERT_LT(project.size(), 2000u);
  WriteBytes(dir / "wide.apj", project);

  const std::string gbx = std::string(GBX_BINARY_DIR) + "/src/apps/gbx/gbx";
  const std::string apj = (dir / "wide.apj").string();
  const std::string trace = (dir / "t.jsonl").string();
  const std::string err = (dir / "stderr.txt").string();
  // The child's peak is read from its own memory as it ends: the rusage of a
  // forked child also counts the pages it shared with this test before exec.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || dup2(fd, 2) < 0) _exit(127);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 1);
    // LeakSanitizer stops the process with ptrace of its own at exit, which
    // a traced process cannot: leaks are checked by the other runs of gbx.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string options = std::string(asan ? asan : "") + ":detect_leaks=0";
    setenv("ASAN_OPTIONS", options.c_str(), 1);
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(127);
    execl(gbx.c_str(), gbx.c_str(), "render", apj.c_str(), "--frames", "2", "--trace",
          trace.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);  // stopped at its exec
  ASSERT_TRUE(WIFSTOPPED(status));
  ASSERT_EQ(ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACEEXIT), 0);
  long peakKb = -1;
  for (;;) {
    ASSERT_EQ(ptrace(PTRACE_CONT, child, nullptr, nullptr), 0);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (WIFEXITED(status) || WIFSIGNALED(status)) break;
    if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      std::ifstream proc("/proc/" + std::to_string(child) + "/status");
      for (std::string line; std::getline(proc, line);)
        if (line.rfind("VmHWM:", 0) == 0) peakKb = std::stol(line.substr(6));
    }
  }
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_NE(WEXITSTATUS(status), 127);
  const std::vector<uint8_t> text = ReadBytes(err);
  const std::string said(text.begin(), text.end());
  EXPECT_NE(said.find("Pictures are too large to turn: the rotated copies of the actors' frames "
                      "need 732 MB (at most 256 MB)"),
            std::string::npos)
      << said;
  ASSERT_GT(peakKb, 0) << "no VmHWM read from the child";
  EXPECT_LT(peakKb, 64 * 1024) << "peak " << peakKb << " kB";
}

}  // namespace

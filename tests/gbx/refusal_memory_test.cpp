// A refusal that the sizes decide costs no memory: gbx render refuses a
// project of a few hundred bytes whose one frame, 4000 x 1 pixels, is to be
// rotated, and its peak stays near that of a gbx that only starts and ends
// (the libraries it loads, under the sanitizers above all, are most of it).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "gbx_fixture.h"
#include "project/fixture_writer.h"

namespace {

using namespace gbxtest;

// The peak resident memory of a run of args, its stderr written to err; -1
// where it could not be run or read.
long PeakKbOf(const std::vector<std::string>& args, const std::string& err) {
  // The child's peak is read from its own memory as it ends: the rusage of a
  // forked child also counts the pages it shared with this test before exec.
  const pid_t child = fork();
  if (child < 0) return -1;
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
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  // Stopped at its exec.
  if (waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) return -1;
  if (ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACEEXIT) != 0) return -1;
  long peakKb = -1;
  for (;;) {
    if (ptrace(PTRACE_CONT, child, nullptr, nullptr) != 0) return -1;
    if (waitpid(child, &status, 0) != child) return -1;
    if (WIFEXITED(status) || WIFSIGNALED(status)) break;
    if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      std::ifstream proc("/proc/" + std::to_string(child) + "/status");
      for (std::string line; std::getline(proc, line);)
        if (line.rfind("VmHWM:", 0) == 0) peakKb = std::stol(line.substr(6));
    }
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 127) return -1;
  return peakKb;
}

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
  const long startKb = PeakKbOf({gbx, "--version"}, (dir / "version.txt").string());
  ASSERT_GT(startKb, 0) << "no peak read from gbx --version";
  const long peakKb = PeakKbOf({gbx, "render", apj, "--frames", "2", "--trace", trace}, err);
  ASSERT_GT(peakKb, 0) << "no peak read from the render";
  const std::vector<uint8_t> text = ReadBytes(err);
  const std::string said(text.begin(), text.end());
  EXPECT_NE(said.find("Pictures are too large to turn: the rotated copies of the actors' frames "
                      "need 732 MB (at most 256 MB)"),
            std::string::npos)
      << said;
  // The copies asked for are 732 MB; the refusal needs a few MB.
  EXPECT_LT(peakKb - startKb, 32 * 1024)
      << "peak " << peakKb << " kB, " << startKb << " kB for gbx --version";
}

}  // namespace

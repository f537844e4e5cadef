// What gbx writes never costs the user a file: every output is replaced whole
// (a full disk or a signal leaves the earlier file as it was and no temporary
// behind), no output is one of the inputs, and files beside a packed project
// replace nothing of the user's unless told to.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <map>
#include <thread>

#include "apps/gbx/bmp_file.h"
#include "gbx_fixture.h"
#include "platform/headless/ini_profile.h"

namespace {

using namespace gbxtest;

const std::string kGbx = std::string(GBX_BINARY_DIR) + "/src/apps/gbx/gbx";

fs::path Scratch(const std::string& name) {
  const fs::path dir = fs::path(GBX_BINARY_DIR) / "tests" / "gbx-scratch" / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// Every file under `dir` with its bytes: equal snapshots mean nothing was
// changed, removed or left behind.
std::map<std::string, std::vector<uint8_t>> Snapshot(const fs::path& dir) {
  std::map<std::string, std::vector<uint8_t>> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir))
    if (entry.is_regular_file()) files[fs::relative(entry.path(), dir).string()] = ReadBytes(entry);
  return files;
}

void Put(const fs::path& path, const std::string& text) {
  WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// Runs `arguments` through the tool; its exit status, and what it said on
// standard error in `said` (through a pipe, which no file-size limit stops).
int RunGbx(const std::string& arguments, std::string& said, const std::string& prefix = "") {
  const std::string command = "(" + prefix + "exec " + kGbx + " " + arguments + ") 2>&1 >/dev/null";
  said.clear();
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) said.append(buffer, n);
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A scratch folder with a manifest whose backdrop and actor frame are
// pictures of its own, and the demo's project copied beside it.
struct Inputs {
  fs::path dir;
  std::string manifest, picture, project;
};

Inputs MakeInputs(const std::string& name) {
  Inputs in;
  in.dir = Scratch(name);
  in.picture = (in.dir / "backdrop.bmp").string();
  WriteBytes(in.picture, Make24BitBmp(64, 64, std::vector<uint8_t>(64 * 64 * 3, 90)));
  in.manifest = (in.dir / "m.json").string();
  Put(in.manifest,
      R"({"backdrop": {"name": "a.bmp", "file": "backdrop.bmp"},
          "actors": [{"name": "ant", "frames": ["backdrop.bmp"]}],
          "show": {"actorCount": 1, "speed": 3, "sizePercent": 100, "lifetime": 100,
                   "resetInterval": 100}})");
  in.project = (in.dir / "demo.apj").string();
  fs::copy_file(fs::path(GBX_BINARY_DIR) / "demo" / "demo.apj", in.project);
  return in;
}

// A folder where writing fails for want of room: a small tmpfs filled to the
// last byte when the test may mount one, else an ordinary folder in which the
// commands run under a file-size limit of nothing (writes fail as on a full
// disk).
class FullDisk {
 public:
  explicit FullDisk(const std::string& name)
      : dir_(fs::path(GBX_BINARY_DIR) / "tests" / "gbx-scratch" / name) {
    umount2(dir_.c_str(), MNT_DETACH);  // left by a run that was stopped
    Scratch(name);
    mounted_ = geteuid() == 0 && mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=1m") == 0;
  }
  ~FullDisk() {
    if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
  }
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

  // Once the user's files are in: takes every byte that is left.
  void Fill() const {
    if (!mounted_) return;
    const int fd = open((dir_ / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const std::vector<char> block(65536, 'x');
    for (size_t size = block.size(); size > 0; size /= 2)
      while (write(fd, block.data(), size) == ssize_t(size)) {
      }
    close(fd);
  }
  // Put before a command run in the folder.
  std::string Prefix() const { return mounted_ ? "" : "ulimit -f 0; trap '' XFSZ; "; }
  // For work done in this process: the same limit, in a child.
  void LimitThisProcess() const {
    if (mounted_) return;
    const rlimit none{0, 0};
    setrlimit(RLIMIT_FSIZE, &none);
    std::signal(SIGXFSZ, SIG_IGN);
  }
  const fs::path& Dir() const { return dir_; }

 private:
  fs::path dir_;
  bool mounted_ = false;
};

// Every output on a full disk that already holds the user's earlier file:
// the write fails with status 1, and the user's file is as it was with no
// temporary left beside it.
TEST(GbxOutputsTest, FullDiskKeepsTheEarlierFile) {
  const Inputs in = MakeInputs("outputs-full-inputs");
  // A movie without sounds: its render writes nothing but what it is asked for.
  const std::string quiet = (in.dir / "movie.apj").string();
  std::string said;
  ASSERT_EQ(RunGbx("pack " + in.manifest + " -o " + quiet, said), 0) << said;
  const FullDisk disk("outputs-full");
  const std::string d = disk.Dir().string();
  struct Row {
    const char* label;
    std::vector<std::string> userFiles;  // under the full folder
    std::string arguments;               // {d} the full folder
  } rows[] = {
      {"pack -o", {"movie.apj"}, "pack " + in.manifest + " -o {d}/movie.apj"},
      {"pack --files",
       {"files/movie.apj", "files/a.bmp"},
       "pack " + in.manifest + " --files --force -o {d}/files/movie.apj"},
      {"inspect --extract",
       {"x/manifest.json", "x/a.bmp"},
       "inspect " + quiet + " --extract {d}/x"},
      {"render --out",
       {"frames/frame00000.png"},
       "render " + quiet + " --size 160x120 --frames 1 --out {d}/frames"},
      {"render --sheet",
       {"sheet.png"},
       "render " + quiet + " --size 160x120 --frames 2 --sheet {d}/sheet.png"},
      {"render --trace",
       {"trace.jsonl"},
       "render " + quiet + " --size 160x120 --frames 5 --trace {d}/trace.jsonl"},
  };
  for (const Row& row : rows)
    for (const std::string& file : row.userFiles) Put(disk.Dir() / file, "the user's " + file);
  disk.Fill();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    std::string arguments = row.arguments;
    for (size_t at; (at = arguments.find("{d}")) != std::string::npos;) arguments.replace(at, 3, d);
    const auto before = Snapshot(disk.Dir());
    EXPECT_EQ(RunGbx(arguments, said, disk.Prefix()), 1) << said;
    EXPECT_NE(said.find("cannot write"), std::string::npos) << said;
    EXPECT_EQ(Snapshot(disk.Dir()) == before, true) << "files changed or left behind";
  }

  // The dialog's settings file, written by this process.
  const fs::path ini = disk.Dir() / "gambolix.ini";
  const auto before = Snapshot(disk.Dir());
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    disk.LimitThisProcess();
    IniProfile profile(ini.string());
    _exit(profile.Write("Screen Saver.Gambolix", "Movie", std::string(8192, 'm')) ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(WEXITSTATUS(status), 3) << "the settings were written on a full disk";
  EXPECT_EQ(Snapshot(disk.Dir()) == before, true) << "settings file changed or left behind";
}

// A render stopped by SIGTERM while its trace grows leaves the earlier trace
// as it was and no temporary.
TEST(GbxOutputsTest, SignalKeepsTheEarlierTrace) {
  const Inputs in = MakeInputs("outputs-signal-inputs");
  const fs::path dir = Scratch("outputs-signal");
  Put(dir / "trace.jsonl", "the user's trace\n");
  const auto before = Snapshot(dir);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    execl(kGbx.c_str(), "gbx", "render", in.project.c_str(), "--size", "64x48", "--frames",
          "1000000", "--trace", (dir / "trace.jsonl").c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // Stopped once the temporary holds a few lines.
  bool growing = false;
  for (int i = 0; i < 1000 && !growing; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (const fs::directory_entry& entry : fs::directory_iterator(dir))
      growing = growing || (entry.path().filename() != "trace.jsonl" && entry.file_size() > 0);
  }
  EXPECT_TRUE(growing) << "no temporary beside the trace";
  kill(child, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  EXPECT_EQ(Snapshot(dir) == before, true) << "the trace changed or a temporary was left";
}

// An output that is one of the inputs, through a hard link or a "./"
// spelling, is refused with status 2, naming both, and nothing is touched.
TEST(GbxOutputsTest, AnOutputIsNeverAnInput) {
  const Inputs in = MakeInputs("outputs-same");
  const fs::path d = in.dir;
  fs::create_hard_link(in.manifest, d / "linked.json");
  fs::create_hard_link(in.picture, d / "linked.png");
  fs::create_hard_link(in.project, d / "linked.jsonl");
  fs::create_directories(d / "frames");
  fs::create_hard_link(in.project, d / "frames" / "frame00001.png");
  fs::create_directories(d / "x");
  fs::copy_file(in.project, d / "x" / "manifest.json");
  const std::string dot = (d / "." / "").string();
  struct Row {
    std::string arguments;
    std::string output, input;  // named in the refusal
  } rows[] = {
      {"pack " + in.manifest + " -o " + dot + "m.json", dot + "m.json", in.manifest},
      {"pack " + in.manifest + " -o " + (d / "linked.json").string(), (d / "linked.json").string(),
       in.manifest},
      {"pack " + in.manifest + " -o " + (d / "linked.png").string(), (d / "linked.png").string(),
       in.picture},
      {"pack " + in.manifest + " --files -o " + dot + "movie.apj", dot + "a.bmp", in.picture},
      {"render " + in.project + " --frames 2 --trace " + (d / "linked.jsonl").string(),
       (d / "linked.jsonl").string(), in.project},
      {"render " + in.project + " --frames 2 --sheet " + dot + "demo.apj", dot + "demo.apj",
       in.project},
      {"render " + in.project + " --size 64x48 --frames 3 --out " + (d / "frames").string(),
       (d / "frames" / "frame00001.png").string(), in.project},
      {"inspect " + (d / "x" / "manifest.json").string() + " --extract " + (d / "x").string(),
       (d / "x" / "manifest.json").string(), (d / "x" / "manifest.json").string()},
  };
  // a.bmp is the backdrop's name in the project: make it the picture itself.
  fs::create_hard_link(in.picture, d / "a.bmp");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.arguments);
    fs::remove_all(d / "frames" / "frame00000.png");
    const auto before = Snapshot(d);
    std::string said;
    EXPECT_EQ(RunGbx(row.arguments, said), 2) << said;
    EXPECT_NE(said.find(row.output), std::string::npos) << said;
    EXPECT_NE(said.find(row.input), std::string::npos) << said;
    // Frames ahead of the refused one may be written; nothing else changes.
    auto after = Snapshot(d);
    after.erase("frames/frame00000.png");
    EXPECT_EQ(after == before, true) << "a file changed";
  }
}

// Files that --files writes beside the project replace no file of the
// user's without --force; with it they do.
TEST(GbxOutputsTest, FilesBesideTheProjectNeedForce) {
  const Inputs in = MakeInputs("outputs-force");
  const fs::path out = in.dir / "out";
  Put(out / "ant.act", "the user's actor");
  const std::string pack = "pack " + in.manifest + " --files -o " + (out / "movie.apj").string();
  const auto before = Snapshot(in.dir);
  std::string said;
  EXPECT_EQ(RunGbx(pack, said), 2);
  EXPECT_NE(said.find((out / "ant.act").string()), std::string::npos) << said;
  EXPECT_NE(said.find("--force"), std::string::npos) << said;
  EXPECT_EQ(Snapshot(in.dir) == before, true) << "a file was written";

  EXPECT_EQ(RunGbx(pack + " --force", said), 0) << said;
  EXPECT_NE(ReadBytes(out / "ant.act"), before.at("out/ant.act"));
  EXPECT_TRUE(fs::exists(out / "a.bmp") && fs::exists(out / "movie.apj"));
}

// render --out into a folder that holds frames of an earlier render replaces
// them and says how many.
TEST(GbxOutputsTest, RenderSaysHowManyFramesItReplaced) {
  const Inputs in = MakeInputs("outputs-replaced");
  const fs::path frames = in.dir / "frames";
  Put(frames / "frame00000.png", "earlier");
  Put(frames / "frame00002.png", "earlier");
  Put(frames / "notes.txt", "the user's notes");
  const std::string render =
      "render " + in.project + " --size 64x48 --frames 3 --out " + frames.string();
  std::string said;
  ASSERT_EQ(RunGbx(render, said), 0) << said;
  EXPECT_NE(said.find("replaced 2 frame files already in " + frames.string()), std::string::npos)
      << said;
  const std::vector<uint8_t> notes = ReadBytes(frames / "notes.txt");
  EXPECT_EQ(std::string(notes.begin(), notes.end()), "the user's notes");
  RgbPicture picture;
  EXPECT_TRUE(ReadPng((frames / "frame00002.png").string(), picture).Ok());
  EXPECT_EQ(Snapshot(frames).size(), 4u);  // three frames and the notes, no temporary
  ASSERT_EQ(RunGbx(render, said), 0) << said;
  EXPECT_NE(said.find("replaced 3 frame files"), std::string::npos) << said;
}

// An output that is a pipe or a device holds no earlier file: it is written
// in place, never renamed over.
TEST(GbxOutputsTest, APipeIsWrittenInPlace) {
  const Inputs in = MakeInputs("outputs-pipe");
  const fs::path pipe = in.dir / "trace.pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // Open for reading first, so that the render's open does not wait; three
  // frames of trace fit in the pipe's buffer.
  const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::string said;
  EXPECT_EQ(
      RunGbx("render " + in.project + " --size 64x48 --frames 3 --trace " + pipe.string(), said), 0)
      << said;
  std::string trace;
  char buffer[4096];
  for (ssize_t n; (n = read(reader, buffer, sizeof buffer)) > 0;) trace.append(buffer, size_t(n));
  close(reader);
  EXPECT_TRUE(fs::is_fifo(pipe));
  EXPECT_EQ(std::count(trace.begin(), trace.end(), '\n'), 3) << trace;
}

}  // namespace

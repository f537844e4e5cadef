#include "engine/project/package.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>

#include "engine/core/byte_stream.h"
#include "platform/posix/posix_files.h"
#include "project/faulty_files.h"
#include "project/loader_fixture.h"
#include "shell/show_fixture.h"

namespace {

namespace fs = std::filesystem;
using fixture::Bytes;
using fixture::Member;

// The headless host, noting which directory's free space was asked for.
class SpaceHost : public HeadlessHost {
 public:
  std::optional<uint64_t> FreeSpace(const std::string& directory) override {
    asked.push_back(directory);
    return HeadlessHost::FreeSpace(directory);
  }
  std::vector<std::string> asked;
};

// Every path below `root` (links not followed) with its content, or "<dir>"
// and "<link>", and for files the inode, so that a file replaced under the
// same name shows.
std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(e.path(), root).string();
    struct stat st;
    lstat(e.path().c_str(), &st);
    if (S_ISLNK(st.st_mode)) {
      out[name] = "<link>" + fs::read_symlink(e.path()).string();
    } else if (S_ISDIR(st.st_mode)) {
      out[name] = "<dir>";
    } else {
      Bytes bytes;
      EXPECT_TRUE(ReadWholeFile(e.path().string(), bytes)) << name;
      out[name] = std::to_string(st.st_ino) + ":" + std::to_string(st.st_nlink) + ":" +
                  std::string(bytes.begin(), bytes.end());
    }
  }
  return out;
}

// A folder the user owns, holding files of the names a hostile package
// carries, a hard link and dotfiles; packages are played from it, and the
// private folders land in a temporary folder of the test's own.
class PackageTest : public LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    if (const char* old = getenv("TMPDIR")) oldTmpdir = old;
    tmp = dir.File("tmp");
    home = dir.File("home");
    ASSERT_TRUE(fs::create_directory(tmp));
    ASSERT_TRUE(fs::create_directories(home + "/.ssh"));
    setenv("TMPDIR", tmp.c_str(), 1);
    const std::pair<const char*, const char*> own[] = {
        {"Ball.act", "my ball"}, {"pop.wav", "my pop"},          {"GBXxxx.apj", "my project"},
        {".bashrc", "my shell"}, {".ssh/authorized_keys", "me"}, {"notes.txt", "my notes"},
    };
    for (const auto& [name, text] : own)
      dir.Write("home/" + std::string(name), Bytes(text, text + std::strlen(text)));
    ASSERT_EQ(link((home + "/notes.txt").c_str(), (home + "/notes-link.txt").c_str()), 0);
  }
  void TearDown() override {
    LoaderTest::TearDown();
    RemovePrivateFiles();
    if (oldTmpdir)
      setenv("TMPDIR", oldTmpdir->c_str(), 1);
    else
      unsetenv("TMPDIR");
  }

  std::string InHome(const std::string& name) const { return home + "/" + name; }
  std::vector<std::string> TmpListing() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(tmp)) names.push_back(e.path().filename());
    return names;
  }

  bool LoadPackage(const std::vector<Member>& members, int32_t unpackedSize = 1000) {
    path = InHome("Movie.apj");
    EXPECT_TRUE(fixture::WritePackage(path, members, unpackedSize));
    return MakeViewer(spacePlatform, spaceServices, path).LoadProject();
  }

  // A project that names its files, and the members of a package that
  // carries them under names the user's folder holds too, with dotfiles.
  static Bytes NamingProject() {
    fixture::Project p;
    p.filesEmbedded = 0;
    p.slots[3] = Bytes{};  // effect 3, "pop.wav", read from its file
    p.params[fixture::kActorCount] = 2;
    p.actorFiles = {"Ball.act"};
    return fixture::ProjectBytes(p);
  }
  static Bytes PackagedBall() { return fixture::ActorBytes(fixture::SimpleActor("b", 3, 0x40)); }
  static std::vector<Member> HostileMembers(bool withProject = true) {
    std::vector<Member> members = {
        {"Ball.act", PackagedBall()},
        {"pop.wav", {'R', 'I', 'F', 'F'}},
        {".bashrc", {'e', 'v', 'i', 'l'}},
        {".ssh/authorized_keys", {'k', 'e', 'y'}},
        {".config/autostart/evil.desktop", {'x'}},
        {"notes-link.txt", {'o', 'v', 'e', 'r'}},
    };
    if (withProject) members.insert(members.begin(), Member{"GBXxxx.apj", NamingProject()});
    return members;
  }

  static Bytes Project() {
    fixture::Project p;
    p.actors = {fixture::SimpleActor("fish", 2, 0x10)};
    return fixture::ProjectBytes(p);
  }

  SpaceHost spaceHost;
  PosixFiles files;
  Platform spacePlatform{.host = spaceHost, .files = &files};
  Services spaceServices{spaceHost};
  std::optional<std::string> oldTmpdir;
  std::string tmp, home;
};

// Played full screen and previewed, through the saver's window procedure: the
// user's folder is the same to the byte afterwards, the show read the
// package's own files, and its private folder is gone.
TEST_F(PackageTest, PlayingOrPreviewingAPackageLeavesTheUsersFilesAlone) {
  ASSERT_TRUE(fixture::WritePackage(InHome("Movie.apj"), HostileMembers(), 1000));
  const auto before = Snapshot(home);
  for (const char* mode : {"/s", "/p"}) {
    SCOPED_TRACE(mode);
    show_fixture::SaverRun run({InHome("Movie.scr"), mode});
    int passes = 0;
    size_t catalogue = 0;
    std::string folder;
    run.window.onIdlePass = [&](HeadlessWindow& w) {
      if (++passes > 1) return;
      Viewer* v = run.viewer();
      ASSERT_NE(v, nullptr);
      folder = v->project.unpacked.folder;
      for (Image* f = v->project.ActorCatalogue(); f; f = f->next) ++catalogue;
      w.Post({SaverMessage::Close, 0, 0});
    };
    EXPECT_EQ(run.Go(), 0);
    EXPECT_TRUE(run.host.boxes.empty());
    EXPECT_EQ(fs::path(folder).parent_path(), fs::path(tmp));
    // Full screen the catalogue is the package's three-frame actor, not the
    // user's file of the same name (which is no actor at all).
    if (std::string(mode) == "/s") {
      EXPECT_EQ(catalogue, 3u);
    }
    EXPECT_EQ(Snapshot(home), before);
    EXPECT_TRUE(TmpListing().empty());
  }
}

TEST_F(PackageTest, MembersGoIntoAPrivateFolderAndTheProjectIsReadFromThere) {
  const std::string cwd = fs::current_path();
  ASSERT_TRUE(LoadPackage({{"GBXxxx.apj", NamingProject()},
                           {"Ball.act", PackagedBall()},
                           {"pop.wav", {'R', 'I', 'F', 'F'}},
                           {"music\\theme.mid", {'M', 'T', 'h', 'd'}}}));
  EXPECT_TRUE(spaceHost.boxes.empty());
  const std::string folder = viewer->project.unpacked.folder;
  ASSERT_EQ(fs::path(folder).parent_path(), fs::path(tmp));
  struct stat st;
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(std::string(viewer->project.szProjectPath), folder + "/GBXxxx.apj");
  EXPECT_EQ(fs::current_path(), cwd);
  EXPECT_EQ(spaceHost.asked, std::vector<std::string>{folder});
  // The named files were found beside the unpacked project.
  EXPECT_EQ(Catalogue().size(), 3u);
  ASSERT_TRUE(viewer->project.apSoundData[3]);
  EXPECT_EQ(viewer->project.anSoundSize[3], 4);
  // A Windows name's '\' separates folders.
  Bytes theme;
  EXPECT_TRUE(ReadWholeFile(folder + "/music/theme.mid", theme));
  EXPECT_EQ(theme, (Bytes{'M', 'T', 'h', 'd'}));
  viewer->Shutdown();
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_TRUE(TmpListing().empty());
}

// Without a file system nothing is unpacked, and the user's own GBXxxx.apj
// beside a package is never read in its place.
TEST_F(PackageTest, WithoutAFileSystemNothingIsUnpacked) {
  spacePlatform.files = nullptr;
  const auto before = Snapshot(home);
  EXPECT_FALSE(LoadPackage(HostileMembers()));
  EXPECT_EQ(viewer->project.bFromPackage, 1);
  EXPECT_EQ(viewer->project.ActorCatalogue(), nullptr);
  auto after = Snapshot(home);
  after.erase("Movie.apj");
  EXPECT_EQ(after, before);
  EXPECT_TRUE(TmpListing().empty());
}

TEST_F(PackageTest, UnreadablePackageEndsOnTheGenericLoadError) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> write;
  } cases[] = {
      {"not a ZIP archive",
       [this](const std::string&) {
         dir.Write("home/Movie.apj", {'P', 'K', 3, 4, 0, 0, 9});
       }},
      // The user's GBXxxx.apj lies beside it: neither played nor removed.
      {"no GBXxxx.apj",
       [](const std::string& p) { fixture::WritePackage(p, HostileMembers(false), 100); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    spaceHost.boxes.clear();
    spaceServices.ClearExitRequest();
    path = InHome("Movie.apj");
    c.write(path);
    const auto before = Snapshot(home);
    viewer.reset();
    viewer = std::make_unique<Viewer>(spacePlatform, spaceServices);
    EXPECT_FALSE(viewer->Load(path.c_str()));
    ASSERT_EQ(spaceHost.boxes.size(), 2u);
    EXPECT_EQ(spaceHost.boxes[0].text.rfind("Cannot open the screensaver file: ", 0), 0u);
    EXPECT_EQ(spaceHost.boxes[1].text,
              "Errors occurred while loading the screensaver file: program will terminate\n");
    EXPECT_EQ(viewer->project.bFromPackage, 1);
    viewer->Shutdown();
    EXPECT_EQ(Snapshot(home), before);
    EXPECT_TRUE(TmpListing().empty());
  }
}

TEST_F(PackageTest, MembersThatWouldLeaveTheirFolderAreRefused) {
  const std::string absolute = dir.File("absolute.txt");
  const Bytes data = {'x'};
  const auto before = Snapshot(home);
  ASSERT_TRUE(LoadPackage({{"GBXxxx.apj", Project()},
                           {"../up.txt", data},
                           {"sub/../../up2.txt", data},
                           {"..\\up3.txt", data},
                           {absolute, data},
                           {"link", Bytes(home.begin(), home.end()), true},
                           {"link/through.txt", data},
                           {"kept.txt", data}}));
  auto after = Snapshot(home);
  after.erase("Movie.apj");
  EXPECT_EQ(after, before);
  EXPECT_FALSE(fixture::Exists(absolute));
  EXPECT_FALSE(fixture::Exists(dir.File("up.txt")));
  const std::string folder = viewer->project.unpacked.folder;
  Bytes kept;
  EXPECT_TRUE(ReadWholeFile(folder + "/kept.txt", kept));
  EXPECT_EQ(kept, data);
  // The link member became no link: what sits under its name is our own
  // folder, made for the member below it.
  struct stat st;
  ASSERT_EQ(lstat((folder + "/link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(Catalogue().size(), 2u);
}

TEST_F(PackageTest, NotEnoughFreeSpaceIsRefusedBeforeAnythingIsWritten) {
  struct Case {
    int32_t unpackedSize;
    size_t memberBytes;  // of a second member, beside the project
    uint64_t freeBytes;
    const char* message;  // null: unpacked
  } cases[] = {
      // Required (1000 + 100000) / 1024 = 98k, the members being smaller.
      {1000, 10, 98 * 1024, nullptr},
      {1000, 10, 98 * 1024 - 1,
       "There is not enough free disc space to load/decompress your selected Gambolix "
       "Screensaver: required: 0k; available: 97k\n"},
      {5000000, 10, 4000000,
       "There is not enough free disc space to load/decompress your selected Gambolix "
       "Screensaver: required: 4882k; available: 3906k\n"},
      // The trailer understates what the members need: their sum counts.
      {10, 400000, 400000,
       "There is not enough free disc space to load/decompress your selected Gambolix "
       "Screensaver: required: 391k; available: 390k\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.freeBytes);
    spaceHost.boxes.clear();
    spaceServices.ClearExitRequest();
    spaceHost.freeSpace = c.freeBytes;
    const bool loaded = LoadPackage(
        {{"GBXxxx.apj", Project()}, {"big.bin", Bytes(c.memberBytes, 0)}}, c.unpackedSize);
    EXPECT_EQ(loaded, c.message == nullptr);
    viewer->Shutdown();
    EXPECT_TRUE(TmpListing().empty());
    if (!c.message) {
      EXPECT_TRUE(spaceHost.boxes.empty());
      continue;
    }
    ASSERT_EQ(spaceHost.boxes.size(), 1u);
    EXPECT_EQ(spaceHost.boxes[0].kind, BoxKind::Information);
    EXPECT_EQ(spaceHost.boxes[0].title, "Information");
    EXPECT_EQ(spaceHost.boxes[0].text, c.message);
    EXPECT_TRUE(spaceServices.ExitPending());
    EXPECT_EQ(spaceServices.PendingExitCode(), ExitCode::Normal);
  }
}

TEST_F(PackageTest, PackagesBeyondTheBoundsAreRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> write;
    const char* message;
  } cases[] = {
      {"10,001 members",
       [](const std::string& p) {
         std::vector<Member> members = {{"GBXxxx.apj", Project()}};
         for (int i = 0; i < 10000; ++i) members.push_back({"m" + std::to_string(i), {}});
         fixture::WritePackage(p, members, 100);
       },
       "The package is too large to unpack: 10001 members, 0 MB (at most 10000 members and "
       "1024 MB) ("},
      {"members claiming 2 GiB",
       [](const std::string& p) {
         fixture::WritePackage(p, {{"GBXxxx.apj", Project()}, {"a", {1}}, {"b", {2}}}, 100);
         ASSERT_TRUE(fixture::ClaimMemberSize(p, "a", 0x40000000u));
         ASSERT_TRUE(fixture::ClaimMemberSize(p, "b", 0x40000000u));
       },
       "The package is too large to unpack: 3 members, 2048 MB (at most 10000 members and "
       "1024 MB) ("},
      {"a member 60 folders deep",
       [](const std::string& p) {
         std::string name;
         for (int i = 0; i < 60; ++i) name += "d/";
         fixture::WritePackage(p, {{"GBXxxx.apj", Project()}, {name + "f", {1}}}, 100);
       },
       "The package holds a member name 61 folders deep (at most 32): it is not unpacked ("},
      {"a member name of 5,000 bytes",
       [](const std::string& p) {
         std::string name;
         for (int i = 0; i < 25; ++i) name += std::string(199, 'n') + "/";
         fixture::WritePackage(p, {{"GBXxxx.apj", Project()}, {name + "f", {1}}}, 100);
       },
       "The package holds a member name of 5001 bytes (at most 4096): it is not unpacked ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    spaceHost.boxes.clear();
    path = InHome("Movie.apj");
    c.write(path);
    const auto before = Snapshot(home);
    EXPECT_FALSE(MakeViewer(spacePlatform, spaceServices, path).LoadProject());
    ASSERT_EQ(spaceHost.boxes.size(), 1u);
    EXPECT_EQ(spaceHost.boxes[0].text.rfind(c.message, 0), 0u) << spaceHost.boxes[0].text;
    // The package is named.
    EXPECT_NE(spaceHost.boxes[0].text.find(path), std::string::npos) << spaceHost.boxes[0].text;
    EXPECT_TRUE(TmpListing().empty());
    EXPECT_EQ(Snapshot(home), before);
  }
}

// A disk that fills while members are written: the member that failed leaves
// nothing, the user's files are untouched, and the show's folder goes.
TEST_F(PackageTest, AFullDiskRemovesOnlyWhatTheShowWrote) {
  FaultyFiles faulty(files);
  spacePlatform.files = &faulty;
  const Bytes project = NamingProject();
  faulty.room = int64_t(project.size()) + 100;  // the project and a little more
  const auto before = Snapshot(home);
  path = InHome("Movie.apj");
  ASSERT_TRUE(fixture::WritePackage(path, HostileMembers(), 1000));
  // What the load left behind is looked at, not its answer.
  (void)MakeViewer(spacePlatform, spaceServices, path).LoadProject();
  const std::string folder = viewer->project.unpacked.folder;
  // Ball.act did not fit: it was not left half written.
  EXPECT_FALSE(fs::exists(folder + "/Ball.act"));
  EXPECT_TRUE(fs::exists(folder + "/GBXxxx.apj"));
  viewer->Shutdown();
  viewer.reset();
  auto after = Snapshot(home);
  after.erase("Movie.apj");
  EXPECT_EQ(after, before);
  EXPECT_TRUE(TmpListing().empty());
}

// Runs `body` in a child process with a mount namespace of its own, after
// `mounts` has set it up there; the child's exit status (77: mounting is not
// allowed here, so the test is skipped).
int InOwnMounts(const std::function<bool()>& mounts, const std::function<int()>& body) {
  const pid_t child = fork();
  if (child == 0) {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr))
      _exit(77);
    if (!mounts()) _exit(77);
    _exit(body());
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A package kept in a read-only place (a saver copy on a read-only medium)
// plays: nothing is written beside it.
TEST_F(PackageTest, APackageInAReadOnlyPlacePlays) {
  ASSERT_TRUE(fixture::WritePackage(InHome("Movie.apj"), HostileMembers(), 1000));
  const int status = InOwnMounts(
      [&] {
        return mount(home.c_str(), home.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
               mount(nullptr, home.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) ==
                   0;
      },
      [&] {
        // The place really is read-only, even to root.
        if (std::FILE* f = std::fopen(InHome("probe").c_str(), "wb")) {
          std::fclose(f);
          return 2;
        }
        if (!MakeViewer(spacePlatform, spaceServices, InHome("Movie.apj")).LoadProject()) return 3;
        if (!spaceHost.boxes.empty() || Catalogue().size() != 3u) return 4;
        viewer->Shutdown();
        return TmpListing().empty() ? 0 : 5;
      });
  if (status == 77) GTEST_SKIP() << "no mount namespace here";
  EXPECT_EQ(status, 0);
}

// A real full disk: the show's temporary folder on a small tmpfs, and a host
// that misjudges the free space (as when another program fills the disk
// meanwhile). The member that does not fit leaves nothing; the show's folder
// goes; the user's files are untouched.
TEST_F(PackageTest, ARealFullDiskLeavesNothingBehind) {
  path = InHome("Movie.apj");
  ASSERT_TRUE(fixture::WritePackage(
      path, {{"GBXxxx.apj", Project()}, {"big.bin", Bytes(400000, 7)}, {"after.txt", {'a'}}},
      1000));
  auto before = Snapshot(home);
  before.erase("Movie.apj");
  spaceHost.freeSpace = uint64_t(1) << 30;
  const int status = InOwnMounts(
      [&] { return mount("tmpfs", tmp.c_str(), "tmpfs", 0, "size=256k,mode=0700") == 0; },
      [&] {
        (void)MakeViewer(spacePlatform, spaceServices, path).LoadProject();  // as above
        const std::string folder = viewer->project.unpacked.folder;
        if (folder.empty()) return 2;
        if (fs::exists(folder + "/big.bin")) return 3;  // no half-written member
        if (!fs::exists(folder + "/after.txt")) return 4;
        viewer->Shutdown();
        return TmpListing().empty() ? 0 : 5;
      });
  if (status == 77) GTEST_SKIP() << "no mount namespace here";
  EXPECT_EQ(status, 0);
  auto after = Snapshot(home);
  after.erase("Movie.apj");
  EXPECT_EQ(after, before);
}

// A show stopped by SIGHUP (its terminal went) or SIGQUIT takes its unpacked
// folder with it, however many files it holds.
TEST_F(PackageTest, HangupAndQuitRemoveTheUnpackedFolder) {
  std::vector<Member> members = {{"GBXxxx.apj", Project()}};
  for (int i = 0; i < 150; ++i)
    members.push_back({"deep/er/m" + std::to_string(i), Bytes(3, uint8_t(i))});
  path = InHome("Movie.apj");
  ASSERT_TRUE(fixture::WritePackage(path, members, 1000));
  for (int sig : {SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(sig);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      InstallPrivateFilesCleanup();
      if (!MakeViewer(spacePlatform, spaceServices, path).LoadProject()) _exit(3);
      if (!fs::exists(viewer->project.unpacked.folder + "/deep/er/m149")) _exit(4);
      raise(sig);
      _exit(5);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_TRUE(TmpListing().empty());
  }
}

// Makes `levels` folders "d" one in the other below `folder`, a file in the
// deepest; false when the system refuses.
bool MakeDeepTree(const std::string& folder, int levels) {
  std::string path = folder;
  for (int i = 0; i < levels; ++i) {
    path += "/d";
    if (mkdir(path.c_str(), 0700) != 0) return false;
  }
  path += "/f";
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  return fd >= 0 && close(fd) == 0;
}

// A child that makes a private folder holding `levels`-deep trees (and a
// few hundred files beside them), says so through `ready`, and waits to be
// ended.
pid_t StartDeepFolderHolder(PosixFiles& files, int ready, const std::vector<int>& trees) {
  const pid_t child = fork();
  if (child != 0) return child;
  InstallPrivateFilesCleanup();
  const std::string folder = files.MakePrivateFolder(kPrivateFolderPrefix);
  char ok = folder.empty() ? 'n' : 'y';
  for (size_t t = 0; t < trees.size() && ok == 'y'; ++t) {
    const std::string top = folder + "/t" + std::to_string(t);
    if (mkdir(top.c_str(), 0700) != 0 || !MakeDeepTree(top, trees[t])) ok = 'n';
  }
  for (int i = 0; i < 300 && ok == 'y'; ++i) {
    const std::string file = folder + "/w" + std::to_string(i);
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0 || close(fd) != 0) ok = 'n';
  }
  if (write(ready, &ok, 1) != 1) _exit(3);
  for (;;) pause();
}

// SIGTERM while the private folder holds trees 60 and 300 folders deep: the
// process ends at once (the clean-up walks each entry once, within a bounded
// time), and its folder goes; what lies beyond the walk's depth is left
// behind, and the next start's clean-up, bounded the same way, takes what it
// can and then stops.
TEST_F(PackageTest, ASignalEndsAProcessAtOnceWhateverItsFolderHolds) {
  struct Case {
    std::vector<int> trees;
    bool allGone;
  } cases[] = {{{60, 60}, true}, {{60, 300}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trees.back());
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = StartDeepFolderHolder(files, ready[1], c.trees);
    ASSERT_GE(child, 0);
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    close(ready[0]);
    close(ready[1]);
    ASSERT_EQ(ok, 'y');
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(child, SIGTERM), 0);
    int status = 0;
    pid_t ended = 0;
    while ((ended = waitpid(child, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() - sent < std::chrono::seconds(5))
      usleep(1000);
    if (ended == 0) {
      kill(child, SIGKILL);
      (void)waitpid(child, &status, 0);
      FAIL() << "SIGTERM did not end the process";
    }
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(1));
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    if (c.allGone) {
      // The signal's walk has a time budget: on a machine too busy to finish
      // within it, the next start's clean-up takes the rest.
      if (!TmpListing().empty()) {
        EXPECT_EQ(RemoveStalePrivateFolders(kPrivateFolderPrefix), 0);
      }
      EXPECT_TRUE(TmpListing().empty());
    } else {
      // Left for stale with its free lock; the next clean-up ends too, and
      // leaves only what lies too deep for any walk.
      ASSERT_EQ(TmpListing().size(), 1u);
      const std::string left = tmp + "/" + TmpListing()[0];
      EXPECT_TRUE(fs::exists(left + "/.lock"));
      EXPECT_EQ(RemoveStalePrivateFolders(kPrivateFolderPrefix), 0);
      EXPECT_FALSE(fs::exists(left + "/t0"));
      EXPECT_FALSE(fs::exists(left + "/w0"));
      EXPECT_TRUE(fs::exists(left + "/t1"));
      EXPECT_TRUE(fs::exists(left + "/.lock"));
      fs::remove_all(left);
    }
  }
}

// A process killed outright leaves its folder, 60 folders deep: the next
// start's clean-up removes it whole.
TEST_F(PackageTest, TheStartUpCleanUpRemovesADeepStaleFolder) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = StartDeepFolderHolder(files, ready[1], {60});
  ASSERT_GE(child, 0);
  char ok = 0;
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  close(ready[0]);
  close(ready[1]);
  ASSERT_EQ(ok, 'y');
  kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_EQ(TmpListing().size(), 1u);
  EXPECT_EQ(RemoveStalePrivateFolders(kPrivateFolderPrefix), 1);
  EXPECT_TRUE(TmpListing().empty());
}

}  // namespace

#include "engine/project/package.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "engine/core/byte_stream.h"
#include "platform/posix/posix_files.h"
#include "project/loader_fixture.h"

namespace {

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

class PackageTest : public LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    ASSERT_EQ(mkdir(packageDir().c_str(), 0755), 0);
  }
  // The package lives one level down, so that anything written beside its
  // directory shows in the temporary directory.
  std::string packageDir() const { return dir.File("pkg"); }
  std::string InPackageDir(const std::string& name) const { return packageDir() + "/" + name; }

  bool LoadPackage(const std::vector<Member>& members, int32_t unpackedSize = 1000) {
    path = InPackageDir("show.apj");
    EXPECT_TRUE(fixture::WritePackage(path, members, unpackedSize));
    return MakeViewer(spacePlatform, spaceServices, path).LoadProject();
  }

  std::vector<std::string> Listing(const std::string& directory) const {
    std::vector<std::string> names;
    if (DIR* d = opendir(directory.c_str())) {
      while (dirent* e = readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
      }
      closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  static Bytes Project() {
    fixture::Project p;
    p.actors = {fixture::SimpleActor("fish", 2, 0x10)};
    return fixture::ProjectBytes(p);
  }

  // Packages are unpacked through the file system seam; the free space is
  // asked of the services' host.
  SpaceHost spaceHost;
  PosixFiles files;
  Platform spacePlatform{.host = spaceHost, .files = &files};
  Services spaceServices{spaceHost};
};

std::string CurrentDirectory() {
  char buffer[4096];
  return getcwd(buffer, sizeof buffer) ? buffer : "";
}

Bytes ReadAll(const std::string& file) {
  Bytes bytes;
  ReadWholeFile(file, bytes);
  return bytes;
}

TEST_F(PackageTest, PackageIsUnpackedBesideItselfAndItsProjectRead) {
  const std::string before = CurrentDirectory();
  const Bytes actor = fixture::ActorBytes(fixture::SimpleActor("a", 1, 0x20));
  const Bytes theme = {'M', 'T', 'h', 'd'};
  ASSERT_TRUE(
      LoadPackage({{"GBXxxx.apj", Project()}, {"fish.act", actor}, {"music/theme.mid", theme}}));
  EXPECT_TRUE(spaceHost.boxes.empty());
  EXPECT_EQ(viewer->project.bFromPackage, 1);
  EXPECT_EQ(std::string(viewer->project.szProjectPath), InPackageDir("GBXxxx.apj"));
  EXPECT_EQ(CurrentDirectory(), before);
  EXPECT_EQ(spaceHost.asked, std::vector<std::string>{packageDir() + "/"});
  EXPECT_EQ(ReadAll(InPackageDir("fish.act")), actor);
  EXPECT_EQ(ReadAll(InPackageDir("music/theme.mid")), theme);
  EXPECT_EQ(ReadAll(InPackageDir("GBXxxx.apj")), Project());
  EXPECT_EQ(Catalogue().size(), 2u);
}

// Every member is written through the platform's file system: without one,
// nothing lands beside the package and the load fails.
TEST_F(PackageTest, WithoutAFileSystemNothingIsUnpacked) {
  spacePlatform.files = nullptr;
  const Bytes actor = fixture::ActorBytes(fixture::SimpleActor("a", 1, 0x20));
  EXPECT_FALSE(LoadPackage({{"GBXxxx.apj", Project()}, {"fish.act", actor}}));
  EXPECT_EQ(Listing(packageDir()), std::vector<std::string>{"show.apj"});
  EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"pkg"});
  EXPECT_EQ(viewer->project.bFromPackage, 1);
  EXPECT_EQ(viewer->project.ActorCatalogue(), nullptr);
}

TEST_F(PackageTest, UnreadablePackageEndsOnTheGenericLoadError) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> write;
  } cases[] = {
      {"not a ZIP archive",
       [this](const std::string& p) {
         dir.Write("pkg/show.apj", {'P', 'K', 3, 4, 0, 0, 9});
         (void)p;
       }},
      {"no GBXxxx.apj",
       [](const std::string& p) {
         fixture::WritePackage(p, {{"other.apj", Project()}}, 100);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    spaceHost.boxes.clear();
    spaceServices.ClearExitRequest();
    path = InPackageDir("show.apj");
    c.write(path);
    viewer.reset();
    viewer = std::make_unique<Viewer>(spacePlatform, spaceServices);
    EXPECT_FALSE(viewer->Load(path.c_str()));
    ASSERT_EQ(spaceHost.boxes.size(), 2u);
    EXPECT_EQ(spaceHost.boxes[0].text.rfind("Cannot open the screensaver file: ", 0), 0u);
    EXPECT_EQ(spaceHost.boxes[1].text,
              "Errors occurred while loading the screensaver file: program will terminate\n");
    EXPECT_EQ(viewer->project.bFromPackage, 1);
  }
}

TEST_F(PackageTest, MembersThatWouldLeaveTheirDirectoryOrOverwriteThePackageAreRefused) {
  // A link already in the package's directory that points out of it.
  ASSERT_EQ(symlink(dir.Path().c_str(), InPackageDir("out").c_str()), 0);
  const std::string absolute = dir.File("absolute.txt");
  const Bytes data = {'x'};
  ASSERT_TRUE(LoadPackage({{"GBXxxx.apj", Project()},
                           {"../up.txt", data},
                           {"sub/../../up2.txt", data},
                           {"..\\up3.txt", data},
                           {absolute, data},
                           {"link", Bytes(dir.Path().begin(), dir.Path().end()), true},
                           {"link/through.txt", data},
                           {"out/through.txt", data},
                           {"show.apj", data},  // the package itself
                           {"kept.txt", data}}));
  EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"pkg"});
  EXPECT_FALSE(fixture::Exists(absolute));
  EXPECT_EQ(ReadAll(InPackageDir("kept.txt")), data);
  const Bytes package = ReadAll(path);
  ASSERT_GT(package.size(), 2u);
  EXPECT_EQ(package[0], 'P');
  // The link member became no link: what sits under its name is our own
  // directory, made for the member below it.
  struct stat st;
  ASSERT_EQ(lstat(InPackageDir("link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(ReadAll(InPackageDir("link/through.txt")), data);
  EXPECT_EQ(Catalogue().size(), 2u);
}

TEST_F(PackageTest, NotEnoughFreeSpaceIsRefusedWithTheSizesInKilobytes) {
  struct Case {
    int32_t unpackedSize;
    uint64_t freeBytes;
    const char* message;  // null: unpacked
  } cases[] = {
      // Required (1000 + 100000) / 1024 = 98k.
      {1000, 98 * 1024, nullptr},
      {1000, 98 * 1024 - 1,
       "There is not enough free disc space to load/decompress your selected Gambolix "
       "Screensaver: required: 0k; available: 97k\n"},
      {5000000, 4000000,
       "There is not enough free disc space to load/decompress your selected Gambolix "
       "Screensaver: required: 4882k; available: 3906k\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.freeBytes);
    spaceHost.boxes.clear();
    spaceServices.ClearExitRequest();
    std::remove(InPackageDir("GBXxxx.apj").c_str());
    spaceHost.freeSpace = c.freeBytes;
    const bool loaded = LoadPackage({{"GBXxxx.apj", Project()}}, c.unpackedSize);
    EXPECT_EQ(loaded, c.message == nullptr);
    EXPECT_EQ(fixture::Exists(InPackageDir("GBXxxx.apj")), c.message == nullptr);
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

}  // namespace

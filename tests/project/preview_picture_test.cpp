// A movie's preview picture for the dialog's chooser: from a project, from
// the project inside a package (read in memory: nothing is unpacked), and
// nothing from a movie without one or from what is no movie.
#include "engine/project/preview_picture.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include "engine/imaging/image.h"
#include "platform/headless/headless_host.h"
#include "project/fixture_writer.h"
#include "shell/show_fixture.h"

namespace {

int Entries(const std::string& directory) {
  int n = 0;
  if (DIR* d = opendir(directory.c_str())) {
    while (readdir(d)) ++n;
    closedir(d);
  }
  return n - 2;
}

TEST(PreviewPictureTest, FromAProjectOrAPackageAndNothingElse) {
  show_fixture::TempDir dir;
  show_fixture::ProjectRecipe with;
  with.previewPicture = true;
  const std::vector<uint8_t> project = show_fixture::ProjectBytes(with);
  dir.Write("with.apj", project);
  dir.Write("without.apj", show_fixture::ProjectBytes(show_fixture::ProjectRecipe{}));
  dir.Write("text.apj", {'h', 'e', 'l', 'l', 'o'});
  ASSERT_TRUE(fixture::WritePackage(
      dir.File("package.apj"), {{"GBXxxx.apj", fixture::Bytes(project.begin(), project.end())}},
      1000));
  ASSERT_TRUE(fixture::WritePackage(dir.File("empty-package.apj"),
                                    {{"other.txt", fixture::Bytes{'x'}}}, 1000));
  HeadlessHost host;
  Services services(host);
  for (const char* name : {"with.apj", "package.apj"}) {
    const std::unique_ptr<Image> picture = LoadPreviewPicture(dir.File(name), services);
    ASSERT_TRUE(picture) << name;
    EXPECT_EQ(picture->Width(), 40) << name;
    EXPECT_EQ(picture->Height(), 30) << name;
    const uint8_t* p = picture->PixelAt(5, 5);
    EXPECT_EQ(p[2], 200) << name;  // red, as the fixture paints it
  }
  for (const char* name : {"without.apj", "text.apj", "empty-package.apj", "missing.apj"})
    EXPECT_FALSE(LoadPreviewPicture(dir.File(name), services)) << name;
  // Nothing was unpacked beside the package.
  EXPECT_EQ(Entries(dir.path), 5);
}

}  // namespace

#include "engine/project/project_loader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "engine/core/byte_stream.h"
#include "engine/imaging/image.h"
#include "project/loader_fixture.h"

namespace {

using fixture::Bytes;
using fixture::Project;

constexpr uint32_t kFishColour = 0x102030;  // red 0x10, green 0x20, blue 0x30

// An embedded project with every part present: four sound slots of which one
// is empty, both pictures, distinct show parameters and two actors.
Project FullProject() {
  Project p;
  p.xorMode = 1;
  p.loop = 1;
  p.slots[0] = Bytes{'M', 'T', 'h', 'd', 1, 2, 3};
  p.slots[2] = Bytes{'R', 'I', 'F', 'F', 9};
  p.slots[3] = Bytes{};
  p.backdropPresent = 1;
  p.backdrop = fixture::Bmp24(8, 6, [](int32_t x, int32_t y) { return uint32_t(x * 30 + y); });
  p.previewWord1 = 0;
  p.preview = fixture::SolidBmp24(4, 3, 0x00FF00);
  for (int i = 0; i < 22; ++i) p.params[i] = 100 + i;
  p.params[fixture::kRotateActors] = 1;
  fixture::Actor fish = fixture::SimpleActor("fish", 3, kFishColour);
  fish.keyRed = 0x10;
  fish.keyGreen = 0x20;
  fish.keyBlue = 0x30;
  fish.keyTolerance = 1;
  fish.frameExtra = 77;
  fixture::Actor crab = fixture::SimpleActor("crab", 2, 0x0000C0);
  crab.rotateInWidth = 0;
  p.actors = {fish, crab};
  return p;
}

TEST_F(LoaderTest, EmbeddedProjectGivesBackEveryField) {
  ASSERT_TRUE(Load(FullProject()));
  EXPECT_TRUE(host.boxes.empty()) << testing::PrintToString(BoxTexts());
  EXPECT_FALSE(services.ExitPending());
  const ProjectContent& v = viewer->project;
  const ShowParameters& show = viewer->show;
  EXPECT_EQ(v.bFromPackage, 0);
  EXPECT_EQ(v.bFilesEmbedded, 1);
  EXPECT_EQ(v.bXorMode, 1);
  EXPECT_EQ(v.bLoopBackgroundTrack, 1);
  EXPECT_STREQ(v.szBackgroundTrack, "theme.mid");
  EXPECT_STREQ(v.szEffect1, "boing.wav");
  EXPECT_STREQ(v.szEffect2, "splash.wav");
  EXPECT_STREQ(v.szEffect3, "pop.wav");
  EXPECT_STREQ(v.szBackdropPicture, "sea.bmp");

  const Project p = FullProject();
  for (int slot = 0; slot < 4; ++slot) {
    SCOPED_TRACE(slot);
    if (!p.slots[slot]) {
      EXPECT_EQ(v.apSoundData[slot], nullptr);
      EXPECT_EQ(v.anSoundSize[slot], 0);
      continue;
    }
    ASSERT_NE(v.apSoundData[slot], nullptr);
    ASSERT_EQ(v.anSoundSize[slot], int32_t(p.slots[slot]->size()));
    EXPECT_EQ(Bytes(v.apSoundData[slot].get(), v.apSoundData[slot].get() + v.anSoundSize[slot]),
              *p.slots[slot]);
  }

  ASSERT_NE(v.pBackdropPicture, nullptr);
  EXPECT_EQ(v.pBackdropPicture->Width(), 1024);
  EXPECT_EQ(v.pBackdropPicture->Height(), 768);
  EXPECT_EQ(v.pBackdropPicture->BitCount(), 24);
  EXPECT_EQ(v.pBackdropPicture->name, std::optional<std::string>("EmbeddedBackdropResource"));
  EXPECT_EQ(v.pPreviewPicture, nullptr);  // full screen needs no preview

  const int32_t params[22] = {
      show.nActorCount,      show.nSizePercent,    show.nDirection,
      show.nActorBias,       show.nLifetime,       show.nResetInterval,
      show.nStartDelay,      show.nSizeVariation,  show.nDirectionVariation,
      show.nSpeed,           show.nSpeedVariation, show.nTurnRate,
      show.nSpinRate,        show.nPauseChance,    show.nReverseChance,
      show.nShowType,        show.nBackdropMode,   show.bRandomActorChoice,
      show.crBackdropColour, show.bDoubleSpeed,    viewer->process.bRotateActors,
      show.bFaceTravel};
  for (int i = 0; i < 22; ++i) EXPECT_EQ(params[i], p.params[i]) << "parameter " << i;
  EXPECT_EQ(viewer->screen.rcLoadScreen, (Rect{0, 0, 640, 480}));
  EXPECT_EQ(viewer->screen.rcPlayArea, viewer->screen.rcLoadScreen);

  const std::vector<Image*> frames = Catalogue();
  ASSERT_EQ(frames.size(), 5u);
  const char* names[5] = {"fish", "fish1", "fish2", "crab", "crab1"};
  const int firsts[5] = {0, 0, 0, 3, 3};
  const int indices[5] = {0, 1, 2, 0, 1};
  const int counts[5] = {3, 3, 3, 2, 2};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    Image* f = frames[size_t(i)];
    EXPECT_EQ(f->name, std::optional<std::string>(names[i]));
    EXPECT_EQ(f->first, frames[size_t(firsts[i])]);
    EXPECT_EQ(f->frameIndex, indices[i]);
    EXPECT_EQ(f->frameCount, counts[i]);
    EXPECT_EQ(f->rotateInWidth, 1);
    EXPECT_EQ(f->BitCount(), 24);
    EXPECT_EQ(f->Width(), 4);
    for (const auto& r : f->rotations) EXPECT_NE(r, nullptr);
  }
  EXPECT_EQ(frames[0]->keyBlue, 0x30);
  EXPECT_EQ(frames[1]->keyGreen, 0x20);
  EXPECT_EQ(frames[2]->keyRed, 0x10);
  EXPECT_EQ(frames[2]->keyTolerance, 1);
  EXPECT_EQ(frames[2]->frameExtra, 77);
  // Blue 0x30 and 0x31 lie within the tolerance of the key, 0x32 does not.
  const uint8_t white[3] = {255, 255, 255};
  const uint8_t frame2[3] = {0x32, 0x20, 0x10};
  EXPECT_EQ(0, std::memcmp(frames[0]->PixelAt(0, 0), white, 3));
  EXPECT_EQ(0, std::memcmp(frames[1]->PixelAt(3, 2), white, 3));
  EXPECT_EQ(0, std::memcmp(frames[2]->PixelAt(1, 1), frame2, 3));
}

TEST_F(LoaderTest, PreviewModeStopsAfterThePictures) {
  struct Case {
    int32_t previewWord1;
    bool hasPreview;
  } cases[] = {{0, true}, {1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.previewWord1);
    Project p = FullProject();
    p.previewWord1 = c.previewWord1;
    previewMode = 1;
    ASSERT_TRUE(Load(p));
    EXPECT_TRUE(host.boxes.empty());
    const ProjectContent& loaded = viewer->project;
    ASSERT_EQ(loaded.pPreviewPicture != nullptr, c.hasPreview);
    if (c.hasPreview) {
      // Kept as read: not scaled.
      EXPECT_EQ(loaded.pPreviewPicture->Width(), 4);
      EXPECT_EQ(loaded.pPreviewPicture->Height(), 3);
    }
    EXPECT_NE(loaded.pBackdropPicture, nullptr);
    EXPECT_EQ(viewer->show.nActorCount, 0);
    EXPECT_EQ(loaded.ActorCatalogue(), nullptr);
    // The load screen belongs to a full-screen load only.
    EXPECT_EQ(viewer->screen.rcLoadScreen, Rect{});
  }
}

TEST_F(LoaderTest, HeaderChecks) {
  struct Case {
    uint16_t magic;
    int16_t version;
    uint16_t fileType;
    const char* message;  // null: loads
  } cases[] = {
      {0x4321, 1, 1, "File is not valid Gambolix file"},
      {0x1234, 2, 1,
       "This project was created by a later edition of Gambolix,\nand contains features "
       "unsupported by this release"},
      {0x1234, -1, 1, nullptr},
      {0x1234, 0, 1, nullptr},
      {0x1234, 1, 2, "File is not valid Gambolix Project file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message ? c.message : "loads");
    host.boxes.clear();
    Project p;
    p.magic = c.magic;
    p.version = c.version;
    p.fileType = c.fileType;
    EXPECT_EQ(Load(p), c.message == nullptr);
    if (c.message) {
      EXPECT_EQ(BoxTexts(),
                std::vector<std::string>{"Error: " + std::string(c.message) + " (" + path + ")\n"});
    } else {
      EXPECT_TRUE(host.boxes.empty());
    }
  }
}

// A file that cannot be opened is named with the system's reason.
TEST_F(LoaderTest, UnopenableFileIsNamedWithTheReason) {
  const std::string unreadable = dir.Write("locked.apj", ProjectBytes(Project()));
  std::filesystem::permissions(unreadable, std::filesystem::perms::none);
  // Root reads it anyway: that case is left out there.
  std::FILE* probe = std::fopen(unreadable.c_str(), "rb");
  const bool root = probe != nullptr;
  if (probe) std::fclose(probe);
  struct Case {
    std::string path;
    std::string reason;
  } cases[] = {
      {dir.File("absent.apj"), "No such file or directory"},
      {dir.Path(), "Is a directory"},
      {unreadable, "Permission denied"},
  };
  for (const Case& c : cases) {
    if (root && c.path == unreadable) continue;
    SCOPED_TRACE(c.path);
    host.boxes.clear();
    FreshViewer(c.path);
    EXPECT_FALSE(viewer->LoadProject());
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text,
              "Cannot open the screensaver file: " + c.reason + " (" + c.path + ")\n");
  }
  std::filesystem::permissions(unreadable, std::filesystem::perms::owner_all);
}

TEST_F(LoaderTest, ProjectNamingItsFilesReadsSoundsAndActorFiles) {
  const Bytes theme = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
  dir.Write("theme.mid", theme);
  dir.Write("pop.wav", {'R', 'I', 'F', 'F'});
  ASSERT_EQ(mkdir(dir.File("subdir").c_str(), 0755), 0);
  const std::string upper = dir.Write("Fish.act", ActorBytes(fixture::SimpleActor("a", 2, 0x10)));
  const std::string lower = dir.Write("fish.act", ActorBytes(fixture::SimpleActor("b", 1, 0x20)));
  const std::string missing = dir.File("missing.act");

  Project p;
  p.filesEmbedded = 0;
  p.names[0] = dir.File("theme.mid");
  p.names[1] = dir.File("absent.wav");
  p.names[2] = dir.File("subdir");
  p.names[3] = dir.File("pop.wav");
  p.slots[0] = p.slots[1] = p.slots[2] = Bytes{};  // refer to the named files
  // Slot 3's empty word is set: its existing file is not read.
  p.backdropPresent = 1;  // word 1 is 0, but nothing more follows here
  p.previewWord1 = 0;
  p.params[fixture::kActorCount] = 9;
  p.actorFiles = {upper, lower, upper, missing};
  ASSERT_TRUE(Load(p));

  EXPECT_EQ(
      BoxTexts(),
      (std::vector<std::string>{
          "Information: Actor " + upper + " has already been loaded (" + upper + ")\n",
          "Error: Unable to open actor file: file may be corrupt or in use (" + missing + ")\n"}));
  EXPECT_TRUE(services.ExitPending());
  EXPECT_EQ(services.PendingExitCode(), ExitCode::StartFailed);
  const ProjectContent& loaded = viewer->project;
  ASSERT_EQ(loaded.anSoundSize[kBackgroundTrack], int32_t(theme.size()));
  EXPECT_EQ(Bytes(loaded.apSoundData[kBackgroundTrack].get(),
                  loaded.apSoundData[kBackgroundTrack].get() + theme.size()),
            theme);
  for (int slot = kEffect1; slot < kSoundSlots; ++slot) {
    EXPECT_EQ(loaded.apSoundData[slot], nullptr) << slot;
  }
  EXPECT_EQ(loaded.pBackdropPicture, nullptr);
  EXPECT_EQ(viewer->show.nActorCount, 9);

  // "Fish.act" and "fish.act" are different actors; each is named by its file.
  const std::vector<Image*> frames = Catalogue();
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0]->name, std::optional<std::string>(upper));
  EXPECT_EQ(frames[1]->name, std::optional<std::string>("a1"));
  EXPECT_EQ(frames[2]->name, std::optional<std::string>(lower));
  EXPECT_EQ(frames[2]->first, frames[2]);
  EXPECT_EQ(frames[2]->frameCount, 1);
  EXPECT_EQ(frames[1]->frameCount, 2);
}

TEST_F(LoaderTest, WithoutSoundsTheSlotsAreAbsent) {
  Project p;
  p.soundsPresent = 0;
  p.backdropName = "reef.bmp";
  p.params[fixture::kShowType] = 4;
  ASSERT_TRUE(Load(p));
  EXPECT_STREQ(viewer->project.szBackdropPicture, "reef.bmp");
  EXPECT_EQ(viewer->show.nShowType, 4);
  EXPECT_TRUE(viewer->show.Is(ShowType::Wander));
  for (const auto& data : viewer->project.apSoundData) EXPECT_EQ(data, nullptr);
}

TEST_F(LoaderTest, EmbeddedActorWithALoadedNameIsDropped) {
  Project p;
  p.actors = {fixture::SimpleActor("fish", 2, 0x10), fixture::SimpleActor("fish", 3, 0x20),
              fixture::SimpleActor("crab", 1, 0x30)};
  ASSERT_TRUE(Load(p));
  EXPECT_EQ(BoxTexts(),
            std::vector<std::string>{"Information: Actor has already been loaded (fish)\n"});
  EXPECT_FALSE(services.ExitPending());
  const std::vector<Image*> frames = Catalogue();
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[1]->name, std::optional<std::string>("fish1"));
  EXPECT_EQ(frames[2]->name, std::optional<std::string>("crab"));
}

TEST_F(LoaderTest, ActorFileFailuresRequestExitOneAndLoadingGoesOn) {
  struct Case {
    const char* what;
    uint16_t magic;
    int16_t version;
    uint16_t fileType;
    int frames;
    const char* message;  // null: no box
  } cases[] = {
      {"magic", 0x1235, 1, 2, 1, "File is not valid Gambolix Actor"},
      {"version", 0x1234, 2, 2, 1,
       "Version Conflict: This Actor file was created by a later version of Gambolix,\nand "
       "contains features unsupported by release"},
      {"type", 0x1234, 1, 1, 1, "File is not valid Gambolix Actor"},
      {"no frames", 0x1234, 1, 2, 0, nullptr},
      {"version -1", 0x1234, -1, 2, 1, nullptr},
  };
  const std::string crab = dir.Write("crab.act", ActorBytes(fixture::SimpleActor("c", 1, 0x30)));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host.boxes.clear();
    services.ClearExitRequest();
    fixture::Actor a = fixture::SimpleActor("a", c.frames, 0x10);
    a.magic = c.magic;
    a.version = c.version;
    a.fileType = c.fileType;
    const std::string file = dir.Write("bad.act", ActorBytes(a));
    Project p;
    p.filesEmbedded = 0;
    p.actorFiles = {file, crab};
    ASSERT_TRUE(Load(p));
    const bool loads = c.frames > 0 && !c.message;
    if (c.message) {
      EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Error: " + std::string(c.message) + "\n"});
      EXPECT_EQ(services.PendingExitCode(), ExitCode::StartFailed);
    } else {
      EXPECT_TRUE(host.boxes.empty());
    }
    EXPECT_EQ(services.ExitPending(), c.message != nullptr);
    const std::vector<Image*> frames = Catalogue();
    ASSERT_EQ(frames.size(), loads ? 2u : 1u);
    EXPECT_EQ(frames.back()->name, std::optional<std::string>(crab));
  }
}

TEST_F(LoaderTest, FrameRefusedByThePictureReaderKeepsTheFramesBeforeIt) {
  fixture::Actor a = fixture::SimpleActor("eel", 3, 0x40);
  a.frames[2].bmp[0] = 'X';  // not "BM"
  Project p;
  p.actors = {a, fixture::SimpleActor("crab", 1, 0x30)};
  ASSERT_TRUE(Load(p));
  // The next entry is read from where the reader stopped, so it fails too.
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Error: Invalid BMP File (wrong header) (eel2)\n",
                                                  "Error: File is not valid Gambolix Actor\n"}));
  EXPECT_TRUE(services.ExitPending());
  EXPECT_EQ(services.PendingExitCode(), ExitCode::StartFailed);
  const std::vector<Image*> frames = Catalogue();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0]->name, std::optional<std::string>("eel"));
  EXPECT_EQ(frames[1]->name, std::optional<std::string>("eel1"));
  EXPECT_EQ(frames[1]->frameCount, 2);
  EXPECT_EQ(frames[1]->first, frames[0]);
}

// Pictures saved with an image-size field of 0 (valid, and common) load with
// their pixels, and what follows them is read from behind them.
TEST_F(LoaderTest, PicturesWithImageSizeZeroLoadWhole) {
  fixture::Actor a = fixture::SimpleActor("eel", 2, 0x405060);
  for (fixture::Frame& f : a.frames) std::fill_n(f.bmp.begin() + 34, 4, 0);
  Project p;
  p.actors = {a, fixture::SimpleActor("crab", 1, 0x30)};
  p.backdropPresent = 1;
  p.backdrop = fixture::SolidBmp24(8, 6, 0x102030);
  std::fill_n(p.backdrop.begin() + 34, 4, 0);
  ASSERT_TRUE(Load(p));
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
  EXPECT_FALSE(services.ExitPending());
  const std::vector<Image*> frames = Catalogue();
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[2]->name, std::optional<std::string>("crab"));
  const uint8_t* pixel = frames[1]->PixelAt(1, 1);
  EXPECT_EQ((std::vector<int>{pixel[0], pixel[1], pixel[2]}), (std::vector<int>{0x61, 0x50, 0x40}));
  ASSERT_NE(viewer->project.pBackdropPicture, nullptr);
  EXPECT_EQ(viewer->project.pBackdropPicture->PixelAt(500, 400)[0], 0x30);
}

TEST_F(LoaderTest, InputWhileFramesArePreparedAbandonsTheLoad) {
  Project p = FullProject();
  path = dir.Write("show.apj", ProjectBytes(p));
  FreshViewer(path);
  host.cursor.x += 1;  // the mouse moved after the snapshot
  EXPECT_FALSE(viewer->LoadProject());
  EXPECT_TRUE(services.ExitPending());
  EXPECT_EQ(services.PendingExitCode(), ExitCode::Normal);
  EXPECT_TRUE(host.boxes.empty());
  ASSERT_NE(viewer->project.ActorCatalogue(), nullptr);
  EXPECT_EQ(viewer->project.ActorCatalogue()->rotateInWidth, 0);  // not prepared
}

TEST_F(LoaderTest, FramePreparationFollowsDepthAndRotationFlag) {
  struct Case {
    int32_t rotate;
    int32_t displayBits;
  } cases[] = {{0, 24}, {1, 24}, {0, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rotate << " " << c.displayBits);
    Project p;
    p.params[fixture::kRotateActors] = c.rotate;
    p.actors = {fixture::SimpleActor("fish", 2, 0x102030)};
    ASSERT_TRUE(Load(p, c.displayBits));
    EXPECT_EQ(viewer->process.bRotateActors, c.rotate);
    for (Image* f : Catalogue()) {
      EXPECT_EQ(f->BitCount(), c.displayBits == 8 ? 8 : 24);
      EXPECT_EQ(f->rotateInWidth, 1);
      for (const auto& r : f->rotations) EXPECT_EQ(r != nullptr, c.rotate != 0);
    }
  }
}

// Offset of the first sound slot's byte count in ProjectBytes(p) for an
// embedded project whose first slot is full.
size_t FirstSoundCountOffset(const Project& p) {
  size_t offset = 6 + 8;
  for (const std::string& n : p.names) offset += 4 + n.size();
  return offset + 8 + 4;
}

void Patch32(Bytes& bytes, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + size_t(i)] = uint8_t(value >> (8 * i));
}

TEST_F(LoaderTest, DamagedDataIsRefusedWithOneMessage) {
  struct Case {
    const char* what;
    std::function<Bytes()> build;
    bool loads;  // true: the load goes on with exit code 1 requested
  } cases[] = {
      {"name of 256 bytes",
       [] {
         Project p;
         p.names[1] = std::string(256, 'a');
         return ProjectBytes(p);
       },
       false},
      {"sound count past the end",
       [] {
         Project p;
         p.slots[0] = Bytes{1, 2, 3};
         Bytes b = ProjectBytes(p);
         Patch32(b, FirstSoundCountOffset(p), 0x7FFFFFF0);
         return b;
       },
       false},
      {"negative sound count",
       [] {
         Project p;
         p.slots[0] = Bytes{1, 2, 3};
         Bytes b = ProjectBytes(p);
         Patch32(b, FirstSoundCountOffset(p), 0xFFFFFFFF);
         return b;
       },
       false},
      {"show parameters cut short",
       [] {
         Bytes b = ProjectBytes(Project{});
         b.erase(b.end() - 4 - 8, b.end());  // the actor count and two parameters
         return b;
       },
       false},
      {"actor count past the end",
       [] {
         Bytes b = ProjectBytes(Project{});
         Patch32(b, b.size() - 4, 0x40000000);
         return b;
       },
       true},
      {"frame count past the end",
       [] {
         Project p;
         p.actors = {fixture::SimpleActor("fish", 1, 0x10)};
         p.actors[0].frameCountOverride = 1000000;
         return ProjectBytes(p);
       },
       true},
      {"negative frame count",
       [] {
         Project p;
         p.actors = {fixture::SimpleActor("fish", 1, 0x10)};
         p.actors[0].frameCountOverride = -1;
         return ProjectBytes(p);
       },
       true},
      {"frame name of 300 bytes",
       [] {
         Project p;
         p.actors = {fixture::SimpleActor("fish", 1, 0x10)};
         p.actors[0].frames[0].name = std::string(300, 'n');
         return ProjectBytes(p);
       },
       true},
      {"actor name past the end",
       [] {
         Project p;
         p.actors = {fixture::SimpleActor("fish", 0, 0x10)};
         Bytes b = ProjectBytes(p);
         Patch32(b, b.size() - 8, 0x10000);  // the name's length
         return b;
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host.boxes.clear();
    services.ClearExitRequest();
    EXPECT_EQ(LoadBytes(c.build()), c.loads);
    EXPECT_EQ(BoxTexts(),
              std::vector<std::string>{"Error: File is damaged or truncated (" + path + ")\n"});
    EXPECT_EQ(services.ExitPending(), c.loads);
    if (c.loads) {
      EXPECT_EQ(services.PendingExitCode(), ExitCode::StartFailed);
    }
    EXPECT_EQ(viewer->project.ActorCatalogue(), nullptr);
  }
}

TEST_F(LoaderTest, LongestStringsFitTheirFields) {
  Project p;
  p.names[3] = std::string(255, 'z');
  p.previewName = std::string(255, 'p');
  ASSERT_TRUE(Load(p));
  EXPECT_EQ(std::string(viewer->project.szEffect3), p.names[3]);
}

// A project of a few kilobytes with two actors, sounds and both pictures,
// cut at every byte: each prefix is refused or loaded, never read past, and
// never accepted without a word to the user.
TEST_F(LoaderTest, TruncatedAtEveryByteIsRefusedOrLoadedWithAMessage) {
  Project p;
  p.slots[0] = Bytes(40, 'm');
  p.slots[1] = Bytes(30, 'w');
  p.slots[3] = Bytes(20, 'v');
  p.backdropPresent = 1;
  p.backdrop = fixture::SolidBmp24(6, 5, 0x336699);
  p.previewWord1 = 0;
  p.preview = fixture::SolidBmp24(5, 4, 0x996633);
  p.params[fixture::kRotateActors] = 1;
  p.actors = {fixture::SimpleActor("fish", 3, 0x102030), fixture::SimpleActor("crab", 2, 0xC0)};
  const Bytes whole = ProjectBytes(p);
  ASSERT_GT(whole.size(), 1000u);

  path = "show.apj";
  for (size_t n = 0; n <= whole.size(); ++n) {
    host.boxes.clear();
    services.ClearExitRequest();
    // An exact-size copy, so that a read past the prefix is a sanitizer report.
    const Bytes prefix(whole.begin(), whole.begin() + ptrdiff_t(n));
    MemoryStream stream(prefix);
    ProjectLoad load = LoadOf(FreshViewer(path));
    const bool loaded = ReadProjectStream(load, stream);
    if (n == whole.size()) {
      EXPECT_TRUE(loaded);
      EXPECT_TRUE(host.boxes.empty());
      EXPECT_EQ(Catalogue().size(), 5u);
    } else {
      ASSERT_FALSE(host.boxes.empty()) << "silently accepted at " << n;
      EXPECT_LE(host.boxes.size(), 3u) << n;
    }
    viewer.reset();
  }
}

// The demo movie, when it has been built, cut at a few hundred offsets: each
// prefix is refused or loaded, never read past, never accepted in silence.
TEST_F(LoaderTest, DemoTruncatedThroughoutIsRefusedOrLoaded) {
  Bytes whole;
  if (!ReadWholeFile(std::string(GBX_BINARY_DIR) + "/demo/demo.apj", whole)) {
    GTEST_SKIP() << "the demo has not been built";
  }
  // 300 cuts through the whole file, and 200 more through its last eighth,
  // where the actors lie behind the big backdrop.
  std::vector<size_t> cuts;
  for (size_t i = 0; i <= 300; ++i) cuts.push_back(whole.size() * i / 300);
  for (size_t i = 0; i < 200; ++i) cuts.push_back(whole.size() - whole.size() / 8 * i / 200 - 1);
  path = "demo.apj";
  for (const size_t n : cuts) {
    host.boxes.clear();
    services.ClearExitRequest();
    const Bytes prefix(whole.begin(), whole.begin() + ptrdiff_t(n));
    MemoryStream stream(prefix);
    ProjectLoad load = LoadOf(FreshViewer(path));
    const bool loaded = ReadProjectStream(load, stream);
    if (n == whole.size()) {
      EXPECT_TRUE(loaded);
      EXPECT_TRUE(host.boxes.empty()) << testing::PrintToString(BoxTexts());
      EXPECT_NE(viewer->project.ActorCatalogue(), nullptr);
    } else {
      EXPECT_FALSE(host.boxes.empty()) << "silently accepted at " << n;
    }
    viewer.reset();
  }
}

}  // namespace

namespace {

// The current directory, set for one test and put back.
class InDirectory {
 public:
  explicit InDirectory(const std::string& path) : old_(getcwd(buffer_, sizeof buffer_)) {
    EXPECT_EQ(chdir(path.c_str()), 0);
  }
  ~InDirectory() {
    if (old_ && chdir(old_) != 0) ADD_FAILURE() << "cannot return to " << old_;
  }

 private:
  char buffer_[4096];
  const char* old_;
};

}  // namespace

// A project that names its files finds them beside itself whatever the
// current directory, and still in the current directory when they are not
// there.
TEST_F(LoaderTest, NamedFilesAreFoundBesideTheProjectThenInTheCurrentDirectory) {
  ASSERT_EQ(mkdir(dir.File("movie").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(dir.File("elsewhere").c_str(), 0755), 0);
  dir.Write("movie/pop.wav", {'R', 'I', 'F', 'F'});
  dir.Write("movie/Ball.act", fixture::ActorBytes(fixture::SimpleActor("ball", 2, 0x10)));
  // The same names in the current directory lose to those beside the project.
  dir.Write("elsewhere/pop.wav", {'n', 'o'});
  dir.Write("elsewhere/Ball.act", fixture::ActorBytes(fixture::SimpleActor("cwd", 1, 0x20)));
  dir.Write("elsewhere/Crab.act", fixture::ActorBytes(fixture::SimpleActor("crab", 3, 0x30)));
  Project p;
  p.filesEmbedded = 0;
  p.slots[3] = Bytes{};  // "pop.wav"
  p.actorFiles = {"Ball.act", "Crab.act"};
  const std::string project = dir.Write("movie/show.apj", fixture::ProjectBytes(p));
  InDirectory cwd(dir.File("elsewhere"));
  ASSERT_TRUE(FreshViewer(project).LoadProject());
  EXPECT_TRUE(host.boxes.empty()) << BoxTexts()[0];
  ASSERT_EQ(viewer->project.anSoundSize[kEffect3], 4);
  EXPECT_EQ(viewer->project.apSoundData[kEffect3][0], 'R');
  const std::vector<Image*> frames = Catalogue();
  ASSERT_EQ(frames.size(), 5u);  // Ball.act beside the project, Crab.act here
  EXPECT_EQ(frames[0]->name, std::optional<std::string>("Ball.act"));
  EXPECT_EQ(frames[0]->frameCount, 2);
  EXPECT_EQ(frames[2]->name, std::optional<std::string>("Crab.act"));
  EXPECT_EQ(frames[2]->frameCount, 3);
}

// Frames that no real movie has: a side beyond the bound is refused by the
// picture reader, a rotation canvas beyond it or rotated copies past their
// bound by the loader, each with a message naming the picture and its size,
// and nothing large is made (the sanitizer build runs this with
// allocator_may_return_null unset: an allocation of gigabytes would end it).
TEST_F(LoaderTest, PicturesBeyondTheBoundsAreRefusedWithTheirSize) {
  struct Case {
    int32_t width, height;
    int32_t rotate;
    bool loads;
    const char* message;  // the start of the one error box
  } cases[] = {
      // The 5 KB project whose rotation canvas once wrapped to 251 KB.
      {37838, 1, 1, true,
       "Error: Picture is too large: 37838 x 1 pixels (at most 16384 pixels a side and 256 MB) "
       "(wide0)"},
      {26755, 1, 1, true, "Error: Picture is too large: 26755 x 1 pixels"},
      {1, 20000, 0, true, "Error: Picture is too large: 1 x 20000 pixels"},
      // Within the side bound, but its canvas is 16,000 x 16,000 at 24 bits.
      {16000, 1, 1, false,
       "Error: Picture is too large to turn: 16000 x 1 pixels need a canvas of 16000 x 16000 "
       "(at most 16384 pixels a side and 256 MB) (wide)"},
      // 16 canvases of 8,000 x 8,000, or of 4,000 x 4,000, pass the rotated
      // copies' bound: refused from the sizes, before any copy is made.
      {8000, 1, 1, false,
       "Error: Pictures are too large to turn: the rotated copies of the actors' frames need "
       "2929 MB (at most 256 MB); a frame of 8000 x 1 pixels needs 2929 MB (wide)"},
      {4000, 1, 1, false,
       "Error: Pictures are too large to turn: the rotated copies of the actors' frames need "
       "732 MB (at most 256 MB); a frame of 4000 x 1 pixels needs 732 MB (wide)"},
      // Without rotation the same frame is fine.
      {8000, 1, 0, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    host.boxes.clear();
    services.ClearExitRequest();
    Project p;
    p.params[fixture::kActorCount] = 4;
    p.params[fixture::kRotateActors] = c.rotate;
    fixture::Actor wide;
    wide.name = "wide";
    wide.frames = {{"wide0", fixture::Bmp1(c.width, c.height)}};
    p.actors = {wide};
    EXPECT_EQ(Load(p), c.loads);
    if (!c.message) {
      EXPECT_TRUE(host.boxes.empty());
      ASSERT_EQ(Catalogue().size(), 1u);
      EXPECT_EQ(Catalogue()[0]->Width(), c.width);
      continue;
    }
    ASSERT_FALSE(host.boxes.empty());
    EXPECT_EQ(BoxTexts()[0].rfind(c.message, 0), 0u) << BoxTexts()[0];
    // A frame refused by the reader is no frame: the actor is missing.
    if (c.loads) {
      EXPECT_TRUE(Catalogue().empty());
    }
  }
}

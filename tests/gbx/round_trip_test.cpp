// Round trips through the tool: a manifest packed by `gbx pack` and loaded by
// the player gives back every value; `gbx inspect --extract` of a project and
// `gbx pack` of the extracted manifest give back the same bytes.
#include <gtest/gtest.h>

#include "apps/gbx/inspect.h"
#include "apps/gbx/manifest.h"
#include "apps/gbx/project_writer.h"
#include "gbx_fixture.h"
#include "status_assert.h"

namespace {

using namespace gbxtest;

// kPackage: a package of a project that names its files; kPackageEmbedded: of
// one that embeds them.
enum class Mode { kEmbedded, kFiles, kPackage, kPackageEmbedded };

// The names go into case labels, and so into test names and folder names, which is why they hold
// only letters and underscores.
const char* ModeName(Mode mode) {
  switch (mode) {
    case Mode::kEmbedded:
      return "embedded";
    case Mode::kFiles:
      return "files";
    case Mode::kPackage:
      return "package";
    case Mode::kPackageEmbedded:
      return "package_embedded";
  }
  return "";
}

struct ActorCase {
  std::string name;
  std::string fileName;  // "" for name + ".act"
  int frames;            // -1: an entry that only names an actor file
};

// One parameter of RoundTripTest. MakeManifest turns everything but the mode and infoBoxes into
// source files and JSON; the test body turns the mode into PackOptions. The defaults describe an
// ordinary project, so a case sets only what makes it special.
struct Case {
  std::string label;
  Mode mode;
  int soundMask = 0;  // bit i: slot i holds a sound
  bool soundsPresent = true;
  bool backdrop = true;
  bool preview = true;
  std::vector<ActorCase> actors = {{"fish", "", 3}, {"crab", "", 2}};
  std::vector<std::string> infoBoxes;  // expected, in order
};

// GoogleTest finds this by argument-dependent lookup and prints the label, not the raw bytes of
// the struct, when a case fails.
void PrintTo(const Case& c, std::ostream* os) { *os << c.label; }

Case MakeCase(const std::string& label, Mode mode, int soundMask) {
  Case c;
  c.label = label;
  c.mode = mode;
  c.soundMask = soundMask;
  return c;
}

// Labels must differ from one another: each names a test and also the scratch folder that SetUp
// empties, so two equal ones would clash in both places.
std::vector<Case> Cases() {
  std::vector<Case> cases;
  // All 16 combinations of the four slots: mask 5, for example, fills slots 0 and 2 and leaves 1
  // and 3 empty.
  for (Mode mode : {Mode::kEmbedded, Mode::kFiles, Mode::kPackage})
    for (int mask = 0; mask < 16; ++mask)
      cases.push_back(
          MakeCase(std::string(ModeName(mode)) + "_sounds" + std::to_string(mask), mode, mask));
  // No sound, the first and last slots (1 + 8), and all four.
  for (int mask : {0, 9, 15})
    cases.push_back(MakeCase(std::string("package_embedded_sounds") + std::to_string(mask),
                             Mode::kPackageEmbedded, mask));
  for (Mode mode : {Mode::kEmbedded, Mode::kFiles}) {
    const std::string m = ModeName(mode);
    Case absent = MakeCase(m + "_no_sound_slots", mode, 15);
    // Mask 15 does not bring data back: MakeManifest writes a sound only where soundsPresent holds
    // too. The mask still sets loopBackgroundTrack and shifts the show's values.
    absent.soundsPresent = false;
    cases.push_back(absent);
    Case bare = MakeCase(m + "_no_pictures", mode, 5);
    bare.backdrop = bare.preview = false;
    cases.push_back(bare);
    Case noBackdrop = MakeCase(m + "_preview_only", mode, 2);
    noBackdrop.backdrop = false;
    cases.push_back(noBackdrop);
    Case none = MakeCase(m + "_no_actors", mode, 1);
    none.actors.clear();
    cases.push_back(none);
    Case empty = MakeCase(m + "_actor_without_frames", mode, 0);
    empty.actors = {{"ghost", "", 0}, {"fish", "", 2}};
    cases.push_back(empty);
  }
  Case dup = MakeCase("embedded_duplicate_names", Mode::kEmbedded, 3);
  // The two fish have different frame counts, so the entries are not interchangeable. Their source
  // pictures do not overwrite each other, because the file names contain the actor's position:
  // fish0_0 and fish2_0.
  dup.actors = {{"fish", "", 2}, {"crab", "", 1}, {"fish", "", 3}};
  dup.infoBoxes = {"Actor has already been loaded (fish)\n"};
  cases.push_back(dup);
  Case dupFiles = MakeCase("files_duplicate_names", Mode::kFiles, 3);
  // The second entry has no frames of its own and names the actor file that the first one
  // produces. The message expected here quotes the file name, where the embedded case quotes the
  // actor's name.
  dupFiles.actors = {{"fish", "", 2}, {"fish", "", -1}};
  dupFiles.infoBoxes = {"Actor fish.act has already been loaded (fish.act)\n"};
  cases.push_back(dupFiles);
  Case dupPackage = dupFiles;
  dupPackage.label = "package_duplicate_names";
  dupPackage.mode = Mode::kPackage;
  cases.push_back(dupPackage);
  // Two actor files whose names differ only in case must stay two files, and no box is expected.
  // This needs a file system that tells case apart.
  Case cased = MakeCase("files_names_differ_in_case", Mode::kFiles, 0);
  cased.actors = {{"Fish", "Fish.act", 2}, {"fish", "fish.act", 3}};
  cases.push_back(cased);
  return cases;
}

// Frame pixels: a pattern with some pixels in the actor's key colour (and a
// few near it, inside and outside the tolerance).
uint8_t PreviewIndex(int32_t x, int32_t y) { return uint8_t(x * 17 + y * 31); }

// Gives each case an empty folder of its own, a way to build its manifest there, and a player host
// that records message boxes.
class RoundTripTest : public ::testing::TestWithParam<Case> {
 protected:
  // Leftovers of an earlier run could hide a file that packing failed to write, so the folder is
  // emptied first. Only src is made here; the output folders are left to the calls that write into
  // them.
  void SetUp() override {
    dir = fs::path(GBX_BINARY_DIR) / "tests" / "gbx-scratch" / GetParam().label;
    fs::remove_all(dir);
    fs::create_directories(dir / "src");
  }

  // Writes the source files and returns the manifest naming them.
  Json MakeManifest(const Case& c) {
    // The JSON says embedded in every mode; the options passed to PackManifest are what differ
    // between modes.
    Json j;
    j["version"] = 1;
    j["embedded"] = true;
    // The label's length serves as a cheap way to get both values: "embedded_sounds0" has 16
    // characters and gives true, "embedded_sounds10" has 17 and gives false.
    j["xorMode"] = c.label.size() % 2 == 0;
    j["loopBackgroundTrack"] = (c.soundMask & 1) != 0;
    Json sounds = Json::object();
    if (!c.soundsPresent) sounds["present"] = false;
    for (int i = 0; i < 4; ++i) {
      const std::string name = std::string(kSlotNames[i]) + (i == 0 ? ".mid" : ".wav");
      if (c.soundMask & (1 << i) && c.soundsPresent) {
        // Lengths of 40, 53, 66 and 79 bytes and a first byte equal to the slot number make
        // swapped or cut slots show up in a comparison.
        std::vector<uint8_t> data(size_t(40 + 13 * i));
        for (size_t k = 0; k < data.size(); ++k) data[k] = uint8_t(k * 7 + i);
        WriteBytes(dir / "src" / name, data);
        sounds[kSlotNames[i]] = "src/" + name;
      } else {
        // A name without data: the slot is empty whatever the name says.
        sounds[kSlotNames[i]] = Json{{"name", "none" + std::to_string(i) + ".wav"}};
      }
    }
    j["sounds"] = sounds;
    if (c.backdrop) {
      // A row of 9 pixels takes 27 bytes, which a BMP pads to 28, so the picture also exercises
      // row padding.
      WriteBytes(dir / "src" / "backdrop.bmp",
                 Make24BitBmp(9, 7, std::vector<uint8_t>(9 * 7 * 3, 90)));
      j["backdrop"] = "src/backdrop.bmp";
    }
    if (c.preview) {
      WriteBytes(dir / "src" / "preview.bmp", Make8BitBmp(6, 5, PreviewIndex));
      j["preview"] = "src/preview.bmp";
    }
    Json show = Json::object();
    for (int i = 0; i < kShowParameterCount; ++i)
      show[kShowParameterNames[i]] = (i * 37 + c.soundMask) % 101 - 3;
    // Set after the loop, so these two hold even if the loop wrote the same keys. Rotation is on
    // for mask 6 alone, which leaves it off in nearly all cases.
    show["rotateActors"] = c.soundMask == 6;
    show["backdropColour"] = "#123456";
    j["show"] = show;
    Json actors = Json::array();
    for (size_t a = 0; a < c.actors.size(); ++a) {
      const ActorCase& ac = c.actors[a];
      // Each actor gets its own key: (200, 0, 255) for the first, (201, 10, 254) for the second.
      // The offsets of up to 7 applied below cannot wrap a byte, since red and blue are lowered
      // and green is raised.
      const uint8_t key[3] = {uint8_t(200 + a), uint8_t(10 * a), uint8_t(255 - a)};  // r, g, b
      Json frames = Json::array();
      if (ac.frames < 0) {
        actors.push_back(Json{{"name", ac.name}});
        continue;
      }
      for (int f = 0; f < ac.frames; ++f) {
        // Widths grow with the frame number, so frames of one actor differ in size. Rows of 15, 18
        // and 21 bytes all need padding in a BMP.
        const int32_t w = 5 + f, h = 4;
        std::vector<uint8_t> bgr(size_t(w * h * 3));
        for (int32_t y = 0; y < h; ++y)
          for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = &bgr[size_t((y * w + x) * 3)];
            const int kind = (x + 2 * y + f) % 4;
            // 0: the key; 1: within the tolerance of 6; 2: just outside; 3: art.
            const int off = kind == 1 ? 5 : kind == 2 ? 7 : 0;
            // For the first actor, stored blue first, kind 1 gives (250, 5, 195) and kind 2 gives
            // (248, 7, 193). Kind 3 also passes through here with offset 0 and is then
            // overwritten.
            p[0] = uint8_t(key[2] - off);
            p[1] = uint8_t(key[1] + off);
            p[2] = uint8_t(key[0] - off);
            if (kind == 3) {
              // Red stays between 100 and 120, at least 80 below any key's red, so art can never
              // be taken for the key.
              p[0] = uint8_t(20 * x + a);
              p[1] = uint8_t(30 * y + f);
              p[2] = uint8_t(100 + 10 * f);
            }
          }
        const std::string file = "src/" + ac.name + std::to_string(a) + "_" + std::to_string(f);
        if (f == 1) {
          // One frame in each actor comes as a PNG (red first, as a PNG holds it).
          RgbPicture png{w, h, bgr, {}};
          for (size_t i = 0; i < png.rgb.size(); i += 3) std::swap(png.rgb[i], png.rgb[i + 2]);
          // EXPECT, not ASSERT: a failing ASSERT returns without a value, which a function
          // returning Json does not allow.
          EXPECT_TRUE(Succeeded(WritePng((dir / (file + ".png")).string(), png)));
          frames.push_back(Json{{"name", "frame" + std::to_string(f)}, {"file", file + ".png"}});
        } else {
          WriteBytes(dir / (file + ".bmp"), Make24BitBmp(w, h, bgr));
          frames.push_back(file + ".bmp");
        }
      }
      char hex[8];
      // Seven characters and the terminating zero fill the buffer exactly; the first actor's key
      // becomes "#C800FF".
      std::snprintf(hex, sizeof hex, "#%02X%02X%02X", key[0], key[1], key[2]);
      Json actor = {{"name", ac.name},    {"keyColour", hex},
                    {"tolerance", 6},     {"frameExtra", int(a) * 3 - 1},
                    {"rotateInWidth", 0}, {"frames", frames}};
      // Left out otherwise, so that the default of name + ".act" is tested as well.
      if (!ac.fileName.empty()) actor["fileName"] = ac.fileName;
      actors.push_back(actor);
    }
    j["actors"] = actors;
    return j;
  }

  HeadlessHost host;
  // Holds on to the host given here, so it must stay declared after it: members are constructed in
  // order of declaration.
  Services services{host};
  fs::path dir;
};

// Packs the manifest, loads the result in the player and compares it with the manifest, then takes
// the project apart and packs it again. The first half checks that values survive; the second
// checks that nothing in the file is lost or reordered.
TEST_P(RoundTripTest, PackLoadInspectPack) {
  const Case& c = GetParam();
  const Json json = MakeManifest(c);
  Manifest manifest;
  ASSERT_TRUE(Succeeded(ParseManifest(json, dir.string(), manifest)));

  PackOptions options;
  // The two options are independent: kPackage sets both, kEmbedded neither, and kPackageEmbedded
  // only the package.
  options.files = c.mode == Mode::kFiles || c.mode == Mode::kPackage;
  options.package = c.mode == Mode::kPackage || c.mode == Mode::kPackageEmbedded;
  const fs::path out = dir / "out" / "show.apj";
  ASSERT_TRUE(Succeeded(PackManifest(manifest, out.string(), options)));

  {
    // Named files are opened relative to the current directory.
    CurrentDirectory here(out.parent_path());
    const bool embedded = c.mode == Mode::kEmbedded || c.mode == Mode::kPackageEmbedded;
    const bool package = options.package;
    LoadAndCompare(host, services, out.string(), manifest, embedded, package, false);
    std::vector<std::string> boxes;
    for (const RecordedBox& box : host.boxes) boxes.push_back(box.text);
    // Compares number, order and text at once; for most cases the expected list is empty, so any
    // box is a failure.
    EXPECT_EQ(boxes, c.infoBoxes);
    EXPECT_FALSE(services.ExitPending());
    host.boxes.clear();
    if (!package) LoadAndCompare(host, services, out.string(), manifest, embedded, false, true);
  }

  // Inspect, extract, pack again.
  Inspection inspection;
  const std::vector<uint8_t> original = ReadBytes(out);
  ASSERT_TRUE(Succeeded(InspectFile(out.string(), inspection)));
  const fs::path extracted = dir / "extracted";
  ASSERT_TRUE(Succeeded(ExtractInspection(inspection, extracted.string())));
  Manifest again;
  ASSERT_TRUE(Succeeded(LoadManifestFile((extracted / "manifest.json").string(), again)));
  const fs::path repacked = dir / "repacked" / "show.apj";
  // The same options as before, since a project packed another way could not have the same bytes.
  ASSERT_TRUE(Succeeded(PackManifest(again, repacked.string(), options)));
  if (options.package) {
    // Archives differ in their compression details; what they hold must not.
    Inspection second;
    ASSERT_TRUE(Succeeded(InspectFile(repacked.string(), second)));
    EXPECT_EQ(ManifestToJson(second.manifest), ManifestToJson(inspection.manifest));
    return;
  }
  // EXPECT_TRUE on the comparison keeps a failure from printing both files byte by byte.
  EXPECT_TRUE(ReadBytes(repacked) == original) << "the repacked project differs";
  for (const ActorCase& ac : c.actors) {
    // Packages have returned above, and embedded projects have no actor files beside them. Actors
    // without frames, and entries that only name a file, are passed over.
    if (c.mode != Mode::kFiles || ac.frames <= 0) continue;
    const std::string name = ac.fileName.empty() ? ac.name + ".act" : ac.fileName;
    EXPECT_TRUE(ReadBytes(repacked.parent_path() / name) == ReadBytes(out.parent_path() / name))
        << name;
  }
}

// The label becomes the last part of the test's name, for which GoogleTest accepts only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Manifests, RoundTripTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.label; });

// These tests read the demo from the build folder, so it must have been built before they run.
// They write only to scratch folders.
class DemoTest : public ::testing::Test {
 protected:
  HeadlessHost host;
  Services services{host};
  const fs::path demo = fs::path(GBX_BINARY_DIR) / "demo";
};

TEST_F(DemoTest, LoadsWhatItsManifestSays) {
  Manifest manifest;
  ASSERT_TRUE(Succeeded(LoadManifestFile((demo / "assets" / "manifest.json").string(), manifest)));
  // The demo's own promises: three actors of at least four frames, one keyed
  // by a colour other than white, both pictures and all four sounds.
  ASSERT_GE(manifest.actors.size(), 3u);
  bool colouredKey = false;
  for (const ActorSpec& actor : manifest.actors) {
    EXPECT_GE(actor.frames.size(), 4u) << actor.name;
    colouredKey =
        colouredKey || actor.keyRed != 255 || actor.keyGreen != 255 || actor.keyBlue != 255;
  }
  EXPECT_TRUE(colouredKey);
  for (const SoundSlot& slot : manifest.sounds) EXPECT_FALSE(slot.file.empty()) << slot.name;

  LoadAndCompare(host, services, (demo / "demo.apj").string(), manifest, true, false, false);
  LoadAndCompare(host, services, (demo / "demo.apj").string(), manifest, true, false, true);
  const fs::path scratch = fs::path(GBX_BINARY_DIR) / "tests" / "gbx-scratch" / "demo-package";
  // copy_file throws where the target already exists, so a second run depends on this removal. The
  // package is then loaded from the copy, with the scratch folder as current directory.
  fs::remove_all(scratch);
  fs::create_directories(scratch);
  fs::copy_file(demo / "demo-package.apj", scratch / "demo-package.apj");
  {
    CurrentDirectory here(scratch);
    LoadAndCompare(host, services, (scratch / "demo-package.apj").string(), manifest, true, true,
                   false);
  }
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_FALSE(services.ExitPending());
}

// Walks a Standard MIDI File's one track event by event; true when every
// event is whole and the track ends with its end-of-track event exactly at
// the track's end. `notes` counts note-ons.
bool WalkMidi(const std::vector<uint8_t>& d, int& notes) {
  // Big-endian, as MIDI files store numbers. It checks no bounds, so the size test below has to
  // come first in its condition.
  auto u32 = [&](size_t at) {
    return uint32_t(d[at]) << 24 | uint32_t(d[at + 1]) << 16 | uint32_t(d[at + 2]) << 8 | d[at + 3];
  };
  // 22 bytes are the 14 of the file header and the 8 that open the track. The track's stated
  // length must reach exactly to the end of the file, which rules out a second track or trailing
  // bytes.
  if (d.size() < 22 || std::memcmp(d.data(), "MThd", 4) != 0 || u32(4) != 6 ||
      std::memcmp(d.data() + 14, "MTrk", 4) != 0 || 22 + size_t(u32(18)) != d.size())
    return false;
  size_t i = 22;
  // Reads a variable-length number: seven bits a byte, highest first, with the top bit set on all
  // but the last. 0x81 0x48 gives 1 * 128 + 72 = 200. Fails when the data ends or a fourth byte
  // still asks for more.
  auto vlq = [&](uint32_t& v) {
    v = 0;
    for (int k = 0; k < 4 && i < d.size(); ++k) {
      const uint8_t b = d[i++];
      v = (v << 7) | (b & 0x7F);
      if (!(b & 0x80)) return true;
    }
    return false;
  };
  notes = 0;
  uint32_t delta, length;
  while (vlq(delta) && i < d.size()) {
    const uint8_t status = d[i++];
    if (status == 0xFF) {
      if (i >= d.size()) return false;
      const uint8_t type = d[i++];
      // The length is checked before i moves. It has at most 28 bits, so the sum cannot wrap.
      if (!vlq(length) || i + length > d.size()) return false;
      i += length;
      if (type == 0x2F) return i == d.size();
    } else if ((status & 0xF0) == 0x80 || (status & 0xF0) == 0x90 || (status & 0xF0) == 0xB0) {
      notes += (status & 0xF0) == 0x90;
      // This may step past the end when the event is cut short; vlq then reads nothing and fails,
      // and the walk ends in false.
      i += 2;
    } else if ((status & 0xF0) == 0xC0) {
      // A program change carries one data byte, the events above two.
      i += 1;
    } else {
      return false;  // running status and other events are not written
    }
  }
  return false;
}

TEST_F(DemoTest, SoundsAreWellFormed) {
  int notes = 0;
  EXPECT_TRUE(WalkMidi(ReadBytes(demo / "assets" / "lagoon.mid"), notes));
  EXPECT_GT(notes, 50);
  for (const char* name : {"boing.wav", "pop.wav", "chime.wav"}) {
    const std::vector<uint8_t> wav = ReadBytes(demo / "assets" / name);
    // Guards the fixed offsets read below, the furthest of which ends at byte 43.
    ASSERT_GT(wav.size(), 44u) << name;
    auto u32 = [&](size_t at) {
      return uint32_t(wav[at]) | uint32_t(wav[at + 1]) << 8 | uint32_t(wav[at + 2]) << 16 |
             uint32_t(wav[at + 3]) << 24;
    };
    EXPECT_EQ(std::memcmp(wav.data(), "RIFF", 4), 0) << name;
    // The RIFF size leaves out its own tag and size field, 8 bytes together.
    EXPECT_EQ(u32(4), wav.size() - 8) << name;
    EXPECT_EQ(std::memcmp(wav.data() + 8, "WAVEfmt ", 8), 0) << name;
    // The offset assumes the plainest layout: 12 bytes of RIFF header, 8 + 16 of format chunk and
    // 8 of data chunk header make 44, and the samples run to the end of the file.
    EXPECT_EQ(u32(40), wav.size() - 44) << name;  // the data chunk's size
  }
}

TEST_F(DemoTest, ExtractedManifestPacksTheSameBytes) {
  Inspection inspection;
  ASSERT_TRUE(Succeeded(InspectFile((demo / "demo.apj").string(), inspection)));
  EXPECT_TRUE(inspection.notes.empty());
  const fs::path scratch = fs::path(GBX_BINARY_DIR) / "tests" / "gbx-scratch" / "demo-extract";
  fs::remove_all(scratch);
  ASSERT_TRUE(Succeeded(ExtractInspection(inspection, scratch.string())));
  Manifest manifest;
  ASSERT_TRUE(Succeeded(LoadManifestFile((scratch / "manifest.json").string(), manifest)));
  // The default options have to match the way demo.apj was packed, or the bytes would differ.
  ASSERT_TRUE(Succeeded(PackManifest(manifest, (scratch / "again.apj").string(), PackOptions{})));
  EXPECT_TRUE(ReadBytes(scratch / "again.apj") == ReadBytes(demo / "demo.apj"));
}

}  // namespace

namespace {

// A PNG picture written beside a project that names its files becomes a BMP
// file, and is named with ".bmp" there and in the project.
TEST(PackFilesTest, PngPicturesAreWrittenAndNamedAsBmp) {
  const fs::path dir = fs::path(GBX_BINARY_DIR) / "tests" / "gbx-scratch" / "png-files";
  fs::remove_all(dir);
  fs::create_directories(dir / "out");
  RgbPicture picture;
  picture.width = 3;
  picture.height = 2;
  picture.rgb.assign(3 * 2 * 3, 90);
  ASSERT_TRUE(Succeeded(WritePng((dir / "back.png").string(), picture)));
  WriteBytes(dir / "ant.bmp", Make24BitBmp(2, 2, std::vector<uint8_t>(12, 40)));
  // The names are relative to the folder passed to ParseManifest, not to the current directory.
  const Json json = Json::parse(
      R"({"backdrop": "back.png", "actors": [{"name": "ant", "frames": ["ant.bmp"]}]})");
  Manifest manifest;
  ASSERT_TRUE(Succeeded(ParseManifest(json, dir.string(), manifest)));
  PackOptions options;
  options.files = true;
  const fs::path out = dir / "out" / "movie.apj";
  ASSERT_TRUE(Succeeded(PackManifest(manifest, out.string(), options)));
  // The picture must not also be left there under its old name.
  EXPECT_FALSE(fs::exists(dir / "out" / "back.png"));
  const std::vector<uint8_t> bmp = ReadBytes(dir / "out" / "back.bmp");
  ASSERT_GE(bmp.size(), 2u);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  Inspection inspection;
  ASSERT_TRUE(Succeeded(InspectFile(out.string(), inspection)));
  EXPECT_EQ(inspection.manifest.backdrop.name, "back.bmp");
  // ASSERT, because the next line dereferences the optional.
  ASSERT_TRUE(inspection.manifest.backdrop.summary.has_value());
  EXPECT_EQ(inspection.manifest.backdrop.summary->width, 3);
}

}  // namespace

// Writes the seed corpus of the fuzz targets: small project, actor, package
// and BMP files built with the tests' fixture writer, one folder per target
// (bmp, actor, project_loader, package) under the directory given.
#include <sys/stat.h>

#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "project/fixture_writer.h"

namespace {

using fixture::Bytes;

// Makes one folder level only, so the parent has to exist already; main creates the root before
// the first call. The result of mkdir is ignored because several seeds share a folder and the
// later calls find it there. A folder that really could not be made shows up as a failed fopen.
bool WriteSeed(const std::string& folder, const std::string& name, const Bytes& bytes) {
  mkdir(folder.c_str(), 0755);
  const std::string path = folder + "/" + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Closing comes first in the expression so that the file is closed even after a short write. Its
  // result counts too, since buffered bytes may reach the disk, and fail, only here.
  return std::fclose(f) == 0 && ok;
}

// An 8-bit BMP with a 4-entry colour table (colours used 4).
Bytes Bmp8(int32_t width, int32_t height) {
  // BMP rows are padded to a multiple of 4 bytes: width 5 gives 8, width 3 gives 4.
  const int32_t rowBytes = (width + 3) / 4 * 4;
  fixture::ByteWriter w;
  // 54 is the 14-byte file header plus the 40-byte info header, and 16 is the colour table of four
  // 4-byte entries. The pixels thus start at offset 70, and a 5 x 3 picture makes a file of 70 + 8
  // * 3 = 94 bytes.
  w.U16(0x4D42).I32(54 + 16 + rowBytes * height).U16(0).U16(0).I32(54 + 16);
  w.I32(40).I32(width).I32(height).U16(1).U16(8).I32(0).I32(rowBytes * height);
  // The 4 is the number of colours used; a 0 there would mean a full table of 256 entries at this
  // depth.
  w.I32(0).I32(0).I32(4).I32(0);
  w.I32(0x000000).I32(0xFF0000).I32(0x00FF00).I32(0xFFFFFF);
  // Stays within the four table entries. As rowBytes is a multiple of 4, each row starts again at
  // index 0; the padding is filled the same way.
  for (int32_t i = 0; i < rowBytes * height; ++i) w.bytes.push_back(uint8_t(i % 4));
  return w.bytes;
}

fixture::Project EmbeddedProject() {
  fixture::Project p;
  p.slots[0] = Bytes(24, 'm');
  p.slots[2] = Bytes(12, 'w');
  p.backdropPresent = 1;
  p.backdrop = fixture::SolidBmp24(6, 5, 0x336699);
  p.previewWord1 = 0;
  p.preview = Bmp8(5, 4);
  // Set independently of the actor list: 3 here, with two actors stored below.
  p.params[fixture::kActorCount] = 3;
  p.params[fixture::kRotateActors] = 1;
  fixture::Actor fish = fixture::SimpleActor("fish", 2, 0x102030);
  fish.keyTolerance = 4;
  // Puts an indexed frame in the same actor as the frames SimpleActor made; its width of 3 also
  // needs a padding byte in each row.
  fish.frames.push_back({"odd", Bmp8(3, 3)});
  p.actors = {fish, fixture::SimpleActor("crab", 1, 0xC0)};
  return p;
}

// A project of one actor whose single frame is a 1-bit picture of width x
// height (a few bytes on disk however wide), rotation on, in `showType`:
// where picture sizes meet the rotation canvases and the cast.
Bytes ExtremeFrameProject(int32_t width, int32_t height, int32_t showType) {
  fixture::Project p;
  p.soundsPresent = 0;
  p.params[fixture::kActorCount] = 3;
  p.params[fixture::kSizePercent] = 50;
  p.params[fixture::kShowType] = showType;
  p.params[fixture::kRotateActors] = 1;
  p.params[fixture::kSpeed] = 5;
  fixture::Actor wide;
  wide.name = "wide";
  // At 1 bit per pixel a row 40000 wide takes 5000 bytes, where 24 bits would take 120000.
  wide.frames = {{"w", fixture::Bmp1(width, height)}};
  p.actors = {wide};
  return fixture::ProjectBytes(p);
}

// Packages that try what a hostile author would: names that leave the
// folder (also with Windows separators), dotfiles of the home folder, links,
// sizes that lie, many members, a trailer that lies.
bool WriteHostilePackages(const std::string& folder, const Bytes& project, const Bytes& actor) {
  // Results are gathered with &=, which does not short-circuit, so one failed package does not
  // keep the others from being written.
  bool ok = true;
  const Bytes x = {'x'};
  // The link member stands before the one named through it, so unpacking in order meets the link
  // first.
  ok &= fixture::WritePackage(folder + "/escapes.apj",
                              {{"GBXxxx.apj", project},
                               {"../up.txt", x},
                               {"..\\up.txt", x},
                               {"sub\\..\\..\\up.txt", x},
                               {"/tmp/abs.txt", x},
                               {".bashrc", x},
                               {".ssh/authorized_keys", x},
                               {".config/autostart/evil.desktop", x},
                               {"link", {'/', 't', 'm', 'p'}, true},
                               {"link/through.txt", x},
                               {"fish.act", actor}},
                              1000);
  const std::string lying = folder + "/lying-sizes.apj";
  ok &= fixture::WritePackage(lying, {{"GBXxxx.apj", project}, {"a", x}, {"b", x}}, 10);
  // Done after WritePackage because it alters the finished file. Both members really hold one
  // byte: "a" now claims 2147483647 and "b" claims none.
  ok &= fixture::ClaimMemberSize(lying, "a", 0x7FFFFFFFu);
  ok &= fixture::ClaimMemberSize(lying, "b", 0);
  std::vector<fixture::Member> many = {{"GBXxxx.apj", project}};
  // Empty members spread over seven folders, d0 to d6; the running number keeps each name unique,
  // as in d0/m7 and d1/m8.
  for (int i = 0; i < 120; ++i)
    many.push_back({"d" + std::to_string(i % 7) + "/m" + std::to_string(i), {}});
  ok &= fixture::WritePackage(folder + "/many.apj", many, -1);
  ok &= fixture::WritePackage(folder + "/huge-trailer.apj", {{"GBXxxx.apj", project}}, 0x7FFFFFFF);
  ok &= fixture::WritePackage(folder + "/no-project.apj", {{"fish.act", actor}}, 100);
  ok &= fixture::WritePackage(folder + "/empty.apj", {}, std::nullopt);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds DIRECTORY\n");
    return 2;
  }
  const std::string root = argv[1];
  // Creates the last path component only, so the parent of the given directory must exist. An
  // existing directory is fine, and seeds of the same name are overwritten.
  mkdir(root.c_str(), 0755);
  bool ok = true;

  const Bytes bmp24 = fixture::SolidBmp24(3, 2, 0x123456);
  const Bytes bmp8 = Bmp8(5, 3);
  Bytes named = fixture::ByteWriter().Str("frame").Raw(bmp24).bytes;
  // The BMP target takes its first byte as a switch and reads the picture from the second: odd
  // selects the named record, so the plain seeds below start with 0.
  named.insert(named.begin(), 1);  // the named-record form
  ok &= WriteSeed(root + "/bmp", "plain24.bin", [&] {
    Bytes b = {0};
    b.insert(b.end(), bmp24.begin(), bmp24.end());
    return b;
  }());
  ok &= WriteSeed(root + "/bmp", "plain8.bin", [&] {
    Bytes b = {0};
    b.insert(b.end(), bmp8.begin(), bmp8.end());
    return b;
  }());
  ok &= WriteSeed(root + "/bmp", "named.bin", named);

  fixture::Actor actor = fixture::SimpleActor("fish", 2, 0x102030);
  actor.frames.push_back({"indexed", bmp8});
  ok &= WriteSeed(root + "/actor", "fish.act", fixture::ActorBytes(actor));

  const fixture::Project embedded = EmbeddedProject();
  fixture::Project files;
  files.filesEmbedded = 0;
  files.slots[0] = Bytes{};
  files.backdropPresent = 1;
  files.previewWord1 = 0;
  // One name twice and once in another case; the package built from this project further down
  // holds only "fish.act".
  files.actorFiles = {"fish.act", "Fish.act", "fish.act"};
  fixture::Project quiet;
  quiet.soundsPresent = 0;
  quiet.actors = {fixture::SimpleActor("eel", 1, 0x40)};
  ok &= WriteSeed(root + "/project_loader", "embedded.apj", fixture::ProjectBytes(embedded));
  ok &= WriteSeed(root + "/project_loader", "files.apj", fixture::ProjectBytes(files));
  ok &= WriteSeed(root + "/project_loader", "quiet.apj", fixture::ProjectBytes(quiet));
  // Extreme frames with rotation on, one show type each (7: chosen at random).
  const struct {
    int32_t width, height;
  } extremes[] = {{40000, 1}, {1, 30000}, {16000, 1}, {9000, 1},
                  {2000, 2},  {120, 120}, {30000, 1}, {65535, 1}};
  for (int32_t type = 0; type <= 7; ++type) {
    // Eight sizes for types 0 to 7, so each type gets its own: type 0 takes 40000 x 1, type 5
    // takes 120 x 120. The remainder keeps the index in range if either count changes.
    const auto& e = extremes[size_t(type) % std::size(extremes)];
    ok &= WriteSeed(root + "/project_loader",
                    "extreme-" + std::to_string(e.width) + "x" + std::to_string(e.height) +
                        "-type" + std::to_string(type) + ".apj",
                    ExtremeFrameProject(e.width, e.height, type));
  }

  const std::string packages = root + "/package";
  // Packages do not go through WriteSeed, which makes the folder for the other seeds, so theirs is
  // made here.
  mkdir(packages.c_str(), 0755);
  ok &= fixture::WritePackage(
      packages + "/embedded.apj",
      {{"GBXxxx.apj", fixture::ProjectBytes(embedded)}, {"notes.txt", {'n'}}}, 4096);
  ok &= fixture::WritePackage(packages + "/files.apj",
                              {{"GBXxxx.apj", fixture::ProjectBytes(files)},
                               {"fish.act", fixture::ActorBytes(actor)},
                               {"sub/theme.mid", Bytes(16, 'm')}},
                              8192);
  ok &= WriteHostilePackages(packages, fixture::ProjectBytes(files), fixture::ActorBytes(actor));
  // Checked once at the end: after a failure the seeds that could be written remain, and exit code
  // 1 marks the corpus as incomplete.
  if (!ok) {
    std::fprintf(stderr, "fuzz_seeds: could not write the corpus under %s\n", root.c_str());
    return 1;
  }
  return 0;
}

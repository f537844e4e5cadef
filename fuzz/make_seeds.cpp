// Writes the seed corpus of the fuzz targets: small project, actor, package
// and BMP files built with the tests' fixture writer, manifests, PNG
// pictures, settings files, MIDI files and the texts of the session and
// screen settings, one folder per target (bmp, actor, project_loader,
// package, preview, manifest, png, inspect, ini_profile, midi_length,
// session_settings, animation, sheet, aseprite) under the directory given.
#include <png.h>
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
// sizes that lie, many members, a trailer that lies, deep and long names.
bool WriteHostilePackages(const std::string& folder, const Bytes& project, const Bytes& actor) {
  bool ok = true;
  const Bytes x = {'x'};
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
  ok &= fixture::ClaimMemberSize(lying, "a", 0x7FFFFFFFu);
  ok &= fixture::ClaimMemberSize(lying, "b", 0);
  std::vector<fixture::Member> many = {{"GBXxxx.apj", project}};
  for (int i = 0; i < 120; ++i)
    many.push_back({"d" + std::to_string(i % 7) + "/m" + std::to_string(i), {}});
  ok &= fixture::WritePackage(folder + "/many.apj", many, -1);
  ok &= fixture::WritePackage(folder + "/huge-trailer.apj", {{"GBXxxx.apj", project}}, 0x7FFFFFFF);
  ok &= fixture::WritePackage(folder + "/no-project.apj", {{"fish.act", actor}}, 100);
  ok &= fixture::WritePackage(folder + "/empty.apj", {}, std::nullopt);
  // Deep and long member names, at the bounds and past them: 32 and 33
  // levels, 60 levels, a name of 4096 and of 4097 bytes, and one component
  // longer than a file name may be.
  const auto deep = [](int levels) {
    std::string name;
    for (int i = 1; i < levels; ++i) name += "d/";
    return name + "f";
  };
  const auto longName = [](size_t bytes) {
    std::string name;
    while (name.size() + 201 < bytes) name += std::string(200, 'n') + "/";
    return name + std::string(bytes - name.size(), 'f');
  };
  for (int levels : {32, 33, 60})
    ok &= fixture::WritePackage(folder + "/deep-" + std::to_string(levels) + ".apj",
                                {{"GBXxxx.apj", project}, {deep(levels), x}}, 1000);
  for (size_t bytes : {size_t(4096), size_t(4097)})
    ok &= fixture::WritePackage(folder + "/long-" + std::to_string(bytes) + ".apj",
                                {{"GBXxxx.apj", project}, {longName(bytes), x}}, 1000);
  ok &= fixture::WritePackage(folder + "/long-component.apj",
                              {{"GBXxxx.apj", project}, {"a/" + std::string(300, 'c'), x}}, 1000);
  return ok;
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A manifest of every kind of value, one of the tutorial's shape, one of the
// imported kinds of frames and an actor file's.
bool WriteManifests(const std::string& folder) {
  bool ok = WriteSeed(folder, "full.json", Text(R"({
  "version": 1, "embedded": true, "xorMode": false, "loopBackgroundTrack": 1,
  "sounds": { "backgroundTrack": "tune.mid", "effect1": "boing.wav", "effect2": null,
              "effect3": { "name": "pop.wav", "file": "sfx/pop.wav", "emptyWord": 0 } },
  "backdrop": { "name": "b.bmp", "file": "b.bmp", "word1": 0, "word2": 0, "present": true },
  "preview": "preview.png",
  "show": { "showType": 4, "actorCount": 12, "sizePercent": 100, "speed": 4,
            "backdropMode": 3, "backdropColour": "#1E3C78", "faceTravel": true,
            "turnRate": -3, "speedVariation": -20, "actorBias": 7 },
  "actors": [
    { "name": "fish", "keyColour": "#FF00FF", "tolerance": 40, "comment": "x",
      "frames": ["fish1.bmp", "fish2.png", { "name": "tail", "file": "fish3.bmp" }] },
    { "name": { "hex": "c3e9" }, "keyColour": { "red": 1, "green": 2, "blue": 3 },
      "fileName": "crab.act", "rotateInWidth": 1, "frameExtra": 2, "version": 1,
      "frames": ["crab.bmp"] }
  ]
})"));
  ok &= WriteSeed(folder, "files.json", Text(R"({
  "embedded": false, "sounds": { "present": false },
  "show": { "showType": 7, "actorCount": 2, "backdropColour": 1193046 },
  "actors": [ { "name": "eel" }, { "name": "ray", "fileName": "RAY.ACT" } ]
})"));
  ok &= WriteSeed(folder, "imports.json", Text(R"({
  "backdrop": { "sheet": "sky.png", "frame": [64, 48], "count": 2 },
  "actors": [
    { "name": "cat", "frames": ["cat.gif", { "sheet": "s.png", "frame": [8, 8], "margin": 1,
                                             "spacing": 2 }] },
    { "name": "hero", "frames": [{ "aseprite": "hero.json", "tag": "run" }] }
  ]
})"));
  ok &= WriteSeed(folder, "actor.json", Text(R"({
  "actor": { "name": "kite", "keyColour": "#00FF00", "frames": ["kite.png"] }
})"));
  return ok;
}

// An RGBA PNG of `width` x `height` whose left half is transparent.
Bytes Png(png_uint_32 width, png_uint_32 height, png_uint_32 format) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = format;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  const size_t channels = PNG_IMAGE_PIXEL_CHANNELS(format);
  for (size_t i = 0; i < pixels.size(); ++i) {
    const size_t x = i / channels % width;
    pixels[i] = (format & PNG_FORMAT_FLAG_ALPHA) && i % channels == channels - 1
                    ? uint8_t(x < width / 2 ? 0 : 255)
                    : uint8_t(i * 37);
  }
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr)) return {};
  Bytes png(size);
  if (!png_image_write_to_memory(&image, png.data(), &size, 0, pixels.data(), 0, nullptr))
    return {};
  png.resize(size);
  return png;
}

// The first byte picks the frame form (odd: transparency takes a key colour).
bool WritePngs(const std::string& folder) {
  bool ok = true;
  int n = 0;
  for (const png_uint_32 format :
       {png_uint_32(PNG_FORMAT_RGBA), png_uint_32(PNG_FORMAT_RGB), png_uint_32(PNG_FORMAT_GRAY)}) {
    for (const uint8_t form : {uint8_t(0), uint8_t(1)}) {
      Bytes seed = {form};
      const Bytes png = Png(6, 4, format);
      ok &= !png.empty();
      seed.insert(seed.end(), png.begin(), png.end());
      ok &= WriteSeed(folder, "picture" + std::to_string(n++) + ".bin", seed);
    }
  }
  return ok;
}

// Two-frame animations of 4 x 3, the second frame a changed box over the
// first: a GIF with a transparent index and an APNG with alpha (made by
// ImageMagick and FFmpeg; the GIF without ImageMagick's comment blocks).
const uint8_t kSeedGif[] = {
    0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x04, 0x00, 0x03, 0x00, 0xF0, 0x00, 0x00, 0xFF, 0x00,
    0x00, 0x00, 0x00, 0xFF, 0x21, 0xF9, 0x04, 0x04, 0x0A, 0x00, 0x00, 0x00, 0x21, 0xFF, 0x0B,
    0x4E, 0x45, 0x54, 0x53, 0x43, 0x41, 0x50, 0x45, 0x32, 0x2E, 0x30, 0x03, 0x01, 0x00, 0x00,
    0x00, 0x2C, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01,
    0x00, 0x21, 0xF9, 0x04, 0x04, 0x0A, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x03,
    0x00, 0x02, 0x00, 0x00, 0x02, 0x02, 0x8C, 0x5F, 0x00, 0x3B,
};
const uint8_t kSeedApng[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52,
    0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x03, 0x08, 0x06, 0x00, 0x00, 0x00, 0xB4, 0xF4, 0xAE,
    0xC6, 0x00, 0x00, 0x00, 0x08, 0x61, 0x63, 0x54, 0x4C, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,
    0x00, 0xF3, 0x8D, 0x93, 0x70, 0x00, 0x00, 0x00, 0x1A, 0x66, 0x63, 0x54, 0x4C, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x01, 0x00, 0x0A, 0x00, 0x00, 0xCC, 0x73, 0x0C, 0xFB, 0x00, 0x00, 0x00, 0x10, 0x49,
    0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0x60, 0xC0, 0x06, 0xFE, 0x83, 0x11, 0x0E, 0x00, 0x00, 0x36,
    0xFC, 0x01, 0xFF, 0x43, 0xFE, 0x9B, 0x96, 0x00, 0x00, 0x00, 0x1A, 0x66, 0x63, 0x54, 0x4C, 0x00,
    0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x0A, 0x00, 0x00, 0xA4, 0xC5, 0xB6, 0x8C, 0x00, 0x00, 0x00,
    0x14, 0x66, 0x64, 0x41, 0x54, 0x00, 0x00, 0x00, 0x02, 0x78, 0x9C, 0x63, 0x60, 0x60, 0xF8, 0xFF,
    0x1F, 0x81, 0x91, 0x38, 0x00, 0x8F, 0x8A, 0x0B, 0xF5, 0xB5, 0xD9, 0x14, 0xF2, 0x00, 0x00, 0x00,
    0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82,
};

bool WriteAnimations(const std::string& folder) {
  return WriteSeed(folder, "two.gif", Bytes(std::begin(kSeedGif), std::end(kSeedGif))) &&
         WriteSeed(folder, "two.apng", Bytes(std::begin(kSeedApng), std::end(kSeedApng)));
}

// A sheet of 6 x 4 cut as frames of 2 x 2 and of 3 x 1 with a margin and
// spacing of 1, and two frames only.
bool WriteSheets(const std::string& folder) {
  const Bytes png = Png(6, 4, PNG_FORMAT_RGBA);
  bool ok = !png.empty();
  int n = 0;
  for (const Bytes& cut : {Bytes{1, 1, 0, 0, 0}, Bytes{2, 0, 1, 1, 0}, Bytes{1, 1, 0, 0, 2}}) {
    Bytes seed = cut;
    seed.insert(seed.end(), png.begin(), png.end());
    ok &= WriteSeed(folder, "cut" + std::to_string(n++) + ".bin", seed);
  }
  return ok;
}

// Aseprite's two layouts, with trimmed frames and tags of each direction.
bool WriteAsepriteExports(const std::string& folder) {
  const std::string frame0 =
      R"({"frame": {"x": 0, "y": 0, "w": 8, "h": 6}, "rotated": false, "trimmed": true,
          "spriteSourceSize": {"x": 2, "y": 1, "w": 8, "h": 6}, "sourceSize": {"w": 12, "h": 9},
          "duration": 100})";
  const std::string frame1 =
      R"({"frame": {"x": 9, "y": 0, "w": 12, "h": 9}, "rotated": false, "trimmed": false,
          "spriteSourceSize": {"x": 0, "y": 0, "w": 12, "h": 9}, "sourceSize": {"w": 12, "h": 9},
          "duration": 200})";
  const std::string meta =
      R"("meta": {"app": "https://www.aseprite.org/", "image": "hero.png", "format": "RGBA8888",
          "size": {"w": 64, "h": 48}, "frameTags": [
          {"name": "a", "from": 0, "to": 1, "direction": "forward"},
          {"name": "b", "from": 0, "to": 1, "direction": "pingpong"},
          {"name": "c", "from": 1, "to": 1, "direction": "reverse"}]})";
  return WriteSeed(folder, "array.json",
                   Text("{\"frames\": [" + frame0 + ", " + frame1 + "], " + meta + "}")) &&
         WriteSeed(folder, "hash.json",
                   Text("{\"frames\": {\"hero 0.aseprite\": " + frame0 +
                        ", \"hero 1.aseprite\": " + frame1 + "}, " + meta + "}"));
}

// Settings files as the dialog writes them and as people edit them.
bool WriteProfiles(const std::string& folder) {
  bool ok = WriteSeed(folder, "dialog.ini", Text("[EnableSound]\nSoundsOn=1\n\n[Movie]\nPath=\n"));
  ok &= WriteSeed(folder, "edited.ini",
                  Text("; mine\r\n[movie]\r\n  path = /old/sea.apj \r\n# x\r\n\r\n"
                       "[EnableSound]\r\nSoundsOn=0"));
  ok &= WriteSeed(folder, "other.ini", Text("[Other]\nPath=x\n[Movie\nPath=y\n"));
  return ok;
}

// What a user types or a settings file holds for the session and the screens.
bool WriteSessionSettings(const std::string& folder) {
  bool ok = WriteSeed(folder, "schedule.txt",
                      Text("22:00-07:00 = /movies/night, quiet\r\n09:00-17:00 = /m/a.apj\n"
                           "7:00-7:00 = x\n25:00-01:00 = bad\n"));
  ok &= WriteSeed(folder, "round.txt", Text("0a1b2c3d,ffffffff,00000000,12345678"));
  ok &= WriteSeed(folder, "layout.txt", Text("1920x1080+0+0,2560x1440+1920+0,800x600+-800+-600"));
  ok &= WriteSeed(folder, "choice.txt", Text("3,1"));
  ok &= WriteSeed(folder, "values.txt", Text("auto"));
  ok &= WriteSeed(folder, "minutes.txt", Text("1440"));
  return ok;
}

// A MIDI file of `format` holding the tracks given, each a list of events.
Bytes Midi(uint16_t format, uint16_t division, const std::vector<Bytes>& tracks) {
  Bytes file = {'M',
                'T',
                'h',
                'd',
                0,
                0,
                0,
                6,
                0,
                uint8_t(format),
                0,
                uint8_t(tracks.size()),
                uint8_t(division >> 8),
                uint8_t(division)};
  for (const Bytes& events : tracks) {
    const uint32_t n = uint32_t(events.size());
    for (const uint8_t b : {uint8_t('M'), uint8_t('T'), uint8_t('r'), uint8_t('k'),
                            uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)})
      file.push_back(b);
    file.insert(file.end(), events.begin(), events.end());
  }
  return file;
}

bool WriteMidis(const std::string& folder) {
  const Bytes notes = {0x00, 0x90, 60, 100,  0x83, 0x60, 0x80, 60,   0,    0x00, 64,  0,
                       0x00, 0xC0, 5,  0x00, 0xF0, 0x01, 0xF7, 0x00, 0xFF, 0x2F, 0x00};
  const Bytes tempo = {0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40, 0x83, 0x60, 0xFF,
                       0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x2F, 0x00};
  bool ok = WriteSeed(folder, "format0.mid", Midi(0, 480, {notes}));
  ok &= WriteSeed(folder, "format1.mid", Midi(1, 96, {tempo, notes, notes}));
  ok &= WriteSeed(folder, "smpte.mid", Midi(0, 0xE728, {notes}));
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds DIRECTORY\n");
    return 2;
  }
  const std::string root = argv[1];
  mkdir(root.c_str(), 0755);
  bool ok = true;

  const Bytes bmp24 = fixture::SolidBmp24(3, 2, 0x123456);
  const Bytes bmp8 = Bmp8(5, 3);
  Bytes named = fixture::ByteWriter().Str("frame").Raw(bmp24).bytes;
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
    const auto& e = extremes[size_t(type) % std::size(extremes)];
    ok &= WriteSeed(root + "/project_loader",
                    "extreme-" + std::to_string(e.width) + "x" + std::to_string(e.height) +
                        "-type" + std::to_string(type) + ".apj",
                    ExtremeFrameProject(e.width, e.height, type));
  }

  const std::string packages = root + "/package";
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
  // gbx inspect reads all three kinds of file.
  const std::string inspect = root + "/inspect";
  ok &= WriteSeed(inspect, "embedded.apj", fixture::ProjectBytes(embedded));
  ok &= WriteSeed(inspect, "files.apj", fixture::ProjectBytes(files));
  ok &= WriteSeed(inspect, "fish.act", fixture::ActorBytes(actor));
  ok &= fixture::WritePackage(
      inspect + "/package.apj",
      {{"GBXxxx.apj", fixture::ProjectBytes(files)}, {"fish.act", fixture::ActorBytes(actor)}},
      8192);
  // The dialog's preview reader takes projects and packages.
  const std::string preview = root + "/preview";
  ok &= WriteSeed(preview, "embedded.apj", fixture::ProjectBytes(embedded));
  ok &= fixture::WritePackage(preview + "/package.apj",
                              {{"GBXxxx.apj", fixture::ProjectBytes(embedded)}}, 4096);
  ok &= WriteManifests(root + "/manifest");
  ok &= WritePngs(root + "/png");
  ok &= WriteAnimations(root + "/animation");
  ok &= WriteSheets(root + "/sheet");
  ok &= WriteAsepriteExports(root + "/aseprite");
  ok &= WriteProfiles(root + "/ini_profile");
  ok &= WriteMidis(root + "/midi_length");
  ok &= WriteSessionSettings(root + "/session_settings");
  if (!ok) {
    std::fprintf(stderr, "fuzz_seeds: could not write the corpus under %s\n", root.c_str());
    return 1;
  }
  return 0;
}

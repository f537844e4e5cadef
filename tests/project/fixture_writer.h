#pragma once
// Small project, actor and package files built byte by byte inside the tests,
// so that each test shows exactly the bytes it is about.
#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace fixture {

using Bytes = std::vector<uint8_t>;

// Appends little-endian integers, length-prefixed strings and raw bytes.
struct ByteWriter {
  Bytes bytes;
  ByteWriter& U16(uint16_t v) {
    bytes.push_back(uint8_t(v));
    bytes.push_back(uint8_t(v >> 8));
    return *this;
  }
  ByteWriter& I32(int32_t v) {
    const uint32_t u = uint32_t(v);
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(u >> (8 * i)));
    return *this;
  }
  ByteWriter& Str(const std::string& s) {
    I32(int32_t(s.size()));
    bytes.insert(bytes.end(), s.begin(), s.end());
    return *this;
  }
  ByteWriter& Raw(const Bytes& b) {
    bytes.insert(bytes.end(), b.begin(), b.end());
    return *this;
  }
};

// A 24-bit BMP image; pixel (x, y) top-down gets colour(x, y) = 0xRRGGBB.
template <typename Colour>
Bytes Bmp24(int32_t width, int32_t height, Colour colour) {
  const int32_t rowBytes = ((width + 1) * 3 / 4) * 4;
  const int32_t imageBytes = rowBytes * height;
  ByteWriter w;
  w.U16(0x4D42).I32(54 + imageBytes).U16(0).U16(0).I32(54);
  w.I32(40).I32(width).I32(height).U16(1).U16(24).I32(0).I32(imageBytes);
  w.I32(0).I32(0).I32(0).I32(0);
  for (int32_t row = 0; row < height; ++row) {
    const int32_t y = height - 1 - row;  // stored bottom row first
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t c = colour(x, y);
      w.bytes.push_back(uint8_t(c));        // blue
      w.bytes.push_back(uint8_t(c >> 8));   // green
      w.bytes.push_back(uint8_t(c >> 16));  // red
    }
    for (int32_t pad = width * 3; pad < rowBytes; ++pad) w.bytes.push_back(0);
  }
  return w.bytes;
}

inline Bytes SolidBmp24(int32_t width, int32_t height, uint32_t colour) {
  return Bmp24(width, height, [colour](int32_t, int32_t) { return colour; });
}

// A 1-bit BMP of width x height in black and white, alternate pixels set:
// a few bytes on disk for a very wide picture.
inline Bytes Bmp1(int32_t width, int32_t height) {
  const int64_t rowBytes = (int64_t(width) + 31) / 32 * 4;
  const int64_t imageBytes = rowBytes * height;
  ByteWriter w;
  w.U16(0x4D42).I32(int32_t(54 + 8 + imageBytes)).U16(0).U16(0).I32(54 + 8);
  w.I32(40).I32(width).I32(height).U16(1).U16(1).I32(0).I32(int32_t(imageBytes));
  w.I32(0).I32(0).I32(2).I32(0);
  w.I32(0x000000).I32(0xFFFFFF);
  for (int64_t i = 0; i < imageBytes; ++i) w.bytes.push_back(0xAA);
  return w.bytes;
}

struct Frame {
  std::string name;
  Bytes bmp;
};

struct Actor {
  uint16_t magic = 0x1234;
  int16_t version = 1;
  uint16_t fileType = 2;
  int32_t rotateInWidth = 0;
  int32_t frameExtra = 0;
  int32_t keyBlue = 0, keyGreen = 0, keyRed = 0, keyTolerance = 0;
  std::string name = "actor";
  std::vector<Frame> frames;
  std::optional<int32_t> frameCountOverride;  // a count that disagrees with `frames`
};

inline Bytes ActorBytes(const Actor& a) {
  ByteWriter w;
  w.U16(a.magic).U16(uint16_t(a.version)).U16(a.fileType);
  w.I32(a.frameCountOverride ? *a.frameCountOverride : int32_t(a.frames.size()));
  w.I32(a.rotateInWidth).I32(a.frameExtra);
  w.I32(a.keyBlue).I32(a.keyGreen).I32(a.keyRed).I32(a.keyTolerance);
  w.Str(a.name);
  for (const Frame& f : a.frames) w.Str(f.name).Raw(f.bmp);
  return w.bytes;
}

// An actor of `count` solid frames of 4 x 3 pixels named "<name>0", ...
inline Actor SimpleActor(const std::string& name, int count, uint32_t colour) {
  Actor a;
  a.name = name;
  for (int i = 0; i < count; ++i) {
    a.frames.push_back({name + std::to_string(i), SolidBmp24(4, 3, colour + uint32_t(i))});
  }
  return a;
}

// A sound slot: nullopt writes a non-zero empty word.
using Slot = std::optional<Bytes>;

struct Project {
  uint16_t magic = 0x1234;
  int16_t version = 1;
  uint16_t fileType = 1;
  int32_t filesEmbedded = 1;
  int32_t xorMode = 0;
  std::string names[4] = {"theme.mid", "boing.wav", "splash.wav", "pop.wav"};
  int32_t loop = 0;
  int32_t soundsPresent = 1;
  Slot slots[4];
  std::string backdropName = "sea.bmp";
  int32_t backdropPresent = 0;
  int32_t backdropWord1 = 0, backdropWord2 = 0;
  Bytes backdrop;
  std::string previewName = "preview.bmp";
  int32_t previewWord1 = 1, previewWord2 = 0;
  Bytes preview;
  int32_t params[22] = {};
  std::vector<Actor> actors;            // embedded projects
  std::vector<std::string> actorFiles;  // projects that name actor files
};

// The file as the loader expects it; fields absent by the format's rules are
// left out.
inline Bytes ProjectBytes(const Project& p) {
  ByteWriter w;
  w.U16(p.magic).U16(uint16_t(p.version)).U16(p.fileType);
  w.I32(p.filesEmbedded).I32(p.xorMode);
  for (const std::string& n : p.names) w.Str(n);
  w.I32(p.loop).I32(p.soundsPresent);
  if (p.soundsPresent) {
    for (const Slot& s : p.slots) {
      w.I32(s ? 0 : 1);
      if (s && p.filesEmbedded) w.I32(int32_t(s->size())).Raw(*s);
    }
  }
  w.Str(p.backdropName).I32(p.backdropPresent);
  if (p.backdropPresent) {
    w.I32(p.backdropWord1);
    if (p.backdropWord1 == 0 && p.filesEmbedded) {
      w.I32(p.backdropWord2);
      if (p.backdropWord2 == 0) w.Raw(p.backdrop);
    }
  }
  w.Str(p.previewName).I32(p.previewWord1);
  if (p.previewWord1 == 0 && p.filesEmbedded) {
    w.I32(p.previewWord2);
    if (p.previewWord2 == 0) w.Raw(p.preview);
  }
  for (int32_t v : p.params) w.I32(v);
  if (p.filesEmbedded) {
    w.I32(int32_t(p.actors.size()));
    for (const Actor& a : p.actors) w.Raw(ActorBytes(a));
  } else {
    w.I32(int32_t(p.actorFiles.size()));
    for (const std::string& f : p.actorFiles) w.Str(f);
  }
  return w.bytes;
}

// Index of each show parameter in Project::params.
enum Param {
  kActorCount,
  kSizePercent,
  kDirection,
  kActorBias,
  kLifetime,
  kResetInterval,
  kStartDelay,
  kSizeVariation,
  kDirectionVariation,
  kSpeed,
  kSpeedVariation,
  kTurnRate,
  kSpinRate,
  kPauseChance,
  kReverseChance,
  kShowType,
  kBackdropMode,
  kRandomActorChoice,
  kBackdropColour,
  kDoubleSpeed,
  kRotateActors,
  kFaceTravel
};

// A ZIP archive member: name, content, and whether it is a symbolic link
// (whose content is then the link's target).
struct Member {
  std::string name;
  Bytes content;
  bool symbolicLink = false;
};

// Writes a ZIP archive of `members` at `path` and, when given, the trailing
// 32-bit unpacked size. False when libzip refuses.
inline bool WritePackage(const std::string& path, const std::vector<Member>& members,
                         std::optional<int32_t> unpackedSize) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) return false;
  for (const Member& m : members) {
    zip_source_t* source = zip_source_buffer(archive, m.content.data(), m.content.size(), 0);
    const zip_int64_t index = zip_file_add(archive, m.name.c_str(), source, ZIP_FL_ENC_RAW);
    if (index < 0) {
      zip_source_free(source);
      zip_discard(archive);
      return false;
    }
    if (m.symbolicLink) {
      zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                       (S_IFLNK | 0777) << 16);
    }
  }
  if (zip_close(archive) != 0) {
    zip_discard(archive);
    return false;
  }
  if (unpackedSize) {
    std::FILE* f = std::fopen(path.c_str(), "ab");
    if (!f) return false;
    const ByteWriter size = ByteWriter().I32(*unpackedSize);
    std::fwrite(size.bytes.data(), 1, size.bytes.size(), f);
    std::fclose(f);
  }
  return true;
}

// Sets the uncompressed size that the central directory of the archive at
// `path` records for member `name`, as a hostile package would. False when
// the file cannot be rewritten.
inline bool ClaimMemberSize(const std::string& path, const std::string& name, uint32_t size) {
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) return false;
  Bytes bytes;
  for (int c; (c = std::fgetc(in)) != EOF;) bytes.push_back(uint8_t(c));
  std::fclose(in);
  const uint8_t signature[] = {'P', 'K', 1, 2};
  for (size_t at = 0; at + 46 + name.size() <= bytes.size(); ++at) {
    if (!std::equal(signature, signature + 4, bytes.begin() + ptrdiff_t(at))) continue;
    if (!std::equal(name.begin(), name.end(), bytes.begin() + ptrdiff_t(at + 46))) continue;
    for (int i = 0; i < 4; ++i) bytes[at + 24 + size_t(i)] = uint8_t(size >> (8 * i));
  }
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  return std::fclose(out) == 0 && written;
}

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/gbx-project-XXXXXX";
    const char* made = mkdtemp(pattern);
    path_ = made ? made : "";
  }
  ~TempDir() {
    if (!path_.empty()) {
      nftw(
          path_.c_str(),
          [](const char* p, const struct stat*, int, struct FTW*) { return remove(p); }, 16,
          FTW_DEPTH | FTW_PHYS);
    }
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  std::string Write(const std::string& name, const Bytes& bytes) const {
    const std::string p = File(name);
    std::FILE* f = std::fopen(p.c_str(), "wb");
    if (f) {
      if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
    return p;
  }

 private:
  std::string path_;
};

inline bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

}  // namespace fixture

/*
 * Compares what the loader produced with values worked out again from the manifest and its source
 * files. LoadAndCompare loads a project and hands the result to ExpectShowHolds, which reads
 * sounds through ReadBytes and pictures through DecodeSource, then applies the colour key itself
 * before comparing pixels. The source files are therefore read at check time: they must still be
 * there, unchanged, and relative paths resolve against the directory current at that moment. A
 * failed ASSERT leaves just the helper it stands in, so the caller runs on unless it tests for a
 * fatal failure.
 */
#pragma once
// Shared pieces of the gbx tool tests: a scratch directory, small pictures
// written in the test, and the check that a loaded Viewer holds exactly what a
// manifest describes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "apps/gbx/bmp_file.h"
#include "apps/gbx/manifest.h"
#include "apps/gbx/png_writer.h"
#include "engine/core/services.h"
#include "gbx/loaded_show.h"
#include "platform/headless/headless_host.h"

namespace gbxtest {

namespace fs = std::filesystem;

// A file that cannot be opened yields an empty vector, the same as an empty file; no error is
// reported.
inline std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Restores the current directory when it goes (files that a project names
// are opened relative to it).
class CurrentDirectory {
 public:
  // The old directory is saved before the change. The current directory belongs to the whole
  // process, so nested objects must go in reverse order, as scopes do by themselves.
  explicit CurrentDirectory(const fs::path& to) : saved_(fs::current_path()) {
    fs::current_path(to);
  }
  ~CurrentDirectory() { fs::current_path(saved_); }

 private:
  fs::path saved_;
};

// An 8-bit BMP file: a 256-entry grey-blue palette, pixel (x, y) = index.
inline std::vector<uint8_t> Make8BitBmp(int32_t width, int32_t height,
                                        uint8_t (*index)(int32_t, int32_t)) {
  // BMP rows are padded to a multiple of four bytes: a width of 5 gives (5 + 3) / 4 * 4 = 8.
  const uint32_t row = uint32_t((width + 3) / 4 * 4);
  // 54 bytes of headers (14 + 40), 256 palette entries of 4 bytes, then the rows. The zero fill
  // supplies the row padding and the header fields not set below, among them the compression
  // field, where 0 means uncompressed.
  std::vector<uint8_t> out(54 + 1024 + size_t(row) * size_t(height), 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(v >> (8 * i));
  };
  out[0] = 'B';
  out[1] = 'M';
  put32(2, uint32_t(out.size()));
  put32(10, 54 + 1024);
  put32(14, 40);
  put32(18, uint32_t(width));
  put32(22, uint32_t(height));
  out[26] = 1;
  out[28] = 8;
  put32(34, row * uint32_t(height));
  // Palette entries are stored blue, green, red, unused. The three ramps differ, so swapped
  // channels show up: index 200 is blue 55, green 100, red 200.
  for (int i = 0; i < 256; ++i) {
    out[54 + 4 * i] = uint8_t(255 - i);
    out[54 + 4 * i + 1] = uint8_t(i / 2);
    out[54 + 4 * i + 2] = uint8_t(i);
  }
  // A positive height means the bottom row comes first in the file, so y = 0 is written to the
  // last row.
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      out[54 + 1024 + size_t(height - 1 - y) * row + size_t(x)] = index(x, y);
  return out;
}

// The top-down blue-green-red pixels of a source picture: a PNG, or a BMP of
// 8 or 24 bits.
inline bool DecodeSource(const std::string& path, int32_t& width, int32_t& height,
                         std::vector<uint8_t>& bgr) {
  const std::vector<uint8_t> bytes = ReadBytes(path);
  if (bytes.size() > 8 && bytes[0] == 0x89 && bytes[1] == 'P') {
    RgbPicture picture;
    if (!ReadPng(path, picture).Ok()) return false;
    width = picture.width;
    height = picture.height;
    bgr.resize(picture.rgb.size());
    // ReadPng gives red first; the loaded frames are compared blue first. Opacity is not looked at
    // here.
    for (size_t i = 0; i < bgr.size(); i += 3) {
      bgr[i] = picture.rgb[i + 2];
      bgr[i + 1] = picture.rgb[i + 1];
      bgr[i + 2] = picture.rgb[i];
    }
    return true;
  }
  if (bytes.size() < 54) return false;
  auto u32 = [&](size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
  };
  width = int32_t(u32(18));
  height = int32_t(u32(22));
  const int bits = bytes[28];
  const size_t off = u32(10);
  // Rows round up to 32 bits: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 * 4 = 16 bytes.
  const size_t row = size_t((width * bits + 31) / 32 * 4);
  if (off + row * size_t(height) > bytes.size() || (bits != 8 && bits != 24)) return false;
  bgr.resize(size_t(width) * size_t(height) * 3);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t* p = bytes.data() + off + size_t(height - 1 - y) * row;
      // A 24-bit pixel is copied as it stands; an 8-bit one is looked up in the palette, taken to
      // start right after a 40-byte info header at offset 54.
      const uint8_t* c = bits == 24 ? p + size_t(x) * 3 : bytes.data() + 54 + size_t(p[x]) * 4;
      std::memcpy(&bgr[(size_t(y) * size_t(width) + size_t(x)) * 3], c, 3);
    }
  return true;
}

// Compares what LoadProject put into the Viewer with the manifest it was
// packed from. `embedded` is the mode the project was written in;
// `previewMode` tells which load it was.
inline void ExpectShowHolds(const LoadedShow& loaded, const Manifest& m, bool embedded,
                            bool previewMode) {
  static_assert(kLoadedShowParameters == kShowParameterCount);
  EXPECT_EQ(loaded.bFilesEmbedded, embedded ? m.embedded : 0);
  EXPECT_EQ(loaded.bXorMode, m.xorMode);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(loaded.soundNames[i], m.sounds[i].name) << kSlotNames[i];
  EXPECT_EQ(loaded.bLoopBackgroundTrack, m.loopBackgroundTrack);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(kSlotNames[i]);
    const SoundSlot& slot = m.sounds[i];
    // The loader must hold a sound just when all three conditions are met; otherwise size 0 and no
    // data are expected, even if the slot has a name.
    const bool held = m.soundsPresent != 0 && slot.emptyWord == 0 && !slot.file.empty();
    if (!held) {
      EXPECT_EQ(loaded.soundSize[i], 0);
      EXPECT_FALSE(loaded.soundData[i].has_value());
      continue;
    }
    const std::vector<uint8_t> want = ReadBytes(slot.file);
    ASSERT_EQ(loaded.soundSize[i], int32_t(want.size()));
    ASSERT_TRUE(loaded.soundData[i].has_value());
    EXPECT_TRUE(*loaded.soundData[i] == want);
  }
  EXPECT_EQ(loaded.backdropName, m.backdrop.name);
  // Only presence, size and depth of the backdrop are checked: 1024 x 768 at 24 bits whatever the
  // source's size, and not its pixels.
  const bool backdropStored =
      embedded && m.backdrop.present != 0 && m.backdrop.word1 == 0 && m.backdrop.word2 == 0;
  ASSERT_EQ(loaded.backdrop.has_value(), backdropStored);
  if (backdropStored) {
    EXPECT_EQ(loaded.backdrop->width, 1024);
    EXPECT_EQ(loaded.backdrop->height, 768);
    EXPECT_EQ(loaded.backdrop->bitCount, 24);
  }
  // Even a stored preview must be absent after a full-screen load, which the check past the
  // preview branch relies on.
  const bool previewStored = embedded && m.preview.word1 == 0 && m.preview.word2 == 0;
  if (previewMode) {
    ASSERT_EQ(loaded.preview.has_value(), previewStored);
    if (previewStored) {
      int32_t w = 0, h = 0;
      std::vector<uint8_t> bgr;
      ASSERT_TRUE(DecodeSource(m.preview.file, w, h, bgr));
      EXPECT_EQ(loaded.preview->width, w);
      EXPECT_EQ(loaded.preview->height, h);
    }
    // Nothing after the pictures is read for the preview.
    EXPECT_TRUE(loaded.catalogue.empty());
    return;
  }
  EXPECT_FALSE(loaded.preview.has_value());

  for (int i = 0; i < kShowParameterCount; ++i)
    EXPECT_EQ(loaded.show[i], m.show[i]) << kShowParameterNames[i];

  // The catalogue: every actor with frames, once per catalogue name, in order.
  std::set<std::string> seen;
  // Position in the loaded catalogue, carried across actors; it moves on only for frames that are
  // expected there.
  size_t at = 0;
  for (const ActorSpec& actor : m.actors) {
    const std::string catalogueName = embedded ? actor.name : actor.fileName;
    SCOPED_TRACE("actor " + catalogueName);
    // The order of the two tests matters: an actor without frames does not claim its name, so a
    // later one of that name with frames is still expected. Of two actors "a" with 2 and 3 frames,
    // only the first 2 frames count.
    if (actor.frames.empty() || !seen.insert(catalogueName).second) continue;
    const int first = int(at);
    for (size_t i = 0; i < actor.frames.size(); ++i, ++at) {
      SCOPED_TRACE("frame " + std::to_string(i));
      ASSERT_LT(at, loaded.catalogue.size());
      const LoadedFrame& frame = loaded.catalogue[at];
      EXPECT_EQ(frame.first, first);
      EXPECT_EQ(frame.frameIndex, int32_t(i));
      EXPECT_EQ(frame.frameCount, int32_t(actor.frames.size()));
      ASSERT_TRUE(frame.name.has_value());
      // The actor's first frame carries the catalogue name in place of its own.
      EXPECT_EQ(*frame.name, i == 0 ? catalogueName : actor.frames[i].name);
      EXPECT_EQ(frame.keyRed, actor.keyRed);
      EXPECT_EQ(frame.keyGreen, actor.keyGreen);
      EXPECT_EQ(frame.keyBlue, actor.keyBlue);
      EXPECT_EQ(frame.keyTolerance, actor.tolerance);
      EXPECT_EQ(frame.frameExtra, actor.frameExtra);
      EXPECT_EQ(frame.rotateInWidth, 1);  // set by the loader on every frame
      EXPECT_EQ(frame.rotated, m.show[20] != 0);
      int32_t w = 0, h = 0;
      std::vector<uint8_t> bgr;
      ASSERT_TRUE(DecodeSource(actor.frames[i].file, w, h, bgr));
      // These sizes must be settled before the pixel loop, which indexes both buffers with the
      // same offset.
      ASSERT_EQ(frame.width, w);
      ASSERT_EQ(frame.height, h);
      ASSERT_EQ(frame.bitCount, 24);
      ASSERT_EQ(frame.bgr.size(), bgr.size());
      int wrong = 0;
      for (size_t p = 0; p < bgr.size(); p += 3) {
        uint8_t want[3];
        std::memcpy(want, &bgr[p], 3);
        // The key is put in the pixels' blue, green, red order. A channel matches within the
        // tolerance, both ends included, and all three must match; a negative tolerance turns
        // keying off. The sums are in int and do not wrap: key 250 with tolerance 10 accepts 240
        // to 255.
        const int32_t key[3] = {actor.keyBlue, actor.keyGreen, actor.keyRed};
        bool keyed = actor.tolerance >= 0;
        for (int c = 0; c < 3; ++c)
          keyed =
              keyed && want[c] >= key[c] - actor.tolerance && want[c] <= key[c] + actor.tolerance;
        // Keyed pixels are expected as white in the loaded frame.
        if (keyed) std::memset(want, 255, 3);
        if (std::memcmp(&frame.bgr[p], want, 3) != 0) ++wrong;
      }
      EXPECT_EQ(wrong, 0) << "pixels that differ from the source (keyed)";
    }
  }
  // Catches surplus frames; missing ones already stopped the loop above.
  EXPECT_EQ(at, loaded.catalogue.size()) << "the catalogue holds more frames than the manifest";
}

// Loads `path` into a fresh Viewer the way the saver does before its show
// (full screen, or the preview window) and checks it against the manifest.
inline void LoadAndCompare(Host& host, Services& services, const std::string& path,
                           const Manifest& m, bool embedded, bool package, bool previewMode) {
  const LoadedShow loaded = LoadShow(host, services, path, previewMode);
  ASSERT_TRUE(loaded.loaded) << path;
  EXPECT_EQ(loaded.bFromPackage, package ? 1 : 0);
  // A fatal failure inside this call does not return from here, so the play area is still checked.
  ExpectShowHolds(loaded, m, embedded, previewMode);
  if (!previewMode) {
    EXPECT_EQ(loaded.playAreaRight, 640);
    EXPECT_EQ(loaded.playAreaBottom, 480);
  }
}

}  // namespace gbxtest

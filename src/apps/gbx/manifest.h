#pragma once
// The manifest: a JSON description of a project (or of one actor file) that
// sets every field of the file format. `gbx pack` reads it; `gbx inspect`
// writes it. See docs/making-movies.md, "The manifest in full".
#include <array>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/status.h"
#include "engine/project/project_format.h"  // kShowParameterCount

using Json = nlohmann::ordered_json;

// What a picture or sound file holds, reported by inspect; pack ignores it.
struct PictureSummary {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitCount = 0;
};

// One of the four sound slots (background track, effects 1 to 3).
struct SoundSlot {
  std::string name;              // the file name stored in the project
  std::string file;              // where pack takes the sound data from ("" none)
  int32_t emptyWord = 1;         // 0: the slot holds (or names) data
  std::optional<int64_t> bytes;  // size, reported by inspect
};

struct BgraPicture;

// How a sprite sheet is cut: frames of one size, row by row, each row left to
// right, from `margin` pixels in from the top left corner, `spacing` pixels
// apart; `count` of them (every whole frame the sheet holds when absent).
struct SheetCut {
  int32_t frameWidth = 0;
  int32_t frameHeight = 0;
  std::optional<int32_t> count;
  int32_t margin = 0;
  int32_t spacing = 0;
};

// What a picture file of the manifest is read as: a picture (BMP, PNG; a GIF
// or an animated PNG gives all its frames), a sprite sheet cut into frames, or
// Aseprite's JSON description of a sheet.
enum class ImportKind { File, Sheet, Aseprite };
struct ImportSource {
  ImportKind kind = ImportKind::File;
  SheetCut sheet;   // kind Sheet
  std::string tag;  // kind Aseprite: the one tag to take ("" every tag)
};

// The backdrop or the preview picture.
struct PictureSlot {
  std::string name;
  std::string file;     // BMP or PNG to store ("" none)
  int32_t present = 0;  // backdrop only: the present flag
  int32_t word1 = 1;
  int32_t word2 = 1;
  std::optional<PictureSummary> summary;
  ImportSource import;  // the backdrop's: a sheet or an Aseprite export gives its first frame
  // Set by ImportFrames (frame_import.h): the pixels to store in place of `file`'s.
  std::shared_ptr<const BgraPicture> picture;
};

struct FrameSpec {
  std::string name;  // stored name of the frame's BMP record
  std::string file;  // BMP or PNG
  std::optional<PictureSummary> summary;
  ImportSource import;
  // Set by ImportFrames: the pixels to store in place of `file`'s.
  std::shared_ptr<const BgraPicture> picture;
};

struct ActorSpec {
  std::string name;      // the actor's own name (inside the actor data)
  std::string fileName;  // the entry in a project that names its files
  int16_t version = 1;
  int32_t rotateInWidth = 0;
  int32_t frameExtra = 0;
  int32_t keyRed = 255;
  int32_t keyGreen = 255;
  int32_t keyBlue = 255;
  int32_t tolerance = 0;
  // False for an entry that only names an actor file made elsewhere.
  bool hasFrames = true;
  std::vector<FrameSpec> frames;
};

// The 22 show parameters in file order, under their manifest names.
extern const std::array<const char*, kShowParameterCount> kShowParameterNames;
// Which of them are flags (written as true/false when 0 or 1).
[[nodiscard]] bool IsShowFlag(int index);
// Index of the backdrop colour parameter (written as "#RRGGBB").
inline constexpr int kBackdropColourIndex = 18;

inline constexpr const char* kSlotNames[4] = {"backgroundTrack", "effect1", "effect2", "effect3"};

struct Manifest {
  // A manifest with a top-level "actor" describes one actor file.
  bool isActorFile = false;
  ActorSpec actor;

  int16_t version = 1;
  int32_t embedded = 1;  // bFilesEmbedded
  int32_t xorMode = 0;
  int32_t loopBackgroundTrack = 0;
  int32_t soundsPresent = 1;
  std::array<SoundSlot, 4> sounds;
  PictureSlot backdrop;
  PictureSlot preview;
  std::array<int32_t, kShowParameterCount> show{};
  std::vector<ActorSpec> actors;
  // Written as a package (the "package" key, or `--package`).
  bool package = false;
  std::optional<int64_t> unpackedSize;      // reported by inspect
  std::vector<std::string> packageMembers;  // reported by inspect
};

// Whether a project with this bFilesEmbedded value stores its data inside.
[[nodiscard]] inline bool EmbedsFiles(int32_t flag) { return flag != 0; }

// Reads a manifest. Relative "file" paths are resolved against `baseDir`.
// A failure whose message names the key and what was expected.
Status ParseManifest(const Json& json, const std::string& baseDir, Manifest& manifest);
// Reads and parses the manifest file at `path` (base directory: its own).
Status LoadManifestFile(const std::string& path, Manifest& manifest);

// The manifest as JSON, the form ParseManifest reads back to the same values.
Json ManifestToJson(const Manifest& manifest);
Json ActorToJson(const ActorSpec& actor);

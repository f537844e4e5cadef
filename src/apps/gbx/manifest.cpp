/*
 * Turns the JSON manifest into a Manifest structure and writes such a structure back out as JSON.
 * Reading goes from LoadManifestFile to ParseManifest, which hands the object to ParseProject or
 * ParseActor; these use small typed readers that carry a key path such as "actors[0].frames[2]"
 * for messages. A bad value throws ManifestError from whatever depth it is found at, and
 * ParseManifest turns that into a failed Status. Writing goes through ManifestToJson and
 * ActorToJson, which leave out several values equal to the reader's defaults, so those defaults
 * must stay the same on both sides.
 */
#include "apps/gbx/manifest.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

namespace fs = std::filesystem;

// The position of a name is its index into Manifest::show, and IsShowFlag and kBackdropColourIndex
// refer to the same positions. Moving a name would therefore send its value to another parameter
// without any error.
const std::array<const char*, kShowParameterCount> kShowParameterNames = {
    "actorCount",     "sizePercent",  "direction",         "actorBias",          "lifetime",
    "resetInterval",  "startDelay",   "sizeVariation",     "directionVariation", "speed",
    "speedVariation", "turnRate",     "spinRate",          "pauseChance",        "reverseChance",
    "showType",       "backdropMode", "randomActorChoice", "backdropColour",     "doubleSpeed",
    "rotateActors",   "faceTravel"};

// These are the positions of randomActorChoice, doubleSpeed, rotateActors and faceTravel in the
// table above. Index 18 is skipped because it holds the backdrop colour, which has its own text
// form.
bool IsShowFlag(int index) { return index == 17 || index == 19 || index == 20 || index == 21; }

namespace {

// Stored strings hold at most 255 bytes (the player keeps them in 256-byte
// fields with a terminator); frame names at most 256.
constexpr size_t kMaxText = 255;
constexpr size_t kMaxFrameName = 256;

// Carries a finished message from Fail up to ParseManifest. It does not derive from
// std::exception, so a handler for that type would miss it; the parsing helpers must run inside
// ParseManifest's try block.
struct ManifestError {
  std::string text;
};

// Stops the parse with "where: what" (the key path and the fault).
[[noreturn]] void Fail(const std::string& where, const std::string& what) {
  // An empty path means the top level, so a fault there reads "manifest: expected an object, ..."
  // instead of starting with a bare colon.
  throw ManifestError{(where.empty() ? std::string("manifest") : where) + ": " + what};
}

// The key path of `key` inside `path` ("show" + "speed" = "show.speed").
std::string Join(const std::string& path, const std::string& key) {
  // At the top level the path is empty and the key stands alone, which gives "version" and not
  // ".version".
  return path.empty() ? key : path + "." + key;
}

// The value as JSON text, shortened for messages.
std::string Shown(const Json& value) {
  // The replace handler matters here: by default dump throws on a string that is not valid UTF-8,
  // and the message about the real fault would be lost.
  std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
  // Keeping 57 bytes and adding three dots makes 60, the same limit that the test allows for uncut
  // text.
  if (text.size() > 60) text = text.substr(0, 57) + "...";
  return text;
}

// The value's JSON type and text, for "got ..." in messages.
std::string TypeName(const Json& value) {
  return std::string(value.type_name()) + " " + Shown(value);
}

// Refuses anything but an object.
void CheckObject(const Json& value, const std::string& path) {
  if (!value.is_object()) Fail(path, "expected an object, got " + TypeName(value));
}

// Refuses keys outside `allowed` (besides "comment"), which catches typos.
void CheckKeys(const Json& object, const std::string& path,
               std::initializer_list<const char*> allowed) {
  for (auto it = object.begin(); it != object.end(); ++it) {
    // "comment" is accepted in each object checked here and its value is never looked at, so it
    // may be of any type.
    if (it.key() == "comment") continue;
    bool known = false;
    for (const char* key : allowed) known = known || it.key() == key;
    if (!known) {
      std::string list;
      for (const char* key : allowed) list += (list.empty() ? "" : ", ") + std::string(key);
      Fail(Join(path, it.key()), "unknown key (expected one of: " + list + ")");
    }
  }
}

// The integer at `path`, refused unless it lies in [low, high].
int64_t IntegerIn(const Json& value, const std::string& path, int64_t low, int64_t high) {
  // The test is on the JSON type, not on the value: 3 passes, while 3.0 is a floating-point number
  // and is refused even though it is whole.
  if (!value.is_number_integer())
    Fail(path, "expected an integer from " + std::to_string(low) + " to " + std::to_string(high) +
                   ", got " + TypeName(value));
  int64_t v;
  // The library keeps unsigned and signed integers apart, and the unsigned ones can exceed
  // int64_t. They need their own check before the conversion.
  if (value.is_number_unsigned()) {
    const uint64_t u = value.get<uint64_t>();
    // Without this test 18446744073709551615 would turn into -1 in the cast below and could then
    // pass the range check.
    if (u > uint64_t(std::numeric_limits<int64_t>::max()))
      Fail(path, "expected an integer from " + std::to_string(low) + " to " + std::to_string(high) +
                     ", got " + Shown(value));
    v = int64_t(u);
  } else {
    v = value.get<int64_t>();
  }
  // Both bounds are inclusive. Callers that cast the result to int16_t or int32_t rely on this
  // check to make the cast lossless.
  if (v < low || v > high)
    Fail(path, "expected an integer from " + std::to_string(low) + " to " + std::to_string(high) +
                   ", got " + Shown(value));
  return v;
}

// A signed 32-bit field.
int32_t Int32(const Json& value, const std::string& path) {
  return int32_t(IntegerIn(value, path, std::numeric_limits<int32_t>::min(),
                           std::numeric_limits<int32_t>::max()));
}

// The 32-bit field `key` of `object`, or `fallback` when absent.
int32_t OptInt32(const Json& object, const char* key, const std::string& path, int32_t fallback) {
  // Only a missing key gives the fallback. A key that is present with null goes to Int32 and is
  // refused.
  auto it = object.find(key);
  return it == object.end() ? fallback : Int32(*it, Join(path, key));
}

// A flag: true/false, or the raw 32-bit word.
int32_t Flag(const Json& value, const std::string& path) {
  // Booleans become 1 and 0, but an integer such as 5 or -1 is kept as it is, so an unusual flag
  // word read from a project survives a round trip through FlagToJson.
  if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
  if (value.is_number_integer()) return Int32(value, path);
  Fail(path, "expected true, false or an integer, got " + TypeName(value));
}

// The flag `key` of `object`, or `fallback` when absent.
int32_t OptFlag(const Json& object, const char* key, const std::string& path, int32_t fallback) {
  auto it = object.find(key);
  return it == object.end() ? fallback : Flag(*it, Join(path, key));
}

// The value of a hex digit, or -1.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A stored text: a JSON string, or {"hex": "..."} for bytes that are not UTF-8.
std::string Text(const Json& value, const std::string& path, size_t maxBytes) {
  std::string bytes;
  if (value.is_string()) {
    // The length limit below counts the UTF-8 bytes of the string, not its characters: a name of
    // 200 two-byte letters is 400 bytes and too long for a 255-byte field.
    bytes = value.get<std::string>();
  } else if (value.is_object() && value.size() == 1 && value.contains("hex") &&
             value["hex"].is_string()) {
    const std::string hex = value["hex"].get<std::string>();
    // Two digits make one byte, so an odd count would leave the last digit without a partner, and
    // the loop below would read past the end of the digits.
    if (hex.size() % 2) Fail(Join(path, "hex"), "expected an even number of hex digits");
    for (size_t i = 0; i < hex.size(); i += 2) {
      const int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
      if (hi < 0 || lo < 0) Fail(Join(path, "hex"), "expected hex digits 0-9, a-f");
      // The first digit is the high half: "c3" gives 12 * 16 + 3 = 195. Zero bytes are accepted in
      // this form.
      bytes.push_back(char(hi * 16 + lo));
    }
  } else {
    Fail(path, "expected a string (or {\"hex\": ...}), got " + TypeName(value));
  }
  // Checked after decoding, so for the hex form the limit applies to the bytes and not to the
  // digits, which are twice as many.
  if (bytes.size() > maxBytes)
    Fail(path, "expected at most " + std::to_string(maxBytes) + " bytes, got " +
                   std::to_string(bytes.size()));
  return bytes;
}

// The text `key` of `object`, or `fallback` when absent.
std::string OptText(const Json& object, const char* key, const std::string& path,
                    const std::string& fallback, size_t maxBytes = kMaxText) {
  auto it = object.find(key);
  // The fallback is returned without going through Text, so the length limit is applied here only
  // to a value that the manifest gives.
  return it == object.end() ? fallback : Text(*it, Join(path, key), maxBytes);
}

// A source file path, resolved against the manifest's directory.
std::string FilePath(const Json& value, const std::string& path, const std::string& baseDir) {
  // An empty path is refused because an empty `file` means "no file" in the slots that are filled
  // from here.
  if (!value.is_string() || value.get<std::string>().empty())
    Fail(path, "expected a file path, got " + TypeName(value));
  fs::path p = fs::path(value.get<std::string>());
  // An absolute path ignores the manifest's directory. With base "movies", the path "../art/a.bmp"
  // becomes "movies/../art/a.bmp" and then "art/a.bmp" below.
  if (p.is_relative() && !baseDir.empty()) p = fs::path(baseDir) / p;
  // The clean-up works on the text alone: the disk is not consulted, symbolic links are not
  // followed, and a file that does not exist is no error here.
  return p.lexically_normal().string();
}

// The last component of a path: the name stored for a file given by path.
std::string BaseName(const std::string& path) { return fs::path(path).filename().string(); }

// "#RRGGBB" as the three components.
[[nodiscard]] bool ParseHexColour(const Json& value, int32_t& red, int32_t& green, int32_t& blue) {
  if (!value.is_string()) return false;
  const std::string s = value.get<std::string>();
  // The exact length of 7 guarantees that the indexes 1 to 6 read below exist.
  if (s.size() != 7 || s[0] != '#') return false;
  // The components are collected here first, so the caller's variables change only when all six
  // digits are good. "#FF8000" gives 255, 128 and 0.
  int32_t c[3];
  for (int i = 0; i < 3; ++i) {
    const int hi = HexDigit(s[1 + 2 * i]), lo = HexDigit(s[2 + 2 * i]);
    if (hi < 0 || lo < 0) return false;
    c[i] = hi * 16 + lo;
  }
  red = c[0];
  green = c[1];
  blue = c[2];
  return true;
}

// "#RRGGBB" for three components of 0 to 255.
std::string HexColour(int32_t red, int32_t green, int32_t blue) {
  // Room for "#", six digits and the terminator. A component above 255 would print more than two
  // digits and be cut off, so the callers pass values already known to fit a byte.
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X", unsigned(red), unsigned(green),
                unsigned(blue));
  return buffer;
}

// A whole number of pixels from `low` up.
int32_t Pixels(const Json& value, const std::string& path, int32_t low) {
  // The upper bound is 16777216, well inside int32_t, so the cast cannot lose anything.
  return int32_t(IntegerIn(value, path, low, 1 << 24));
}

// The import keys of an object that reads a sheet or an Aseprite export:
// {"sheet": path, "frame": [w, h], "count", "margin", "spacing"} or
// {"aseprite": path, "tag"}. False (nothing read) for an object with neither.
[[nodiscard]] bool ParseImport(const Json& value, const std::string& path,
                               const std::string& baseDir, std::string& file,
                               ImportSource& import) {
  const bool sheet = value.contains("sheet"), aseprite = value.contains("aseprite");
  if (!sheet && !aseprite) {
    // A cutting key without a sheet or an export to apply it to is reported instead of being
    // silently ignored. Since false is returned before `file` or `import` is touched, the caller
    // may go on to read "file" itself.
    for (const char* key : {"frame", "count", "margin", "spacing", "tag"})
      if (value.contains(key))
        Fail(Join(path, key), "belongs to a \"sheet\" or an \"aseprite\" entry");
    return false;
  }
  if (sheet && aseprite) Fail(path, "expected one of \"sheet\" and \"aseprite\", not both");
  if (value.contains("file")) Fail(Join(path, "file"), "the picture is the sheet's or Aseprite's");
  import = ImportSource{};
  if (aseprite) {
    import.kind = ImportKind::Aseprite;
    file = FilePath(value["aseprite"], Join(path, "aseprite"), baseDir);
    // These keys are in the caller's list of allowed keys because that list covers both kinds, so
    // the mismatch has to be caught here.
    for (const char* key : {"frame", "count", "margin", "spacing"})
      if (value.contains(key)) Fail(Join(path, key), "belongs to a \"sheet\" entry");
    if (value.contains("tag")) {
      import.tag = Text(value["tag"], Join(path, "tag"), kMaxText);
      // An empty tag in ImportSource stands for "every tag", so an explicit "" would quietly mean
      // something other than a name. Leaving the key out is the way to ask for all tags.
      if (import.tag.empty()) Fail(Join(path, "tag"), "expected the name of a tag");
    }
    return true;
  }
  import.kind = ImportKind::Sheet;
  file = FilePath(value["sheet"], Join(path, "sheet"), baseDir);
  if (value.contains("tag")) Fail(Join(path, "tag"), "belongs to an \"aseprite\" entry");
  const std::string framePath = Join(path, "frame");
  auto it = value.find("frame");
  // The size is required, and the checks run left to right: the iterator is used only after it is
  // known to point at a value. [32, 48] means 32 wide and 48 high.
  if (it == value.end() || !it->is_array() || it->size() != 2)
    Fail(framePath, "expected [width, height] of a frame");
  import.sheet.frameWidth = Pixels((*it)[0], framePath + "[0]", 1);
  import.sheet.frameHeight = Pixels((*it)[1], framePath + "[1]", 1);
  if (value.contains("count")) import.sheet.count = Pixels(value["count"], Join(path, "count"), 1);
  if (value.contains("margin"))
    import.sheet.margin = Pixels(value["margin"], Join(path, "margin"), 0);
  if (value.contains("spacing"))
    import.sheet.spacing = Pixels(value["spacing"], Join(path, "spacing"), 0);
  return true;
}

// The import keys of `import` added to `j` (nothing for a plain file).
void AddImport(Json& j, const std::string& file, const ImportSource& import) {
  if (import.kind == ImportKind::Aseprite) {
    j["aseprite"] = file;
    // An empty tag is left out because ParseImport refuses it; the missing key reads back as the
    // same empty tag.
    if (!import.tag.empty()) j["tag"] = import.tag;
  } else if (import.kind == ImportKind::Sheet) {
    j["sheet"] = file;
    j["frame"] = Json::array({import.sheet.frameWidth, import.sheet.frameHeight});
    // The count is optional, so "not given" is written as no key at all. Margin and spacing have 0
    // as their default and are left out at 0.
    if (import.sheet.count) j["count"] = *import.sheet.count;
    if (import.sheet.margin) j["margin"] = import.sheet.margin;
    if (import.sheet.spacing) j["spacing"] = import.sheet.spacing;
  } else {
    j["file"] = file;
  }
}

// One sound slot: a path, null (empty) or an object.
void ParseSound(const Json& value, const std::string& path, const std::string& baseDir,
                SoundSlot& slot) {
  // Starts from the defaults, so null leaves an empty slot: no name, no file and emptyWord 1.
  slot = SoundSlot{};
  if (value.is_null()) return;
  if (value.is_string()) {
    slot.file = FilePath(value, path, baseDir);
    slot.name = BaseName(slot.file);
    slot.emptyWord = 0;
    if (slot.name.size() > kMaxText) Fail(path, "the file name is longer than 255 bytes");
    return;
  }
  CheckObject(value, path);
  // "bytes" is allowed so that a manifest written by ManifestToJson can be read back, but its
  // value is not used.
  CheckKeys(value, path, {"name", "file", "emptyWord", "bytes"});
  if (value.contains("file")) slot.file = FilePath(value["file"], Join(path, "file"), baseDir);
  // An explicit name wins over the one taken from the file. A name without a file is also valid,
  // and the slot then keeps emptyWord 1 unless the manifest sets it.
  slot.name = OptText(value, "name", path, slot.file.empty() ? "" : BaseName(slot.file));
  slot.emptyWord = OptInt32(value, "emptyWord", path, slot.file.empty() ? 1 : 0);
}

// The backdrop or preview: a path, null (none) or an object.
void ParsePicture(const Json& value, const std::string& path, const std::string& baseDir,
                  bool isBackdrop, PictureSlot& slot) {
  slot = PictureSlot{};
  if (value.is_null()) return;
  if (value.is_string()) {
    slot.file = FilePath(value, path, baseDir);
    slot.name = BaseName(slot.file);
    if (slot.name.size() > kMaxText) Fail(path, "the file name is longer than 255 bytes");
  } else {
    // The size keys in the lists below are accepted because AddSummary writes them; nothing here
    // reads them.
    CheckObject(value, path);
    if (isBackdrop)
      CheckKeys(value, path,
                {"name", "file", "present", "word1", "word2", "width", "height", "bitCount",
                 "sheet", "frame", "count", "margin", "spacing", "aseprite", "tag"});
    else
      CheckKeys(value, path, {"name", "file", "word1", "word2", "width", "height", "bitCount"});
    // ParseImport has to run first, as it fills slot.file itself when it returns true. For the
    // preview it returns false, since CheckKeys has already refused the import keys.
    if (!ParseImport(value, path, baseDir, slot.file, slot.import) && value.contains("file"))
      slot.file = FilePath(value["file"], Join(path, "file"), baseDir);
    slot.name = OptText(value, "name", path, slot.file.empty() ? "" : BaseName(slot.file));
  }
  // Despite its name this is 1 when there is no file and 0 when there is one. It is the default of
  // both words, and the backdrop's present flag defaults to the opposite: with a file present is 1
  // and the words are 0. PictureToJson computes the same value to decide what to leave out.
  const int32_t stored = slot.file.empty() ? 1 : 0;
  slot.present =
      isBackdrop ? OptFlag(value.is_object() ? value : Json::object(), "present", path, 1 - stored)
                 : 0;
  // The short string form has no keys to look up, so an empty object takes its place and both
  // words get their defaults. The reference keeps the temporary alive to the end of the function.
  const Json& object = value.is_object() ? value : Json::object();
  slot.word1 = OptInt32(object, "word1", path, stored);
  slot.word2 = OptInt32(object, "word2", path, stored);
}

// One actor: its fields, key colour and frames.
void ParseActor(const Json& value, const std::string& path, const std::string& baseDir,
                ActorSpec& actor) {
  CheckObject(value, path);
  CheckKeys(value, path,
            {"name", "fileName", "version", "rotateInWidth", "frameExtra", "keyColour", "tolerance",
             "frames"});
  actor = ActorSpec{};
  actor.name = OptText(value, "name", path, "");
  actor.fileName = OptText(value, "fileName", path, "");
  // Either one will do: an entry with only "fileName" keeps an empty name, and one with only
  // "name" gets its file name below.
  if (actor.name.empty() && actor.fileName.empty())
    Fail(path, "expected \"name\" (or \"fileName\") for the actor");
  if (actor.fileName.empty()) {
    // "Bird" gives "Bird.act". ActorToJson leaves out a file name of exactly this form, so the two
    // must build it alike.
    actor.fileName = actor.name + ".act";
    // The name alone may have 255 bytes, but the four bytes of ".act" count too: 251 + 4 = 255 is
    // the longest that fits.
    if (actor.fileName.size() > kMaxText)
      Fail(Join(path, "name"), "too long to make a file name of (at most 251 bytes)");
  }
  if (value.contains("version"))
    actor.version = int16_t(IntegerIn(value["version"], Join(path, "version"), -32768, 32767));
  actor.rotateInWidth = OptInt32(value, "rotateInWidth", path, 0);
  actor.frameExtra = OptInt32(value, "frameExtra", path, 0);
  actor.tolerance = OptInt32(value, "tolerance", path, 0);
  if (value.contains("keyColour")) {
    const Json& key = value["keyColour"];
    const std::string keyPath = Join(path, "keyColour");
    // The object form takes any 32-bit components, for values that "#RRGGBB" cannot express. A
    // component missing from it is 0, whereas leaving out the whole key keeps the default of 255
    // for all three.
    if (key.is_object()) {
      CheckKeys(key, keyPath, {"red", "green", "blue"});
      actor.keyRed = OptInt32(key, "red", keyPath, 0);
      actor.keyGreen = OptInt32(key, "green", keyPath, 0);
      actor.keyBlue = OptInt32(key, "blue", keyPath, 0);
    } else if (!ParseHexColour(key, actor.keyRed, actor.keyGreen, actor.keyBlue)) {
      Fail(keyPath, "expected \"#RRGGBB\" or {\"red\": .., \"green\": .., \"blue\": ..}, got " +
                        TypeName(key));
    }
  }
  auto frames = value.find("frames");
  // Records whether the key is there, not whether there are frames: "frames": [] still counts as
  // having them, while no key marks an entry that names an actor file.
  actor.hasFrames = frames != value.end();
  if (!actor.hasFrames) return;
  const std::string framesPath = Join(path, "frames");
  if (!frames->is_array())
    Fail(framesPath, "expected an array of frames, got " + TypeName(*frames));
  for (size_t i = 0; i < frames->size(); ++i) {
    const Json& f = (*frames)[i];
    const std::string fp = framesPath + "[" + std::to_string(i) + "]";
    FrameSpec frame;
    if (f.is_string()) {
      frame.file = FilePath(f, fp, baseDir);
      frame.name = BaseName(frame.file);
      if (frame.name.size() > kMaxFrameName) Fail(fp, "the file name is longer than 256 bytes");
    } else {
      CheckObject(f, fp);
      CheckKeys(f, fp,
                {"name", "file", "width", "height", "bitCount", "sheet", "frame", "count", "margin",
                 "spacing", "aseprite", "tag"});
      // A sheet or an export stays a single FrameSpec at this point, however many frames it will
      // yield; only the description of how to read it is stored.
      if (ParseImport(f, fp, baseDir, frame.file, frame.import)) {
        // Each frame taken is named after the file and its place in it.
        if (f.contains("name")) Fail(Join(fp, "name"), "the frames taken are named by the file");
        frame.name = BaseName(frame.file);
      } else {
        if (!f.contains("file"))
          Fail(fp, "expected \"file\" (a BMP, PNG, GIF or APNG), \"sheet\" or \"aseprite\"");
        frame.file = FilePath(f["file"], Join(fp, "file"), baseDir);
        frame.name = OptText(f, "name", fp, BaseName(frame.file), kMaxFrameName);
      }
    }
    actor.frames.push_back(std::move(frame));
  }
}

// Every key of a project manifest.
void ParseProject(const Json& json, const std::string& baseDir, Manifest& m) {
  // `m` must arrive with its default values, as ParseManifest provides it: a key missing from the
  // manifest mostly leaves its field untouched.
  CheckKeys(json, "",
            {"version", "embedded", "xorMode", "loopBackgroundTrack", "sounds", "backdrop",
             "preview", "show", "actors", "package"});
  // The object is const, and indexing a const JSON object with a missing key is undefined
  // behaviour in the library. That is why each lookup by [] here follows a contains test.
  if (json.contains("version"))
    m.version = int16_t(IntegerIn(json["version"], "version", -32768, 32767));
  m.embedded = OptFlag(json, "embedded", "", 1);
  m.xorMode = OptFlag(json, "xorMode", "", 0);
  m.loopBackgroundTrack = OptFlag(json, "loopBackgroundTrack", "", 0);

  // null is treated like a missing key, so the four slots stay empty and soundsPresent keeps its
  // default of 1.
  if (json.contains("sounds") && !json["sounds"].is_null()) {
    const Json& sounds = json["sounds"];
    CheckObject(sounds, "sounds");
    CheckKeys(sounds, "sounds", {"present", "backgroundTrack", "effect1", "effect2", "effect3"});
    m.soundsPresent = OptFlag(sounds, "present", "sounds", 1);
    for (int i = 0; i < 4; ++i) {
      auto it = sounds.find(kSlotNames[i]);
      if (it != sounds.end()) ParseSound(*it, Join("sounds", kSlotNames[i]), baseDir, m.sounds[i]);
    }
  }
  if (json.contains("backdrop"))
    ParsePicture(json["backdrop"], "backdrop", baseDir, true, m.backdrop);
  if (json.contains("preview")) ParsePicture(json["preview"], "preview", baseDir, false, m.preview);

  if (json.contains("show")) {
    const Json& show = json["show"];
    CheckObject(show, "show");
    // CheckKeys is not used here because the loop needs the index of the name as well as the
    // knowledge that it exists.
    for (auto it = show.begin(); it != show.end(); ++it) {
      if (it.key() == "comment") continue;
      int index = -1;
      for (int i = 0; i < kShowParameterCount; ++i)
        if (it.key() == kShowParameterNames[i]) index = i;
      const std::string path = Join("show", it.key());
      if (index < 0) {
        std::string list;
        for (const char* name : kShowParameterNames)
          list += (list.empty() ? "" : ", ") + std::string(name);
        Fail(path, "unknown show parameter (expected one of: " + list + ")");
      }
      const Json& v = it.value();
      // Only a string is read as "#RRGGBB". A number for this parameter falls through to Int32
      // below and is stored as the raw word.
      if (index == kBackdropColourIndex && v.is_string()) {
        int32_t r, g, b;
        if (!ParseHexColour(v, r, g, b))
          Fail(path, "expected \"#RRGGBB\" or a colour value 0x00BBGGRR, got " + Shown(v));
        // Red goes into the lowest byte: "#FF8000" gives 255 | 128 << 8 | 0 << 16 = 33023, or
        // 0x000080FF. ManifestToJson takes the word apart in the same order.
        m.show[index] = r | (g << 8) | (b << 16);
      } else if (IsShowFlag(index)) {
        m.show[index] = Flag(v, path);
      } else {
        m.show[index] = Int32(v, path);
      }
    }
  }

  if (json.contains("actors")) {
    const Json& actors = json["actors"];
    if (!actors.is_array()) Fail("actors", "expected an array of actors, got " + TypeName(actors));
    for (size_t i = 0; i < actors.size(); ++i) {
      ActorSpec actor;
      ParseActor(actors[i], "actors[" + std::to_string(i) + "]", baseDir, actor);
      m.actors.push_back(std::move(actor));
    }
  }

  if (json.contains("package")) {
    const Json& package = json["package"];
    // false is a valid way to say "no package", but an object means yes whatever it contains, and
    // even an empty one sets the flag.
    if (package.is_boolean()) {
      m.package = package.get<bool>();
    } else {
      // What inspect reports about a package; pack makes it afresh.
      CheckObject(package, "package");
      CheckKeys(package, "package", {"unpackedSize", "members"});
      m.package = true;
    }
  }
}

// A stored text as JSON: a string when it is UTF-8 without zero bytes, else
// {"hex": ...}, so that every byte comes back.
Json TextToJson(const std::string& bytes) {
  bool plain = true;
  for (size_t i = 0; i < bytes.size() && plain;) {
    const unsigned char c = bytes[i];
    // The leading bits of the first byte tell the length of the sequence: 110 two bytes, 1110
    // three, 11110 four. For example 0xC3 >> 5 is 6, so two bytes. Anything else from 0x80 up
    // gives 0 and cannot start a character.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // The last condition catches a sequence cut short by the end of the text, so the loop below
    // never reads past it.
    if (c == 0 || n == 0 || i + n > bytes.size()) {
      plain = false;
      break;
    }
    // The bytes after the first must have 10 as their top bits, which is what a shift by 6 giving
    // 2 tests.
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(bytes[i + k]) >> 6) != 2) plain = false;
    i += n;
  }
  if (plain) {
    // Overlong and surrogate forms are left to the JSON library's check.
    try {
      (void)Json(bytes).dump();
      // Reached only if the trial dump did not throw; otherwise the empty handler lets control go
      // on to the hex form.
      return Json(bytes);
    } catch (const Json::exception&) {
    }
  }
  static const char* kDigits = "0123456789abcdef";
  std::string hex;
  // The loop variable is unsigned so that the shift gives 0 to 15 for bytes from 0x80 up. The
  // bytes 0x41 0xFF fail the check above and come out as "41ff".
  for (unsigned char c : bytes) {
    hex.push_back(kDigits[c >> 4]);
    hex.push_back(kDigits[c & 15]);
  }
  return Json{{"hex", hex}};
}

// true/false for 0 and 1; other words as they are.
Json FlagToJson(int32_t value) {
  // Undoes Flag: 0 and 1 become false and true, and a word such as 5 stays a number so that it is
  // not flattened to true.
  if (value == 0 || value == 1) return Json(value == 1);
  return Json(value);
}

// Adds the size and bit count that inspect reports.
void AddSummary(Json& j, const std::optional<PictureSummary>& summary) {
  if (!summary) return;
  j["width"] = summary->width;
  j["height"] = summary->height;
  j["bitCount"] = summary->bitCount;
}

// A picture slot, with the words only where they differ from their defaults.
Json PictureToJson(const PictureSlot& slot, bool isBackdrop) {
  Json j = Json::object();
  j["name"] = TextToJson(slot.name);
  if (!slot.file.empty()) AddImport(j, slot.file, slot.import);
  const int32_t stored = slot.file.empty() ? 1 : 0;
  // The defaults compared here are those of ParsePicture. With a file, present 1 and both words 0
  // are left out; without one, present 0 and words of 1 are.
  if (isBackdrop && slot.present != 1 - stored) j["present"] = FlagToJson(slot.present);
  if (slot.word1 != stored) j["word1"] = slot.word1;
  if (slot.word2 != stored) j["word2"] = slot.word2;
  AddSummary(j, slot.summary);
  return j;
}

}  // namespace

Json ActorToJson(const ActorSpec& actor) {
  Json j = Json::object();
  j["name"] = TextToJson(actor.name);
  if (actor.fileName != actor.name + ".act") j["fileName"] = TextToJson(actor.fileName);
  j["version"] = actor.version;
  j["rotateInWidth"] = actor.rotateInWidth;
  j["frameExtra"] = actor.frameExtra;
  auto inByte = [](int32_t v) { return v >= 0 && v <= 255; };
  // HexColour holds one byte for each component, so a key colour with, say, red at -1 or 256 is
  // written as an object to keep its exact value.
  if (inByte(actor.keyRed) && inByte(actor.keyGreen) && inByte(actor.keyBlue))
    j["keyColour"] = HexColour(actor.keyRed, actor.keyGreen, actor.keyBlue);
  else
    j["keyColour"] =
        Json{{"red", actor.keyRed}, {"green", actor.keyGreen}, {"blue", actor.keyBlue}};
  j["tolerance"] = actor.tolerance;
  // Leaving the key out, instead of writing an empty array, is what makes ParseActor set hasFrames
  // to false again.
  if (actor.hasFrames) {
    Json frames = Json::array();
    for (const FrameSpec& frame : actor.frames) {
      Json f = Json::object();
      // The name is written for plain files only, because ParseActor refuses a "name" beside a
      // sheet or an Aseprite export.
      if (frame.import.kind == ImportKind::File) f["name"] = TextToJson(frame.name);
      AddImport(f, frame.file, frame.import);
      AddSummary(f, frame.summary);
      frames.push_back(std::move(f));
    }
    j["frames"] = std::move(frames);
  }
  return j;
}

Json ManifestToJson(const Manifest& m) {
  // An actor file has nothing but this key at the top level, and the other fields of the Manifest
  // are not written. ParseManifest would refuse them next to "actor".
  if (m.isActorFile) return Json{{"actor", ActorToJson(m.actor)}};
  // The JSON type keeps keys in the order they are added, so the order of the statements below is
  // the order in the output.
  Json j = Json::object();
  j["version"] = m.version;
  j["embedded"] = FlagToJson(m.embedded);
  j["xorMode"] = FlagToJson(m.xorMode);
  j["loopBackgroundTrack"] = FlagToJson(m.loopBackgroundTrack);
  Json sounds = Json::object();
  if (m.soundsPresent != 1) sounds["present"] = FlagToJson(m.soundsPresent);
  for (int i = 0; i < 4; ++i) {
    const SoundSlot& slot = m.sounds[i];
    Json s = Json::object();
    s["name"] = TextToJson(slot.name);
    if (!slot.file.empty()) s["file"] = slot.file;
    // The expected word is the default that ParseSound would choose, 1 without a file and 0 with
    // one, so it is written only when it differs.
    if (slot.emptyWord != (slot.file.empty() ? 1 : 0)) s["emptyWord"] = slot.emptyWord;
    if (slot.bytes) s["bytes"] = *slot.bytes;
    sounds[kSlotNames[i]] = std::move(s);
  }
  j["sounds"] = std::move(sounds);
  j["backdrop"] = PictureToJson(m.backdrop, true);
  j["preview"] = PictureToJson(m.preview, false);
  Json show = Json::object();
  for (int i = 0; i < kShowParameterCount; ++i) {
    const int32_t v = m.show[i];
    // The text form holds three bytes, so it is used only when the top byte is zero: 33023 gives
    // 255, 128, 0 and "#FF8000". Any other word goes out as a plain number, which ParseProject
    // also accepts. The cast avoids shifting a negative value.
    if (i == kBackdropColourIndex && (uint32_t(v) >> 24) == 0)
      show[kShowParameterNames[i]] = HexColour(v & 255, (v >> 8) & 255, (v >> 16) & 255);
    else if (IsShowFlag(i))
      show[kShowParameterNames[i]] = FlagToJson(v);
    else
      show[kShowParameterNames[i]] = v;
  }
  j["show"] = std::move(show);
  Json actors = Json::array();
  for (const ActorSpec& actor : m.actors) actors.push_back(ActorToJson(actor));
  j["actors"] = std::move(actors);
  // Even with neither detail known an empty object is written, since its mere presence makes
  // ParseProject set the package flag again.
  if (m.package) {
    Json package = Json::object();
    if (m.unpackedSize) package["unpackedSize"] = *m.unpackedSize;
    if (!m.packageMembers.empty()) package["members"] = m.packageMembers;
    j["package"] = std::move(package);
  }
  return j;
}

Status ParseManifest(const Json& json, const std::string& baseDir, Manifest& manifest) {
  // Clears what the caller passed in, so nothing from an earlier manifest remains. After a failure
  // the structure may be partly filled and should not be used.
  manifest = Manifest{};
  try {
    CheckObject(json, "");
    // The presence of "actor" alone decides the kind of manifest. Project keys beside it are then
    // refused as unknown instead of being ignored.
    if (json.contains("actor")) {
      CheckKeys(json, "", {"actor"});
      manifest.isActorFile = true;
      ParseActor(json["actor"], "actor", baseDir, manifest.actor);
      // In a project an entry without frames is valid, as it names an actor file; here the frames
      // are the content itself, so they are required.
      if (!manifest.actor.hasFrames)
        Fail("actor", "expected \"frames\": an actor file holds its frames");
    } else {
      ParseProject(json, baseDir, manifest);
    }
  } catch (const ManifestError& e) {
    return Status::Failure(e.text);
  } catch (const Json::exception& e) {
    // Catches errors that the JSON library raises by itself, so they too are returned as a Status.
    return Status::Failure(std::string("manifest: ") + e.what());
  }
  return Status::Success();
}

Status LoadManifestFile(const std::string& path, Manifest& manifest) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return Status::Failure(path + ": cannot open the manifest");
  }
  std::stringstream text;
  text << in.rdbuf();
  Json json;
  try {
    // An empty file ends up here as empty text, which is not valid JSON and is reported as such.
    json = Json::parse(text.str());
  } catch (const Json::exception& e) {
    return Status::Failure(path + ": not valid JSON: " + e.what());
  }
  // For a bare name such as "movie.json" the parent is empty, and FilePath then leaves relative
  // paths as they stand, so they refer to the current directory.
  std::string base = fs::path(path).parent_path().string();
  return ParseManifest(json, base, manifest).Within(path + ": ");
}

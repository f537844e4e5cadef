/*
 * Reads the JSON that describes a sprite sheet, cuts the sheet into whole frames and turns tags
 * into orders of play. ReadAsepriteExport comes first: the helpers below it throw an ExportError
 * at the first fault, and it turns that into a Status. AsepriteFrames then needs the loaded sheet
 * as well, because only there can the boxes be tested against the real picture. TagSequence relies
 * on the tag ranges that the reading has checked.
 */
#include "apps/gbx/aseprite_import.h"

#include <nlohmann/json.hpp>

#include "apps/gbx/sheet_import.h"

namespace {

using Json = nlohmann::ordered_json;

struct ExportError {
  std::string text;
};

// Never returns, so the checks below can go straight on after a call to it. `where` is the JSON
// path that begins the message.
[[noreturn]] void Fail(const std::string& where, const std::string& what) {
  throw ExportError{where + ": " + what};
}

// The result refers into `object`, which must stay alive as long as it is used.
const Json& Member(const Json& object, const char* key, const std::string& where) {
  if (!object.is_object()) Fail(where, "expected an object");
  auto it = object.find(key);
  if (it == object.end()) Fail(where, std::string("expected \"") + key + "\"");
  return *it;
}

// Takes integers from `low` to 2^24, so the result fits an int32_t. A value written as 3.0 is
// refused, since the parser holds it as a floating-point number.
int32_t Number(const Json& object, const char* key, const std::string& where, int32_t low) {
  const Json& value = Member(object, key, where);
  const std::string path = where + "." + key;
  if (!value.is_number_integer()) Fail(path, "expected a whole number");
  // An unsigned value above the int64_t range would turn negative in the cast; capped at 2^40 it
  // stays positive and fails the upper bound below.
  const int64_t v = value.is_number_unsigned()
                        ? int64_t(std::min<uint64_t>(value.get<uint64_t>(), uint64_t(1) << 40))
                        : value.get<int64_t>();
  if (v < low || v > (int64_t(1) << 24))
    Fail(path, "expected a number from " + std::to_string(low) + " to 16777216, got " +
                   std::to_string(v));
  return int32_t(v);
}

// Reads the box on the sheet first, then where it sits in the untrimmed frame. A 10 x 12 box at
// offset (3, 4) in a 32 x 32 source passes, as 3 + 10 and 4 + 12 are within 32.
AsepriteFrame ReadFrame(const Json& f, const std::string& where) {
  AsepriteFrame frame;
  const Json& box = Member(f, "frame", where);
  frame.x = Number(box, "x", where + ".frame", 0);
  frame.y = Number(box, "y", where + ".frame", 0);
  frame.width = Number(box, "w", where + ".frame", 1);
  frame.height = Number(box, "h", where + ".frame", 1);
  if (auto r = f.find("rotated"); r != f.end() && r->is_boolean() && r->get<bool>())
    Fail(where + ".rotated", "rotated frames are not taken (Aseprite does not write them)");
  // Without sourceSize and spriteSourceSize the frame counts as untrimmed: its source is the box
  // itself, at the default offset.
  frame.sourceWidth = frame.width;
  frame.sourceHeight = frame.height;
  if (f.contains("sourceSize")) {
    const Json& source = f["sourceSize"];
    frame.sourceWidth = Number(source, "w", where + ".sourceSize", 1);
    frame.sourceHeight = Number(source, "h", where + ".sourceSize", 1);
  }
  if (f.contains("spriteSourceSize")) {
    const Json& placed = f["spriteSourceSize"];
    const std::string at = where + ".spriteSourceSize";
    frame.offsetX = Number(placed, "x", at, 0);
    frame.offsetY = Number(placed, "y", at, 0);
    // The two boxes must agree in size because the pixels are placed in the source frame without
    // scaling.
    if (Number(placed, "w", at, 1) != frame.width || Number(placed, "h", at, 1) != frame.height)
      Fail(at, "expected the size of the frame's box on the sheet");
  }
  // Number lets each side reach 2^24, far more than one picture may have, so the source size has a
  // tighter bound of its own.
  if (!ImportSizeFits(frame.sourceWidth, frame.sourceHeight))
    Fail(where + ".sourceSize", "outside 1 to 16384 a side and 16 million pixels");
  if (int64_t(frame.offsetX) + frame.width > frame.sourceWidth ||
      int64_t(frame.offsetY) + frame.height > frame.sourceHeight)
    Fail(where, "the trimmed box " + std::to_string(frame.width) + " x " +
                    std::to_string(frame.height) + " at (" + std::to_string(frame.offsetX) + ", " +
                    std::to_string(frame.offsetY) + ") lies outside the frame's " +
                    std::to_string(frame.sourceWidth) + " x " + std::to_string(frame.sourceHeight));
  if (f.contains("duration")) frame.durationMs = Number(f, "duration", where, 0);
  return frame;
}

// Frames are read before the tags, whose ranges are checked against the number of frames.
void ReadExport(const Json& json, AsepriteExport& out) {
  const Json& frames = Member(json, "frames", "the export");
  if (frames.is_array()) {
    for (size_t i = 0; i < frames.size(); ++i)
      out.frames.push_back(ReadFrame(frames[i], "frames[" + std::to_string(i) + "]"));
  } else if (frames.is_object()) {
    // A frame's number is its place in the file. ordered_json keeps that order; a sorting object
    // would put "run 10" before "run 2".
    for (auto it = frames.begin(); it != frames.end(); ++it)
      out.frames.push_back(ReadFrame(it.value(), "frames[\"" + it.key() + "\"]"));
  } else {
    Fail("frames", "expected an array (json-array) or an object (json-hash)");
  }
  if (out.frames.empty()) Fail("frames", "the export holds no frame");
  if (out.frames.size() > size_t(kMaxImportFrames))
    Fail("frames", "more than " + std::to_string(kMaxImportFrames) + " frames");
  // Adds up the untrimmed sizes, not the boxes on the sheet, since those are the sizes the frames
  // are cut to.
  int64_t pixels = 0;
  for (const AsepriteFrame& frame : out.frames)
    pixels += int64_t(frame.sourceWidth) * frame.sourceHeight;
  if (pixels > kMaxImportTotalPixels)
    Fail("frames",
         "more than " + std::to_string(kMaxImportTotalPixels >> 20) + " million pixels in all");

  const Json& meta = Member(json, "meta", "the export");
  const Json& image = Member(meta, "image", "meta");
  if (!image.is_string() || image.get<std::string>().empty())
    Fail("meta.image", "expected the file name of the sheet");
  out.image = image.get<std::string>();
  if (meta.contains("size")) {
    out.sheetWidth = Number(meta["size"], "w", "meta.size", 1);
    out.sheetHeight = Number(meta["size"], "h", "meta.size", 1);
  }
  // Tags are optional: without the key the list stays empty.
  if (auto tags = meta.find("frameTags"); tags != meta.end()) {
    if (!tags->is_array()) Fail("meta.frameTags", "expected an array");
    for (size_t i = 0; i < tags->size(); ++i) {
      const Json& t = (*tags)[i];
      const std::string where = "meta.frameTags[" + std::to_string(i) + "]";
      AsepriteTag tag;
      const Json& name = Member(t, "name", where);
      if (!name.is_string() || name.get<std::string>().empty())
        Fail(where + ".name", "expected the tag's name");
      tag.name = name.get<std::string>();
      tag.from = Number(t, "from", where, 0);
      tag.to = Number(t, "to", where, 0);
      // Both ends are inclusive: with 4 frames, 0 to 3 is the widest range. TagSequence depends on
      // `from` not exceeding `to`.
      if (tag.from > tag.to || tag.to >= int32_t(out.frames.size()))
        Fail(where, "frames " + std::to_string(tag.from) + " to " + std::to_string(tag.to) +
                        " are not frames of the export (0 to " +
                        std::to_string(out.frames.size() - 1) + ")");
      // A direction that is missing or not a string counts as forward; an unknown string is
      // refused below.
      const std::string direction = t.contains("direction") && t["direction"].is_string()
                                        ? t["direction"].get<std::string>()
                                        : "forward";
      if (direction == "forward")
        tag.direction = TagDirection::Forward;
      else if (direction == "reverse")
        tag.direction = TagDirection::Reverse;
      else if (direction == "pingpong")
        tag.direction = TagDirection::PingPong;
      else if (direction == "pingpong_reverse")
        tag.direction = TagDirection::PingPongReverse;
      else
        Fail(where + ".direction", "expected forward, reverse, pingpong or pingpong_reverse");
      // Tag names must be unique in an export, so each new one is compared with those already
      // taken.
      for (const AsepriteTag& other : out.tags)
        if (other.name == tag.name) Fail(where + ".name", "\"" + tag.name + "\" is there twice");
      out.tags.push_back(std::move(tag));
    }
  }
}

}  // namespace

// Clears `out` first; after a failure it may hold what was read before the fault.
Status ReadAsepriteExport(const std::string& text, AsepriteExport& out) {
  out = AsepriteExport{};
  // With exceptions off, a syntax error gives a discarded value instead of a throw.
  const Json json = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded()) return Status::Failure("not valid JSON");
  try {
    ReadExport(json, out);
  } catch (const ExportError& e) {
    return Status::Failure(e.text);
  } catch (const Json::exception& e) {
    return Status::Failure(e.what());
  }
  return Status::Success();
}

// Gives one picture for each frame, in the export's order. If a box lies outside the sheet, the
// frames cut before it remain in `frames`.
Status AsepriteFrames(const AsepriteExport& sprite, const BgraPicture& sheet,
                      std::vector<BgraPicture>& frames) {
  frames.clear();
  for (size_t i = 0; i < sprite.frames.size(); ++i) {
    const AsepriteFrame& f = sprite.frames[i];
    // The sums are taken in 64 bits; the positions are already known to be 0 or more from the
    // reading.
    if (int64_t(f.x) + f.width > sheet.width || int64_t(f.y) + f.height > sheet.height)
      return Status::Failure("frame " + std::to_string(i) + "'s box " + std::to_string(f.width) +
                             " x " + std::to_string(f.height) + " at (" + std::to_string(f.x) +
                             ", " + std::to_string(f.y) + ") lies outside the sheet's " +
                             std::to_string(sheet.width) + " x " + std::to_string(sheet.height));
    // The box is copied from the sheet into a picture of the source size at its offset, which
    // undoes the trimming.
    frames.push_back(CopyBox(sheet, f.x, f.y, f.width, f.height, f.sourceWidth, f.sourceHeight,
                             f.offsetX, f.offsetY));
  }
  return Status::Success();
}

// Lists the frame numbers of one round of the tag. For frames 2 to 5, forward gives 2 3 4 5,
// reverse 5 4 3 2, pingpong 2 3 4 5 4 3 and pingpong_reverse 5 4 3 2 3 4.
std::vector<int32_t> TagSequence(const AsepriteTag& tag) {
  std::vector<int32_t> forward;
  for (int32_t i = tag.from; i <= tag.to; ++i) forward.push_back(i);
  std::vector<int32_t> sequence = forward;
  const bool reversed =
      tag.direction == TagDirection::Reverse || tag.direction == TagDirection::PingPongReverse;
  if (reversed) sequence.assign(forward.rbegin(), forward.rend());
  if (tag.direction == TagDirection::PingPong || tag.direction == TagDirection::PingPongReverse) {
    // Back again without the two ends: the round then repeats seamlessly.
    const std::vector<int32_t> there = sequence;
    // The test comes before the decrement, so with 4 entries i takes 2 and then 1, leaving out
    // both ends. With one or two entries nothing is added. An empty list would wrap size() - 1, so
    // the tag must hold at least one frame.
    for (size_t i = there.size() - 1; i-- > 1;) sequence.push_back(there[i]);
  }
  return sequence;
}

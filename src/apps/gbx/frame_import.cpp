/*
 * Replaces the manifest's multi-frame pictures with the single frames they hold, before the
 * project is written. ImportFrames walks the manifest and hands actors to ImportActor and the
 * backdrop and preview to ImportPicture; both call ReadImport, which decodes one file into an
 * Imported or leaves it alone by keeping `taken` false. For actors, FrameEntries then turns frame
 * numbers into entries, repeating a frame where HoldSteps can express its duration. Report lines
 * and the names of further files read gather in the one ImportResult. The first failure ends the
 * import, with the manifest key put before its message.
 */
#include "apps/gbx/frame_import.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <numeric>

#include "apps/gbx/animation_file.h"
#include "apps/gbx/aseprite_import.h"
#include "apps/gbx/png_import.h"
#include "apps/gbx/sheet_import.h"

namespace fs = std::filesystem;

namespace {

// The file's bytes, or only its first `limit` of them.
[[nodiscard]] bool ReadWhole(const std::string& path, std::vector<uint8_t>& bytes,
                             size_t limit = SIZE_MAX) {
  // With an error code the check reports a missing or unreachable path as false instead of
  // throwing.
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  if (limit == SIZE_MAX) {
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } else {
    bytes.resize(limit);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(limit));
    // Cuts the buffer to what was really read. A file shorter than the limit sets the end and fail
    // bits, which is why only bad() counts as an error below.
    bytes.resize(size_t(in.gcount()));
  }
  return !in.bad();
}

// Enough of a picture's first bytes to tell a GIF or an animated PNG (whose
// animation control comes before the pixels) from a still picture.
constexpr size_t kKindBytes = size_t(1) << 20;

// Adds `item` to a list in `text`, `separator` between items.
void AppendListed(std::string& text, const char* separator, const std::string& item) {
  if (!text.empty()) text += separator;
  text += item;
}

// What one file gave: its frames, their durations, and the tags of an
// Aseprite export (each with the frame numbers it plays).
struct Imported {
  std::string what;  // "GIF", "APNG", "sheet", "Aseprite export of walk.png"
  std::vector<std::shared_ptr<const BgraPicture>> frames;
  std::vector<int32_t> durationsMs;  // empty: the file gives none
  std::vector<AsepriteTag> tags;
};

// Reads `file` as `import` says. A plain picture (no GIF, no animated PNG) is
// left for the writer: `taken` is false then.
Status ReadImport(const std::string& file, const ImportSource& import, Imported& out, bool& taken,
                  std::vector<std::string>& inputs) {
  // Stays false on each early success, which tells the caller to keep the entry as it was.
  taken = false;
  std::vector<uint8_t> bytes;
  const std::string prefix = "\"" + file + "\": ";
  // Moves the pictures into shared pointers, so that a frame repeated in a sequence or used by
  // several tags shares one set of pixels.
  auto keep = [&](std::vector<BgraPicture>& frames) {
    for (BgraPicture& f : frames) out.frames.push_back(std::make_shared<BgraPicture>(std::move(f)));
  };
  if (import.kind == ImportKind::File) {
    // A still picture, or one that cannot be read, is the writer's. A GIF is
    // always read through the import; a PNG only when animated.
    if (!ReadWhole(file, bytes, kKindBytes)) return Status::Success();
    const AnimationKind kind = AnimationKindOf(bytes);
    if (kind == AnimationKind::None) return Status::Success();
    // The first read stopped at kKindBytes, enough for the kind but perhaps not for the frames, so
    // the file is read again in full.
    if (!ReadWhole(file, bytes)) return Status::Failure(prefix + "cannot be read");
    Animation animation;
    if (Status s = DecodeAnimation(bytes, kind, animation); !s.Ok()) return s.Within(prefix);
    out.what = AnimationKindName(kind);
    keep(animation.frames);
    out.durationsMs = std::move(animation.durationsMs);
    taken = true;
    return Status::Success();
  }
  if (import.kind == ImportKind::Sheet) {
    if (!ReadWhole(file, bytes)) return Status::Failure("cannot read \"" + file + "\"");
    BgraPicture sheet;
    if (!IsPng(bytes)) return Status::Failure(prefix + "a sheet must be a PNG file");
    if (Status s = DecodePng(bytes, sheet); !s.Ok()) return s.Within(prefix);
    std::vector<BgraPicture> frames;
    if (Status s = CutSheet(sheet, import.sheet, frames); !s.Ok()) return s.Within(prefix);
    out.what = "sheet of " + std::to_string(sheet.width) + " x " + std::to_string(sheet.height);
    keep(frames);
    taken = true;
    return Status::Success();
  }
  // Neither a plain file nor a sheet: from here on the file is taken as an Aseprite export in
  // JSON.
  if (!ReadWhole(file, bytes)) return Status::Failure("cannot read \"" + file + "\"");
  AsepriteExport sprite;
  if (Status s = ReadAsepriteExport(std::string(bytes.begin(), bytes.end()), sprite); !s.Ok())
    return s.Within(prefix);
  // A relative sheet name counts from the folder of the JSON file, not from the working directory:
  // "art/walk.json" naming "walk.png" reads "art/walk.png".
  fs::path sheetPath = fs::path(sprite.image);
  if (sheetPath.is_relative()) sheetPath = fs::path(file).parent_path() / sheetPath;
  const std::string sheetFile = sheetPath.lexically_normal().string();
  // Recorded before the sheet is opened, so it is listed even when reading it fails.
  inputs.push_back(sheetFile);
  std::vector<uint8_t> sheetBytes;
  if (!ReadWhole(sheetFile, sheetBytes))
    return Status::Failure(prefix + "cannot read its sheet \"" + sheetFile + "\" (meta.image)");
  BgraPicture sheet;
  if (!IsPng(sheetBytes))
    return Status::Failure(prefix + "its sheet \"" + sheetFile + "\" is not a PNG file");
  if (Status s = DecodePng(sheetBytes, sheet); !s.Ok())
    return s.Within(prefix + "its sheet \"" + sheetFile + "\": ");
  // A width of 0 means the export gave no size, and then there is nothing to compare. Otherwise a
  // difference is refused, as the frame boxes were measured on a sheet of the stated size.
  if (sprite.sheetWidth && (sprite.sheetWidth != sheet.width || sprite.sheetHeight != sheet.height))
    return Status::Failure(prefix + "meta.size says " + std::to_string(sprite.sheetWidth) + " x " +
                           std::to_string(sprite.sheetHeight) + ", but the sheet \"" + sheetFile +
                           "\" is " + std::to_string(sheet.width) + " x " +
                           std::to_string(sheet.height));
  std::vector<BgraPicture> frames;
  if (Status s = AsepriteFrames(sprite, sheet, frames); !s.Ok()) return s.Within(prefix);
  out.what = "Aseprite export of " + fs::path(sheetFile).filename().string();
  keep(frames);
  // One duration for each frame, zeros included, so that frame numbers index both lists alike.
  // HoldSteps gives up on a sequence with a zero in it.
  for (const AsepriteFrame& f : sprite.frames) out.durationsMs.push_back(f.durationMs);
  out.tags = std::move(sprite.tags);
  // Narrows the tags to the one asked for. ImportActor relies on this: with a tag chosen it plays
  // the front of the list.
  if (!import.tag.empty()) {
    auto it = std::find_if(out.tags.begin(), out.tags.end(),
                           [&](const AsepriteTag& t) { return t.name == import.tag; });
    if (it == out.tags.end()) {
      std::string names;
      for (const AsepriteTag& t : out.tags) AppendListed(names, ", ", t.name);
      return Status::Failure(prefix + "no tag \"" + import.tag + "\" (" +
                             (names.empty() ? "it has no tags" : "its tags: " + names) + ")");
    }
    // Copied out first, because the iterator points into the list that is replaced next.
    const AsepriteTag chosen = *it;
    out.tags = {chosen};
  }
  taken = true;
  return Status::Success();
}

// "100 ms each", "100/200/100 ms".
std::string DurationText(const std::vector<int32_t>& ms) {
  // `ms` must not be empty, since its first entry is read for the text; FrameEntries calls this
  // only when there are durations.
  if (std::all_of(ms.begin(), ms.end(), [&](int32_t d) { return d == ms[0]; }))
    return std::to_string(ms[0]) + " ms each";
  std::string text;
  for (size_t i = 0; i < ms.size() && i < 12; ++i) AppendListed(text, "/", std::to_string(ms[i]));
  return text + (ms.size() > 12 ? "/..." : "") + " ms";
}

// The alpha is the fourth byte of each pixel, so the scan starts at 3 and steps by 4. A pixel
// counts as transparent when its alpha is below kOpaqueFrom, so partly transparent ones above that
// limit do not.
bool AnyTransparent(const std::vector<std::shared_ptr<const BgraPicture>>& frames) {
  for (const auto& f : frames)
    for (size_t i = 3; i < f->bgra.size(); i += 4)
      if (f->bgra[i] < kOpaqueFrom) return true;
  return false;
}

// The frame entries for `order` (frame numbers of the file), held as the
// durations allow; the words for the report about timing go to `timing`.
std::vector<FrameSpec> FrameEntries(const Imported& in, const std::vector<int32_t>& order,
                                    const FrameSpec& entry, std::string& timing) {
  // Durations are gathered in playing order, so only the frames that this sequence plays decide
  // whether the timing can be kept. Each number in `order` must be a valid index into the file's
  // frames.
  std::vector<int32_t> durations;
  if (!in.durationsMs.empty())
    for (int32_t i : order) durations.push_back(in.durationsMs[size_t(i)]);
  std::vector<int32_t> steps = durations.empty() ? std::vector<int32_t>{} : HoldSteps(durations);
  if (durations.empty()) {
    // An empty `steps` has two meanings, kept apart here: the file gave no durations, which needs
    // no remark, or it gave some that HoldSteps could not express, which the report mentions.
    timing.clear();
  } else if (steps.empty()) {
    timing = "durations " + DurationText(durations) +
             " dropped (every frame shows for one step of the show)";
  } else if (std::all_of(steps.begin(), steps.end(), [](int32_t s) { return s == 1; })) {
    timing = "durations " + DurationText(durations) + " kept (one step of the show each)";
  } else {
    std::string held;
    for (size_t i = 0; i < steps.size() && i < 12; ++i)
      AppendListed(held, "/", std::to_string(steps[i]));
    timing = "durations " + DurationText(durations) + " kept as " + held +
             " steps of the show (a frame stored again for each step more)";
  }
  std::vector<FrameSpec> out;
  for (size_t k = 0; k < order.size(); ++k) {
    const std::string suffix = "#" + std::to_string(order[k] + 1);
    FrameSpec frame;
    frame.file = entry.file;
    // The base name is cut, not the suffix, so the frame number survives the length limit: "#12"
    // leaves kMaxFrameName - 3 bytes for the name.
    frame.name = entry.name.substr(0, kMaxFrameName - suffix.size()) + suffix;
    frame.picture = in.frames[size_t(order[k])];
    const int32_t hold = steps.empty() ? 1 : steps[k];
    // Holding a frame means storing its entry again right behind itself. Durations 100/200/100
    // give steps 1/2/1 and so four entries, the middle two with the same name and picture.
    for (int32_t s = 0; s < hold; ++s) out.push_back(frame);
  }
  return out;
}

std::string SizeText(const BgraPicture& p) {
  return std::to_string(p.width) + " x " + std::to_string(p.height);
}

// "3 frames of 32 x 32" (or "... from 16 x 16 to 32 x 32" when they differ).
std::string FramesText(const std::vector<std::shared_ptr<const BgraPicture>>& frames) {
  // The list must hold at least one frame, as the first one's size is the measure for the others.
  std::string text = std::to_string(frames.size()) + (frames.size() == 1 ? " frame" : " frames");
  const BgraPicture& first = *frames.front();
  const bool same = std::all_of(frames.begin(), frames.end(), [&](const auto& f) {
    return f->width == first.width && f->height == first.height;
  });
  return text + " of " + SizeText(first) + (same ? "" : " and other sizes");
}

// An actor's name with `tag` behind it, and the file name to go with it.
Status TagActor(const ActorSpec& actor, const std::string& tag, const std::string& where,
                ActorSpec& out) {
  out = actor;
  out.frames.clear();
  out.name = actor.name + "-" + tag;
  // Only the file name gets the tag with path separators, colons and NULs replaced; the actor's
  // name keeps the tag as written.
  std::string safeTag = tag;
  for (char& c : safeTag)
    if (c == '/' || c == '\\' || c == ':' || c == '\0') c = '_';
  // A file name that follows from the actor's name is built anew from it. Otherwise the tag goes
  // before the extension, so "hero.act" with the tag "run" becomes "hero-run.act"; without a dot,
  // or with only a leading one, it goes at the end.
  if (actor.fileName == actor.name + ".act") {
    out.fileName = actor.name + "-" + safeTag + ".act";
  } else {
    const size_t dot = actor.fileName.rfind('.');
    out.fileName = dot == std::string::npos || dot == 0
                       ? actor.fileName + "-" + safeTag
                       : actor.fileName.substr(0, dot) + "-" + safeTag + actor.fileName.substr(dot);
  }
  if (out.name.size() > kMaxFieldText || out.fileName.size() > kMaxFieldText)
    return Status::Failure(where + ": the actor's name with the tag \"" + tag +
                           "\" is longer than 255 bytes");
  return Status::Success();
}

// The frames of one actor expanded; an actor split by tags adds to `actors`.
Status ImportActor(const ActorSpec& actor, const std::string& where, bool mayMakeActors,
                   std::vector<ActorSpec>& actors, ImportResult& result) {
  // Collects the actor's entries in their old order, those left for the writer and those expanded,
  // and is added to `actors` only once all of them have succeeded.
  ActorSpec expanded = actor;
  expanded.frames.clear();
  for (size_t i = 0; i < actor.frames.size(); ++i) {
    const FrameSpec& entry = actor.frames[i];
    const std::string fp = where + ".frames[" + std::to_string(i) + "]";
    Imported in;
    bool taken = false;
    if (Status s = ReadImport(entry.file, entry.import, in, taken, result.inputs); !s.Ok())
      return s.Within(fp + ": ");
    if (!taken) {
      expanded.frames.push_back(entry);
      continue;
    }
    const std::string name = fs::path(entry.file).filename().string();
    std::string line = name + ": " + in.what + ", " + FramesText(in.frames);
    line += AnyTransparent(in.frames) ? ", transparent pixels take the key colour"
                                      : ", no transparent pixels";
    std::string timing;
    // Splitting happens only when the export has tags and the entry picks none. Past this test, a
    // non-empty tag list therefore holds just the picked tag.
    const bool byTags =
        entry.import.kind == ImportKind::Aseprite && !in.tags.empty() && entry.import.tag.empty();
    if (!byTags) {
      std::vector<int32_t> order;
      if (!in.tags.empty()) {
        order = TagSequence(in.tags.front());
        line += ", tag \"" + in.tags.front().name + "\"";
      } else {
        // Without a tag the frames play in file order: 0, 1, 2 and so on.
        order.resize(in.frames.size());
        std::iota(order.begin(), order.end(), 0);
      }
      std::vector<FrameSpec> frames = FrameEntries(in, order, entry, timing);
      expanded.frames.insert(expanded.frames.end(), frames.begin(), frames.end());
      result.report.push_back(line + (timing.empty() ? "" : ", " + timing));
      continue;
    }
    // One actor for each tag: the project format links the frames of one
    // actor into one sequence, so a tag's sequence needs an actor of its own.
    if (!mayMakeActors)
      return Status::Failure(fp + ": \"" + entry.file +
                             "\" has tags, and an actor file holds one actor: pick one with "
                             "\"tag\"");
    if (actor.frames.size() != 1)
      return Status::Failure(fp + ": \"" + entry.file +
                             "\" has tags and makes one actor for each: give it alone in "
                             "\"frames\", or pick one tag with \"tag\"");
    // Pushed before the loop so that the line about the file stands above the indented lines of
    // its tags.
    result.report.push_back(line);
    for (const AsepriteTag& tag : in.tags) {
      ActorSpec tagged;
      if (Status s = TagActor(actor, tag.name, where, tagged); !s.Ok()) return s;
      // Timing is worked out for each tag by itself, against the shortest duration in that tag, so
      // one tag can keep its durations while another drops them.
      tagged.frames = FrameEntries(in, TagSequence(tag), entry, timing);
      result.report.push_back("  tag \"" + tag.name + "\" (frames " + std::to_string(tag.from + 1) +
                              " to " + std::to_string(tag.to + 1) + "): actor \"" + tagged.name +
                              "\", " + std::to_string(tagged.frames.size()) + " frames" +
                              (timing.empty() ? "" : ", " + timing));
      actors.push_back(std::move(tagged));
    }
    // The split entry is the actor's only one, so `expanded` is still empty and is dropped; the
    // tagged actors take its place.
    return Status::Success();
  }
  actors.push_back(std::move(expanded));
  return Status::Success();
}

// The backdrop or the preview: the first frame of what its file gives.
Status ImportPicture(PictureSlot& slot, const char* where, ImportResult& result) {
  // No file named means the manifest has no such picture, which is not an error.
  if (slot.file.empty()) return Status::Success();
  Imported in;
  bool taken = false;
  if (Status s = ReadImport(slot.file, slot.import, in, taken, result.inputs); !s.Ok())
    return s.Within(std::string(where) + ": ");
  if (!taken) return Status::Success();
  // Later code finds the decoded pixels here; when the file was not taken, the slot is left as it
  // was.
  slot.picture = in.frames.front();
  std::string line = fs::path(slot.file).filename().string() + ": " + in.what + ", " +
                     FramesText(in.frames) + ": the first is the " + where;
  if (in.frames.size() > 1) line += ", the others are left out";
  if (AnyTransparent({in.frames.front()})) line += ", transparent pixels blended over black";
  result.report.push_back(line);
  return Status::Success();
}

}  // namespace

std::vector<int32_t> HoldSteps(const std::vector<int32_t>& durationsMs) {
  // One missing duration drops them all. Refusing zeros here also keeps the divisions by the
  // shortest below from dividing by zero.
  if (durationsMs.empty() ||
      std::find(durationsMs.begin(), durationsMs.end(), 0) != durationsMs.end())
    return {};
  const int32_t shortest = *std::min_element(durationsMs.begin(), durationsMs.end());
  std::vector<int32_t> steps;
  int64_t total = 0;
  for (int32_t d : durationsMs) {
    // Each duration must be a whole multiple of the shortest and at most kMaxHoldSteps times it.
    // 100/200/300 gives 1/2/3, while 100/150 fails on the remainder and 50/450 fails because it
    // needs 9 steps.
    if (d % shortest != 0 || d / shortest > kMaxHoldSteps) return {};
    steps.push_back(d / shortest);
    total += d / shortest;
  }
  // Bounds the entries that repeated frames would add up to. Past the limit the durations are
  // given up and each frame gets one step.
  if (total > kMaxImportFrames) return {};
  return steps;
}

Status ImportFrames(Manifest& manifest, ImportResult& result) {
  // Clears what an earlier call may have left, so the report and inputs belong to this manifest
  // only.
  result = ImportResult{};
  if (manifest.isActorFile) {
    std::vector<ActorSpec> actors;
    if (Status s = ImportActor(manifest.actor, "actor", false, actors, result); !s.Ok()) return s;
    // With mayMakeActors false, a successful ImportActor adds exactly one actor, so the front
    // exists.
    manifest.actor = std::move(actors.front());
    return Status::Success();
  }
  if (Status s = ImportPicture(manifest.backdrop, "backdrop", result); !s.Ok()) return s;
  if (Status s = ImportPicture(manifest.preview, "preview", result); !s.Ok()) return s;
  // Built apart from the manifest's own list, because one actor may become several while the loop
  // still reads the old ones by reference. The new list replaces the old only when every actor has
  // succeeded.
  std::vector<ActorSpec> actors;
  for (size_t i = 0; i < manifest.actors.size(); ++i) {
    const ActorSpec& actor = manifest.actors[i];
    // An actor without frames of its own is passed on untouched, in its place in the order.
    if (!actor.hasFrames) {
      actors.push_back(actor);
      continue;
    }
    if (Status s = ImportActor(actor, "actors[" + std::to_string(i) + "]", true, actors, result);
        !s.Ok())
      return s;
  }
  manifest.actors = std::move(actors);
  return Status::Success();
}

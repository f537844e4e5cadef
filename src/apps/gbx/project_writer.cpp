/*
 * Turns a manifest into the bytes of an actor file, a project or a ZIP package, and writes them to
 * disk. BuildPack expands the imported frames first, then hands the manifest to BuildActorData or
 * BuildProject, and a package wraps the project and its named files through BuildPackage. While
 * building, everything stays in memory: files the project only names collect in a list of
 * NamedFile that goes beside the output or into the archive. CheckPackOutputs compares the planned
 * paths with the inputs and has to run between BuildPack and WritePack, since PackManifest does
 * not call it. Failures travel up as a Status whose text starts with the manifest key concerned.
 */
#include "apps/gbx/project_writer.h"

#include <zip.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#include "apps/gbx/bmp_file.h"
#include "apps/gbx/frame_import.h"
#include "apps/gbx/png_import.h"
#include "engine/project/project_format.h"
#include "platform/headless/atomic_file.h"

namespace fs = std::filesystem;

namespace {

// Packages use a fixed member time so that the same manifest packs the same.
constexpr time_t kMemberTime = 946684800;  // 2000-01-01

// The whole of a regular file; false when it cannot be read.
[[nodiscard]] bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes) {
  // The error_code overload keeps a missing path from throwing. Directories, pipes and devices are
  // turned away here, before anything is opened, because reading one could fail oddly or never
  // end.
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// A picture file as stored bytes: a BMP trimmed to what the player reads, or a
// PNG converted to 24 bits.
Status LoadPicture(const std::string& path, const std::string& where,
                   std::optional<uint32_t> keyBgr, std::vector<uint8_t>& bmp) {
  // The format is told from the file's leading bytes, not from its ending, so a PNG named "a.bmp"
  // is still converted. Only the PNG branch receives keyBgr; a BMP keeps its own pixels.
  std::vector<uint8_t> bytes;
  if (!ReadFile(path, bytes)) {
    return Status::Failure(where + ": cannot read the picture \"" + path + "\"");
  }
  // Both branches put the manifest key and the path in front of the reason, so a message reads
  // like: actors[2].frames[0].file: "walk.png": reason.
  const std::string prefix = where + ": \"" + path + "\": ";
  if (IsPng(bytes)) return PngToBmp(bytes, keyBgr, bmp).Within(prefix);
  BmpSummary summary;
  if (Status s = NormaliseBmp(bytes, summary); !s.Ok()) return s.Within(prefix);
  // NormaliseBmp has edited `bytes` in place, so the buffer itself is the result and is moved
  // rather than copied.
  bmp = std::move(bytes);
  return Status::Success();
}

// A backdrop's or preview's picture: imported pixels, or its file's.
Status LoadSlotPicture(const PictureSlot& slot, const std::string& where,
                       std::vector<uint8_t>& bmp) {
  // An imported picture wins over the slot's file, which may then be a format that LoadPicture
  // cannot read. No key colour is passed in either case, as only actor frames have one.
  if (slot.picture) {
    bmp = PictureToBmp(*slot.picture, std::nullopt);
    return Status::Success();
  }
  return LoadPicture(slot.file, where + ".file", std::nullopt, bmp);
}

// The data of a sound slot's file, at most 2 GB.
Status LoadSound(const SoundSlot& slot, const std::string& where, std::vector<uint8_t>& data) {
  if (!ReadFile(slot.file, data)) {
    return Status::Failure(where + ".file: cannot read the sound \"" + slot.file + "\"");
  }
  // 0x7FFFFFFF is the largest signed 32-bit value, 2147483647; a file of exactly that size still
  // passes.
  if (data.size() > 0x7FFFFFFF) {
    return Status::Failure(where + ".file: the sound is larger than 2 GB");
  }
  return Status::Success();
}

// Adds a named file, refusing unsafe names and two different files of one name.
Status AddNamedFile(std::vector<NamedFile>& files, const std::string& name,
                    std::vector<uint8_t> bytes, const std::string& where) {
  // The names come from the manifest and end up as paths under the output's folder or as archive
  // members, so they are checked before anything is stored. An empty name is refused here too.
  if (!IsSafeRelativeName(name)) {
    return Status::Failure(where + ": \"" + name +
                           "\" cannot be written beside the project (it must be a relative "
                           "name that stays inside the project's directory)");
  }
  // The project itself is the archive member of this name, so a second one would clash with it.
  // The name is refused for unpackaged projects as well, because this function does not know which
  // kind is being built.
  if (name == kPackagedProjectName) {
    return Status::Failure(where + ": \"" + name + "\" is the name of the packaged project");
  }
  // Two slots may share one file: the same name with equal bytes is stored once and counts as
  // success. The same name with different bytes fails, since one would overwrite the other. Names
  // are compared exactly, including case.
  for (const NamedFile& file : files) {
    if (file.name != name) continue;
    if (file.bytes == bytes) return Status::Success();
    return Status::Failure(where + ": \"" + name + "\" is already used for a different file");
  }
  files.push_back({name, std::move(bytes)});
  return Status::Success();
}

// Writes a file whole, making its directory; a failure with the reason.
Status WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  // The result of create_directories is not looked at: a folder that could not be made shows up as
  // the failure of the write that follows, which carries the reason. A bare file name has no
  // parent and skips this step.
  std::error_code ec;
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
  return WriteFileAtomically(path.string(), bytes.data(), bytes.size());
}

// The name under which the slot's picture is written beside a project:
// `name`, with ".bmp" in place of its ending when the picture is a PNG or
// was imported.
std::string WrittenPictureName(const std::string& name, const PictureSlot& slot) {
  // The file is read only to look for the PNG signature. If it cannot be read the name stays
  // unchanged, and the later load of the same file reports the error.
  std::vector<uint8_t> head;
  if (name.empty() || slot.file.empty()) return name;
  if (!slot.picture && (!ReadFile(slot.file, head) || !IsPng(head))) return name;
  // The dot counts as an ending only after the last slash. "art/back.png" has its dot at 8 and
  // slash at 3, giving "art/back.bmp"; "v1.2/back" has its dot at 2 and slash at 4, so it becomes
  // "v1.2/back.bmp" and the folder name survives.
  const size_t dot = name.rfind('.');
  const size_t slash = name.find_last_of("/\\");
  const bool hasEnding = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (hasEnding ? name.substr(0, dot) : name) + ".bmp";
}

// Stores the picture slot's fields (and the picture, where the layout has it).
Status WritePicture(FormatWriter& w, const PictureSlot& slot, const std::string& where,
                    bool isBackdrop, bool embedded, std::vector<NamedFile>& files) {
  // The record is written first, and WritePictureSlot answers whether the layout expects picture
  // bytes straight after it. Those bytes must then be the very next thing written, or everything
  // behind them is read at the wrong offset.
  PictureSlotRecord record;
  // A picture written beside the project is a BMP file, whatever it was
  // made from: a PNG's name takes the ending ".bmp", here and in the project.
  record.name = embedded ? slot.name : WrittenPictureName(slot.name, slot);
  record.present = slot.present;
  record.word1 = slot.word1;
  record.word2 = slot.word2;
  const bool wantsPicture = WritePictureSlot(
      w, isBackdrop ? PictureSlotKind::Backdrop : PictureSlotKind::Preview, embedded, record);
  // A wanted picture without a file has to stop the build, because the reader would otherwise take
  // the following fields for a picture.
  if (wantsPicture) {
    if (slot.file.empty()) {
      return Status::Failure(where + ": a picture \"file\" is needed (" +
                             (isBackdrop ? "present is true, " : std::string()) +
                             "word1 and word2 are 0 in a project that embeds its files)");
    }
    std::vector<uint8_t> bmp;
    if (Status s = LoadSlotPicture(slot, where, bmp); !s.Ok()) return s;
    w.Bytes(bmp.data(), bmp.size());
    return Status::Success();
  }
  if (slot.file.empty()) return Status::Success();
  // The manifest gives a file that this combination of fields leaves out of an embedded project.
  // Failing tells the user, where carrying on would drop the picture silently.
  if (embedded) {
    return Status::Failure(where + ".file: the picture would not be stored (" +
                           (isBackdrop ? "present, " : std::string()) +
                           "word1 and word2 must be 0 for that)");
  }
  // A project that names its files names its pictures too: put the picture
  // beside it under its name.
  if (slot.name.empty()) {
    return Status::Failure(where +
                           ".name: a name is needed to write the picture beside the project");
  }
  // The file is added under record.name, the name already written into the project, not under
  // slot.name. With a PNG source the two differ, and the project would otherwise point at a file
  // that does not exist.
  std::vector<uint8_t> bmp;
  if (Status s = LoadSlotPicture(slot, where, bmp); !s.Ok()) return s;
  return AddNamedFile(files, record.name, std::move(bmp), where + ".name");
}

}  // namespace

// Backslashes and colons are refused on every platform, as they separate folders and name drives
// on Windows. A zero byte would cut the name short in C interfaces such as zip_file_add.
bool IsSafeRelativeName(const std::string& name) {
  if (name.empty() || name.find('\\') != std::string::npos ||
      name.find('\0') != std::string::npos || name.find(':') != std::string::npos)
    return false;
  const fs::path p(name);
  if (p.is_absolute() || name[0] == '/') return false;
  // Whole components are compared, so "a..b" passes while "a/../b" and "./a" are refused.
  for (const fs::path& part : p) {
    const std::string s = part.string();
    if (s == ".." || s == "." || s.empty()) return false;
  }
  return name.back() != '/';
}

// The result is a complete actor file, header included, whether it is stored alone or inside a
// project; BuildProject relies on that and appends it unchanged. On failure `out` may hold a
// partial actor and must not be used.
Status BuildActorData(const ActorSpec& actor, const std::string& where, std::vector<uint8_t>& out) {
  if (!actor.hasFrames) {
    return Status::Failure(where + ": expected \"frames\" (an actor stored here needs its frames)");
  }
  out.clear();
  FormatWriter w(out);
  WriteFileHeader(w, FileHeader{kGambolixMagic, actor.version, kActorFileType});
  ActorFields fields;
  fields.frameCount = int32_t(actor.frames.size());
  fields.rotateInWidth = actor.rotateInWidth;
  fields.frameExtra = actor.frameExtra;
  fields.keyBlue = actor.keyBlue;
  fields.keyGreen = actor.keyGreen;
  fields.keyRed = actor.keyRed;
  fields.keyTolerance = actor.tolerance;
  fields.name = actor.name;
  WriteActorFields(w, fields);
  // The key colour applies only when all three parts lie in 0 to 255; one part outside, such as
  // -1, leaves it unset for picture conversion. Red 255, green 0, blue 128 gives 0xFF0080. The
  // fields written above keep the manifest's raw values either way.
  std::optional<uint32_t> keyBgr;
  auto inByte = [](int32_t v) { return v >= 0 && v <= 255; };
  if (inByte(actor.keyRed) && inByte(actor.keyGreen) && inByte(actor.keyBlue))
    keyBgr = uint32_t(actor.keyBlue) | uint32_t(actor.keyGreen) << 8 | uint32_t(actor.keyRed) << 16;
  for (size_t i = 0; i < actor.frames.size(); ++i) {
    const FrameSpec& frame = actor.frames[i];
    std::vector<uint8_t> bmp;
    if (frame.picture) {
      bmp = PictureToBmp(*frame.picture, keyBgr);
    } else if (Status s = LoadPicture(frame.file, where + ".frames[" + std::to_string(i) + "].file",
                                      keyBgr, bmp);
               !s.Ok()) {
      return s;
    }
    // Each frame is its name followed directly by its BMP, in manifest order, and the count
    // written earlier in the fields must match the number of pairs.
    WriteFrameName(w, frame.name);
    w.Bytes(bmp.data(), bmp.size());
  }
  return Status::Success();
}

Status BuildProject(const Manifest& m, std::vector<uint8_t>& project,
                    std::vector<NamedFile>& files) {
  // Sections are written strictly in the order the format reads them: header, flags, sounds,
  // backdrop, preview, show parameters, actor count, actors. Both outputs are emptied first, and
  // after a failure they may be half filled.
  project.clear();
  files.clear();
  // `embedded` decides the layout from here on, while the manifest's raw value goes into the flags
  // unchanged.
  const bool embedded = EmbedsFiles(m.embedded);
  FormatWriter w(project);
  WriteFileHeader(w, FileHeader{kGambolixMagic, m.version, kProjectFileType});
  ProjectFlags flags;
  flags.bFilesEmbedded = m.embedded;
  flags.bXorMode = m.xorMode;
  for (size_t i = 0; i < m.sounds.size(); ++i) flags.soundNames[i] = m.sounds[i].name;
  flags.bLoopBackgroundTrack = m.loopBackgroundTrack;
  flags.soundsPresent = m.soundsPresent;
  WriteProjectFlags(w, flags);
  for (int i = 0; i < 4; ++i) {
    const SoundSlot& slot = m.sounds[i];
    const std::string where = std::string("sounds.") + kSlotNames[i];
    // A sound file that the chosen fields would leave out is an error instead of a silent loss. It
    // also means that past this point a slot with a non-zero emptyWord has no file.
    if (!slot.file.empty() && (m.soundsPresent == 0 || slot.emptyWord != 0)) {
      return Status::Failure(
          where + ".file: the sound would not be stored (" +
          (m.soundsPresent == 0 ? "sounds.present is false" : "emptyWord is not 0") + ")");
    }
    // Without sounds the project has no slot records at all, so the loop goes on only to check the
    // remaining slots for files given in vain.
    if (m.soundsPresent == 0) continue;
    SoundSlotRecord record;
    record.emptyWord = slot.emptyWord;
    if (record.Stored(embedded)) {
      if (slot.file.empty()) {
        return Status::Failure(where +
                               ": a sound \"file\" is needed (emptyWord is 0 in a "
                               "project that embeds its files)");
      }
      if (Status s = LoadSound(slot, where, record.data); !s.Ok()) return s;
    }
    WriteSoundSlot(w, embedded, record);
    // An embedded sound is already inside the record. Only a project that names its files goes on
    // to queue the sound under the slot's name; a slot without a file just keeps its name in the
    // project.
    if (slot.emptyWord != 0 || embedded) continue;
    if (!slot.file.empty()) {
      std::vector<uint8_t> data;
      if (Status s = LoadSound(slot, where, data); !s.Ok()) return s;
      if (Status s = AddNamedFile(files, slot.name, std::move(data), where + ".name"); !s.Ok())
        return s;
    }
  }
  if (Status s = WritePicture(w, m.backdrop, "backdrop", true, embedded, files); !s.Ok()) return s;
  if (Status s = WritePicture(w, m.preview, "preview", false, embedded, files); !s.Ok()) return s;
  WriteShowParameters(w, m.show);
  WriteActorCount(w, int32_t(m.actors.size()));
  for (size_t i = 0; i < m.actors.size(); ++i) {
    const ActorSpec& actor = m.actors[i];
    const std::string where = "actors[" + std::to_string(i) + "]";
    std::vector<uint8_t> data;
    // Embedded actors follow one another with no file name between them; otherwise only the name
    // goes into the project and the data becomes a separate file.
    if (embedded) {
      if (Status s = BuildActorData(actor, where, data); !s.Ok()) return s;
      w.Bytes(data.data(), data.size());
      continue;
    }
    WriteActorFileName(w, actor.fileName);
    // An entry without frames names an actor file made elsewhere.
    if (!actor.hasFrames) continue;
    if (Status s = BuildActorData(actor, where, data); !s.Ok()) return s;
    if (Status s = AddNamedFile(files, actor.fileName, std::move(data), where + ".fileName");
        !s.Ok())
      return s;
  }
  return Status::Success();
}

// The archive is built in a growing memory buffer, closed, and then copied out with the size
// trailer added. `package` is only touched once the archive is finished.
Status BuildPackage(const std::vector<uint8_t>& project, const std::vector<NamedFile>& files,
                    std::vector<uint8_t>& package) {
  zip_error_t zerror;
  zip_error_init(&zerror);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &zerror);
  zip_t* archive = buffer ? zip_open_from_source(buffer, ZIP_TRUNCATE, &zerror) : nullptr;
  if (!archive) {
    const std::string why =
        std::string("cannot create the archive: ") + zip_error_strerror(&zerror);
    if (buffer) zip_source_free(buffer);
    zip_error_fini(&zerror);
    return Status::Failure(why);
  }
  zip_error_fini(&zerror);
  // zip_close and zip_discard each release the archive's reference to the buffer. This extra
  // reference keeps it alive, so every path below must free it exactly once.
  zip_source_keep(buffer);  // read the finished archive back after closing

  int64_t unpacked = 0;
  // The last argument 0 leaves ownership of the bytes with the caller, and libzip reads them only
  // in zip_close. `project` and `files` must therefore stay unchanged until then.
  auto add = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
    zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    if (!source) return false;
    const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    // The archive takes over the source only when the add succeeds; after a failure it is still
    // ours to free.
    if (index < 0) {
      zip_source_free(source);
      return false;
    }
    zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 9);
    zip_file_set_mtime(archive, zip_uint64_t(index), kMemberTime, 0);
    unpacked += int64_t(bytes.size());
    return true;
  };
  bool ok = add(kPackagedProjectName, project);
  // After the first failure nothing more is added, so zip_strerror below still describes that
  // failure.
  for (const NamedFile& file : files) ok = ok && add(file.name, file.bytes);
  if (!ok) {
    // The message has to be copied before zip_discard, which destroys the archive that owns it.
    const std::string why = std::string("cannot add to the archive: ") + zip_strerror(archive);
    zip_discard(archive);
    zip_source_free(buffer);
    return Status::Failure(why);
  }
  if (zip_close(archive) != 0) {
    const std::string why = std::string("cannot finish the archive: ") + zip_strerror(archive);
    // A failed zip_close leaves the archive open, so it must be discarded as well as the buffer
    // freed.
    zip_discard(archive);
    zip_source_free(buffer);
    return Status::Failure(why);
  }
  // The trailer is a signed 32-bit number, so a larger total could not be stored in it.
  if (unpacked > 0x7FFFFFFF) {
    const std::string why = "the package would unpack to more than 2 GB";
    zip_source_free(buffer);
    return Status::Failure(why);
  }
  package.clear();
  zip_stat_t stat;
  bool read = zip_source_stat(buffer, &stat) == 0 && zip_source_open(buffer) == 0;
  if (read) {
    package.resize(size_t(stat.size));
    // A short read counts as failure, because a truncated archive could not be unpacked.
    read = zip_source_read(buffer, package.data(), stat.size) == zip_int64_t(stat.size);
    zip_source_close(buffer);
  }
  zip_source_free(buffer);
  if (!read) {
    return Status::Failure("cannot read the finished archive back");
  }
  // The trailer comes after the archive and counts unpacked bytes, not the archive's size. A
  // project of 600 bytes with one file of 400 gives 1000, stored as E8 03 00 00.
  FormatWriter(package).I32(int32_t(unpacked));
  return Status::Success();
}

Status BuildPack(const Manifest& manifest, const PackOptions& options, PackOutput& output) {
  // Resetting the output first means that no files or reports from an earlier build survive, even
  // when this one is refused.
  output = PackOutput{};
  if (manifest.isActorFile && (options.files || options.package || manifest.package)) {
    return Status::Failure(
        "an actor manifest makes an actor file; --files and --package do not apply");
  }
  // The import rewrites the manifest, so it works on a copy and the caller's stays as it was.
  Manifest m = manifest;
  ImportResult imported;
  if (Status s = ImportFrames(m, imported); !s.Ok()) return s;
  output.imported = std::move(imported.report);
  output.inputs = std::move(imported.inputs);
  if (m.isActorFile) return BuildActorData(m.actor, "actor", output.bytes);
  const bool package = options.package || m.package;
  // The option overrides the manifest before BuildProject reads the value, and holds for packages
  // too: the named files then go into the archive.
  if (options.files) m.embedded = 0;
  std::vector<uint8_t> project;
  std::vector<NamedFile> files;
  if (Status s = BuildProject(m, project, files); !s.Ok()) return s;
  // For a package `beside` stays empty, since the named files are already members of the archive.
  if (package) return BuildPackage(project, files, output.bytes);
  output.bytes = std::move(project);
  output.beside = std::move(files);
  return Status::Success();
}

std::vector<std::string> ManifestInputs(const Manifest& m) {
  std::vector<std::string> inputs;
  // Empty paths are skipped: they mean a slot without a file or a frame that came from somewhere
  // else. A path used twice is listed twice, which does no harm to the comparisons made with it.
  auto add = [&](const std::string& file) {
    if (!file.empty()) inputs.push_back(file);
  };
  auto addActor = [&](const ActorSpec& actor) {
    for (const FrameSpec& frame : actor.frames) add(frame.file);
  };
  addActor(m.actor);
  for (const SoundSlot& slot : m.sounds) add(slot.file);
  add(m.backdrop.file);
  add(m.preview.file);
  for (const ActorSpec& actor : m.actors) addActor(actor);
  return inputs;
}

Status CheckPackOutputs(const std::vector<std::string>& inputs, const std::string& outPath,
                        const PackOutput& output, bool force) {
  const fs::path dir = fs::path(outPath).parent_path();
  // The output path goes last, so that loops ending at i + 1 < size cover just the files beside it
  // and index i matches output.beside[i].
  std::vector<std::string> outputs;
  for (const NamedFile& file : output.beside) outputs.push_back((dir / file.name).string());
  outputs.push_back(outPath);
  std::error_code ec;
  const fs::path outWhere = fs::absolute(outPath, ec).lexically_normal();
  for (size_t i = 0; i + 1 < outputs.size(); ++i) {
    // Comparing normalised paths catches a clash before either file exists, such as "out/a.apj"
    // and "out/./a.apj". SameFile adds the case of two spellings or links that lead to one
    // existing file.
    if (fs::absolute(outputs[i], ec).lexically_normal() == outWhere ||
        SameFile(outputs[i], outPath))
      return Status::Failure(outPath + " is also the name of a file written beside it (" +
                             output.beside[i].name + ")");
  }
  for (const std::string& out : outputs) {
    for (const std::string& in : inputs) {
      if (SameFile(out, in))
        return Status::Failure("the output " + out + " is the input " + in +
                               "; write it somewhere else");
    }
  }
  // `force` lifts only the check below; overwriting an input is refused above in any case.
  if (force) return Status::Success();
  for (size_t i = 0; i + 1 < outputs.size(); ++i) {
    // symlink_status does not follow links, so a link whose target is missing also counts as
    // present. The output itself is not tested and may replace an earlier one.
    if (fs::exists(fs::symlink_status(outputs[i], ec)))
      return Status::Failure(outputs[i] +
                             " is already there and was not written by this pack; give --force "
                             "to replace it, or write the project into another folder");
  }
  return Status::Success();
}

Status WritePack(const std::string& outPath, const PackOutput& output) {
  const fs::path dir = fs::path(outPath).parent_path();
  // The output goes last, so it is not replaced until every file it names is in place. A failure
  // stops here and leaves the files already written.
  for (const NamedFile& file : output.beside)
    if (Status s = WriteBytes(dir / file.name, file.bytes); !s.Ok()) return s;
  return WriteBytes(outPath, output.bytes);
}

Status PackManifest(const Manifest& manifest, const std::string& outPath,
                    const PackOptions& options) {
  PackOutput output;
  if (Status s = BuildPack(manifest, options, output); !s.Ok()) return s;
  return WritePack(outPath, output);
}

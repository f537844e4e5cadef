/*
 * Fetches a movie's preview picture by running the ordinary project loader in preview mode on
 * throwaway state. The first two bytes decide the source: "PK" means a package, whose project is
 * decompressed into memory, and anything else is read directly as a project. Either way the loader
 * sees a ByteStream, and the picture is moved out of the temporary content before that is
 * destroyed.
 */
#include "engine/project/preview_picture.h"

#include <zip.h>

#include <cstdio>
#include <vector>

#include "engine/core/byte_stream.h"
#include "engine/core/process_state.h"
#include "engine/imaging/image.h"
#include "engine/project/package.h"
#include "engine/project/project_content.h"
#include "engine/project/project_loader.h"
#include "engine/project/show_parameters.h"

namespace {

// A packaged project larger than this is no project: refuse to hold it.
constexpr zip_uint64_t kMaxPackagedProject = zip_uint64_t(256) << 20;

// The bytes of the package's "GBXxxx.apj"; empty when there is none.
std::vector<uint8_t> PackagedProject(const std::string& path) {
  std::vector<uint8_t> bytes;
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (!archive) return bytes;
  zip_stat_t stat;
  const zip_int64_t index = zip_name_locate(archive, kPackagedProjectName, ZIP_FL_NOCASE);
  // The recorded size is checked before it is used to allocate the buffer.
  if (index >= 0 && zip_stat_index(archive, zip_uint64_t(index), 0, &stat) == 0 &&
      (stat.valid & ZIP_STAT_SIZE) && stat.size > 0 && stat.size <= kMaxPackagedProject) {
    if (zip_file_t* member = zip_fopen_index(archive, zip_uint64_t(index), 0)) {
      bytes.resize(size_t(stat.size));
      // A short read counts as no project, so the caller never parses a partly filled buffer.
      if (zip_fread(member, bytes.data(), stat.size) != zip_int64_t(stat.size)) bytes.clear();
      zip_fclose(member);
    }
  }
  zip_discard(archive);
  return bytes;
}

}  // namespace

std::unique_ptr<Image> LoadPreviewPicture(const std::string& path, Services& services) {
  std::unique_ptr<FileStream> file = FileStream::Open(path);
  if (!file) return nullptr;
  uint8_t head[2] = {};
  const bool package = file->Read(head, 2) == 2 && head[0] == 'P' && head[1] == 'K';
  // Declared before the stream so that it is destroyed after it.
  std::vector<uint8_t> packaged;
  std::unique_ptr<ByteStream> stream;
  if (package) {
    file.reset();
    packaged = PackagedProject(path);
    if (packaged.empty()) return nullptr;
    stream = std::make_unique<MemoryStream>(packaged);
  } else {
    // The signature test consumed two bytes, and the loader has to start at the first.
    if (!file->Seek(0)) return nullptr;
    stream = std::move(file);
  }
  ProcessState process;
  process.bPreviewMode = true;  // the loader stops behind the preview picture
  ShowParameters show;
  ProjectContent project;
  // A longer path is cut to fit the array and still ends in a zero.
  std::snprintf(project.szProjectPath, sizeof project.szProjectPath, "%s", path.c_str());
  ProjectLoad load{services, nullptr, nullptr, process, show, project, 24, {}};
  if (!ReadProjectStream(load, *stream)) return nullptr;
  return std::move(project.pPreviewPicture);
}

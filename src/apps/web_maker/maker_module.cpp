// The movie maker page's bindings: the in-memory steps of `gbx pack` and
// `gbx inspect` (apps/gbx/movie_maker.h) called from JavaScript. Bytes
// travel as Uint8Arrays; every answer is an object with `ok` and, on
// failure, `message`, so that the page shows the tool's own words.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include "apps/gbx/manifest.h"
#include "apps/gbx/movie_maker.h"

using emscripten::val;

namespace {

std::vector<uint8_t> FromArray(const val& array) {
  return emscripten::convertJSArrayToNumberVector<uint8_t>(array);
}

// A copy the page keeps (a view of the module's memory would move with it).
val ToArray(const std::vector<uint8_t>& bytes) {
  return val(emscripten::typed_memory_view(bytes.size(), bytes.data())).call<val>("slice");
}

val Lines(const std::vector<std::string>& lines) {
  val array = val::array();
  for (const std::string& line : lines) array.call<void>("push", line);
  return array;
}

val Answer(const Status& status) {
  val answer = val::object();
  answer.set("ok", status.Ok());
  if (!status.Ok()) answer.set("message", status.Message());
  return answer;
}

// The pictures and sounds the page holds, under the names its manifest uses.
class MakerFiles {
 public:
  void Add(const std::string& name, const val& bytes) { files_.Add(name, FromArray(bytes)); }
  void Clear() { files_ = MemoryFiles(); }

  // {ok, message, bytes, warnings}: the movie the manifest text describes.
  val Make(const std::string& manifestText) const {
    MadeMovie movie;
    const Status made = MakeMovie(manifestText, files_, movie);
    val answer = Answer(made);
    if (made.Ok()) answer.set("bytes", ToArray(movie.bytes));
    answer.set("warnings", Lines(movie.warnings));
    return answer;
  }

 private:
  MemoryFiles files_;
};

// {ok, message, manifest, files: [{name, bytes}], notes}: a movie opened.
val Open(const val& bytes, const std::string& label) {
  OpenedMovie movie;
  const Status opened = OpenMovie(FromArray(bytes), label, movie);
  val answer = Answer(opened);
  if (!opened.Ok()) return answer;
  answer.set("manifest", movie.manifestText);
  val files = val::array();
  for (const NamedFile& file : movie.files) {
    val entry = val::object();
    entry.set("name", file.name);
    entry.set("bytes", ToArray(file.bytes));
    files.call<void>("push", entry);
  }
  answer.set("files", files);
  answer.set("notes", Lines(movie.notes));
  return answer;
}

// The manifest's names of the show parameters, in file order.
val ShowParameterNames() {
  std::vector<std::string> names(kShowParameterNames.begin(), kShowParameterNames.end());
  return Lines(names);
}

}  // namespace

EMSCRIPTEN_BINDINGS(gbx_maker) {
  emscripten::class_<MakerFiles>("MakerFiles")
      .constructor<>()
      .function("add", &MakerFiles::Add)
      .function("clear", &MakerFiles::Clear)
      .function("make", &MakerFiles::Make);
  emscripten::function("openMovie", &Open);
  emscripten::function("showParameterNames", &ShowParameterNames);
}

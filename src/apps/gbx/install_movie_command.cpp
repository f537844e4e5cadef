// `gbx install-movie FILE [--force]`: copies a movie into the user's movie
// library, the folder the desktop saver picks its movies from, making the
// folder when it is missing. The copy is written beside its final name and
// renamed over it only once complete (AtomicFile), so that a saver starting meanwhile
// never plays half a movie and a failed copy leaves the library as it was.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "apps/gbx/commands.h"
#include "engine/core/status.h"
#include "engine/project/project_format.h"
#include "platform/headless/atomic_file.h"
#include "platform/posix/movie_library.h"

namespace {

namespace fs = std::filesystem;

std::string SystemError(const std::string& what) { return what + ": " + std::strerror(errno); }

// A descriptor closed when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  int Get() const { return fd_; }

 private:
  int fd_;
};

// Up to `size` bytes into `buffer`; the count read, or -1 on an error.
ssize_t ReadSome(int fd, char* buffer, size_t size) {
  ssize_t n;
  do {
    n = read(fd, buffer, size);
  } while (n < 0 && errno == EINTR);
  return n;
}

// Whether the files open on `a` and `b` hold the same bytes.
[[nodiscard]] bool SameContent(int a, int b) {
  std::vector<char> x(1 << 16), y(1 << 16);
  for (;;) {
    const ssize_t n = ReadSome(a, x.data(), x.size());
    if (n < 0) return false;
    size_t got = 0;
    while (got < size_t(n)) {
      const ssize_t m = ReadSome(b, y.data() + got, size_t(n) - got);
      if (m <= 0) return false;
      got += size_t(m);
    }
    if (std::memcmp(x.data(), y.data(), size_t(n)) != 0) return false;
    if (n == 0) return ReadSome(b, y.data(), 1) == 0;
  }
}

// Copies the file open on `from` (read from its start) to `target`, replaced
// whole as every output of the tool is.
Status CopyInto(int from, const std::string& target) {
  AtomicFile to(target);
  if (Status opened = to.Open(); !opened.Ok()) return opened;
  if (lseek(from, 0, SEEK_SET) != 0) return Status::Failure(SystemError("cannot read the movie"));
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t n = ReadSome(from, buffer.data(), buffer.size());
    if (n < 0) return Status::Failure(SystemError("cannot read the movie"));
    if (n == 0) break;
    if (!to.Write(buffer.data(), size_t(n)))
      return Status::Failure(SystemError("cannot write " + target));
  }
  return to.Commit();
}

// What install-movie did, for its message.
enum class Installed { Copied, Replaced, AlreadyThere };

Status InstallMovie(const std::string& file, bool force, std::string& target,
                    Installed& installed) {
  Fd from(open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (from.Get() < 0) return Status::Failure(SystemError("cannot open " + file));
  struct stat source;
  if (fstat(from.Get(), &source) != 0 || !S_ISREG(source.st_mode))
    return Status::Failure(file + " is not a movie: it is no regular file");
  uint8_t head[kMovieKindBytes] = {};
  const ssize_t got = ReadSome(from.Get(), reinterpret_cast<char*>(head), sizeof head);
  if (got < 0) return Status::Failure(SystemError("cannot read " + file));
  if (MovieFileKindOf(head, size_t(got)) == MovieFileKind::None)
    return Status::Failure(file +
                           " is not a movie (a project made by gbx pack, or a package of one): "
                           "nothing was installed");

  const std::string library = UserMovieLibrary();
  if (library.empty())
    return Status::Failure("no movie library: neither XDG_DATA_HOME nor HOME is set");
  std::error_code ec;
  fs::create_directories(library, ec);
  if (ec || !IsFolder(library))
    return Status::Failure("cannot make the movie library " + library +
                           (ec ? ": " + ec.message() : ""));

  target = library + "/" + fs::path(file).filename().string();
  installed = Installed::Copied;
  struct stat existing;
  if (lstat(target.c_str(), &existing) == 0) {
    Fd old(S_ISREG(existing.st_mode) ? open(target.c_str(), O_RDONLY | O_CLOEXEC) : -1);
    const bool same = old.Get() >= 0 &&
                      ((existing.st_dev == source.st_dev && existing.st_ino == source.st_ino) ||
                       (lseek(from.Get(), 0, SEEK_SET) == 0 && SameContent(from.Get(), old.Get())));
    if (same) {
      installed = Installed::AlreadyThere;
      return Status::Success();
    }
    if (!force)
      return Status::Failure("the library holds a different " + target +
                             " already: nothing was installed (--force replaces it)");
    installed = Installed::Replaced;
  }
  return CopyInto(from.Get(), target);
}

}  // namespace

void AddInstallMovieCommand(CLI::App& app, CommandWork work) {
  struct Values {
    std::string file;
    bool force = false;
  };
  auto values = std::make_shared<Values>();
  CLI::App* cmd = app.add_subcommand(
      "install-movie",
      "Copy the movie FILE into your movie library, which the desktop saver plays from");
  cmd->add_option("file", values->file, "The movie: a project or a package")->required();
  cmd->add_flag("--force", values->force,
                "Replace a different movie of the same name in the library");
  cmd->callback([values, work]() {
    if (work == CommandWork::CheckOnly) return;
    std::string target;
    Installed installed = Installed::Copied;
    if (const Status done = InstallMovie(values->file, values->force, target, installed);
        !done.Ok()) {
      std::cerr << "gbx install-movie: " << done.Message() << "\n";
      throw CLI::RuntimeError(1);
    }
    switch (installed) {
      case Installed::Copied:
        std::cout << "gbx install-movie: copied " << values->file << " to " << target << "\n";
        break;
      case Installed::Replaced:
        std::cout << "gbx install-movie: replaced " << target << " with " << values->file << "\n";
        break;
      case Installed::AlreadyThere:
        std::cout << "gbx install-movie: " << target << " is this movie already\n";
        break;
    }
  });
}

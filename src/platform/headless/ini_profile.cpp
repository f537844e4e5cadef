#include "platform/headless/ini_profile.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/headless/atomic_file.h"

namespace {

// A profile file larger than this is not a profile file: refuse it rather
// than read it all.
constexpr size_t kMaxProfileBytes = 1 << 20;

struct Lines {
  std::vector<std::string> lines;  // without their '\n'; a '\r' stays
  bool finalNewline = true;
};

// Reads the whole file. False on an error other than a missing file (a
// missing file gives no lines).
// Anything but a regular file (a FIFO, a device, a folder) is never opened:
// opening a FIFO waits for a writer, and a device may act on being opened. A
// file swapped for one between the look and the open is refused too, and the
// open does not wait for it.
[[nodiscard]] bool LoadLines(const std::string& path, Lines& out) {
  out = Lines{};
  struct stat before;
  if (stat(path.c_str(), &before) != 0) return errno == ENOENT;
  if (!S_ISREG(before.st_mode)) return false;
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT;
  struct stat opened;
  if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_ino != before.st_ino ||
      opened.st_dev != before.st_dev) {
    close(fd);
    return false;
  }
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      close(fd);
      return false;
    }
    if (n == 0) break;
    if (text.size() + size_t(n) > kMaxProfileBytes) {
      close(fd);
      return false;
    }
    text.append(buffer, size_t(n));
  }
  close(fd);
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      out.lines.push_back(text.substr(start));
      out.finalNewline = false;
      break;
    }
    out.lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return true;
}

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}

[[nodiscard]] bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// The section a header line opens, or nullopt when the line is no header.
std::optional<std::string> SectionOf(const std::string& line) {
  const std::string t = Trim(line);
  if (t.size() < 2 || t.front() != '[') return std::nullopt;
  const size_t close = t.find(']');
  if (close == std::string::npos) return std::nullopt;
  return Trim(t.substr(1, close - 1));
}

// Splits a "key=value" line; false for comments, blanks and other lines.
[[nodiscard]] bool SplitEntry(const std::string& line, std::string& key, std::string& value) {
  const std::string t = Trim(line);
  if (t.empty() || t[0] == ';' || t[0] == '#') return false;
  const size_t eq = t.find('=');
  if (eq == std::string::npos) return false;
  key = Trim(t.substr(0, eq));
  value = Trim(t.substr(eq + 1));
  return !key.empty();
}

// Index of the first line of `section`'s body and one past its end; false
// when the section is missing.
[[nodiscard]] bool FindSection(const Lines& file, const std::string& section, size_t& begin,
                               size_t& end) {
  for (size_t i = 0; i < file.lines.size(); ++i) {
    const auto name = SectionOf(file.lines[i]);
    if (!name || !SameName(*name, section)) continue;
    begin = i + 1;
    end = begin;
    while (end < file.lines.size() && !SectionOf(file.lines[end])) ++end;
    return true;
  }
  return false;
}

[[nodiscard]] bool FitsOnOneLine(const std::string& s) {
  return s.find_first_of("\r\n") == std::string::npos;
}

// Makes `dir` and its missing parents, private to the user.
[[nodiscard]] bool MakeDirectories(const std::string& dir) {
  if (dir.empty()) return true;
  struct stat st;
  if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  const size_t slash = dir.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !MakeDirectories(dir.substr(0, slash)))
    return false;
  return mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

std::string IniProfile::DefaultPath() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // Only an absolute XDG_CONFIG_HOME counts; a relative one is to be ignored.
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/gambolix/gambolix.ini";
  const char* home = std::getenv("HOME");
  if (home && home[0]) return std::string(home) + "/.config/gambolix/gambolix.ini";
  return {};
}

std::optional<std::string> IniProfile::Read(const std::string& section,
                                            const std::string& key) const {
  if (path_.empty()) return std::nullopt;
  Lines file;
  if (!LoadLines(path_, file)) return std::nullopt;
  size_t begin = 0, end = 0;
  if (!FindSection(file, section, begin, end)) return std::nullopt;
  for (size_t i = begin; i < end; ++i) {
    std::string k, v;
    if (SplitEntry(file.lines[i], k, v) && SameName(k, key)) return v;
  }
  return std::nullopt;
}

bool IniProfile::Write(const std::string& section, const std::string& key,
                       const std::string& value) {
  if (path_.empty() || section.empty() || key.empty()) return false;
  if (!FitsOnOneLine(section) || !FitsOnOneLine(key) || !FitsOnOneLine(value) ||
      section.find(']') != std::string::npos || key.find('=') != std::string::npos)
    return false;

  // Write through a symbolic link to the file it names, so that a link kept
  // by the user stays a link.
  std::string target = path_;
  struct stat lst;
  if (lstat(path_.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
    char resolved[PATH_MAX];
    if (!realpath(path_.c_str(), resolved)) return false;
    target = resolved;
  }

  Lines file;
  if (!LoadLines(target, file)) return false;

  const std::string entry = key + "=" + value;
  size_t begin = 0, end = 0;
  if (FindSection(file, section, begin, end)) {
    bool replaced = false;
    for (size_t i = begin; i < end && !replaced; ++i) {
      std::string k, v;
      if (SplitEntry(file.lines[i], k, v) && SameName(k, key)) {
        const bool crlf = !file.lines[i].empty() && file.lines[i].back() == '\r';
        file.lines[i] = crlf ? entry + "\r" : entry;
        replaced = true;
      }
    }
    if (!replaced) {
      // After the section's last non-blank line, ahead of the blank lines that
      // separate it from the next one.
      size_t at = end;
      while (at > begin && Trim(file.lines[at - 1]).empty()) --at;
      file.lines.insert(file.lines.begin() + ptrdiff_t(at), entry);
    }
  } else {
    if (!file.lines.empty() && !Trim(file.lines.back()).empty()) file.lines.push_back("");
    file.lines.push_back("[" + section + "]");
    file.lines.push_back(entry);
    file.finalNewline = true;
  }

  std::string text;
  for (size_t i = 0; i < file.lines.size(); ++i) {
    text += file.lines[i];
    if (i + 1 < file.lines.size() || file.finalNewline) text += '\n';
  }

  const size_t slash = target.find_last_of('/');
  const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash);
  if (!MakeDirectories(dir)) return false;

  return WriteFileAtomically(target, text.data(), text.size()).Ok();
}

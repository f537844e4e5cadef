/*
 * Runs the programs of the desktop suite and reads their results back. Start forks every child,
 * Xvfb included, and Process and XServer own the pids it returns and reap them. Tests first need a
 * running XServer, whose display string then goes into the children's environment or opens an Xlib
 * connection. Children write to log files, and WaitForText polls those to learn when a picture is
 * ready. Screenshots and gbx renders both end up as RgbPicture, 8 bits a channel, so
 * DifferentPixels can compare them exactly.
 */
#include "desktop_harness.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

extern char** environ;

namespace desktop {
namespace {

namespace fs = std::filesystem;

// A steady clock, so a change of the system time neither shortens nor stretches a deadline.
double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void Sleep(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// The test's environment with `changes` applied.
std::vector<std::string> Environment(const std::map<std::string, std::string>& changes) {
  std::map<std::string, std::string> all;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    // Only the first '=' separates: "A=b=c" gives the key A and the value "b=c".
    const size_t eq = entry.find('=');
    if (eq != std::string::npos) all[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [key, value] : changes) {
    if (value.empty()) {
      all.erase(key);
    } else {
      all[key] = value;
    }
  }
  std::vector<std::string> out;
  for (const auto& [key, value] : all) out.push_back(key + "=" + value);
  return out;
}

// Returns the child's pid, or fork's -1, which the owners' pid_ > 0 checks catch. All strings and
// arrays are built before the fork, so the child allocates nothing and only makes system calls
// before it becomes the new program.
pid_t Start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
            const std::string& logPath, int keepFd = -1) {
  std::vector<std::string> environment = Environment(env);
  std::vector<char*> args, envp;
  // These pointers borrow from argv and environment, which must stay unchanged until execve.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const pid_t pid = fork();
  if (pid != 0) return pid;
  // The child: its own process group, so that nothing it starts outlives it.
  setpgid(0, 0);
  // Appending keeps what earlier runs wrote to the same log; a test that reuses a path and waits
  // for a text must remove the file first.
  const int log = logPath.empty() ? open("/dev/null", O_WRONLY)
                                  : open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  const int none = open("/dev/null", O_RDONLY);
  if (none >= 0) dup2(none, 0);
  if (log >= 0) {
    dup2(log, 1);
    dup2(log, 2);
  }
  // Closes whatever the child inherited, such as the read end of XServer's pipe; only keepFd
  // survives, under the same number.
  for (int fd = 3; fd < 1024; ++fd)
    if (fd != keepFd) close(fd);
  // execve does not search $PATH, so argv[0] must be a path, as FindProgram returns.
  execve(args[0], args.data(), envp.data());
  // Reached only when execve failed. _exit skips the exit handlers and buffered output copied from
  // the test process; a caller sees status 127.
  _exit(127);
}

}  // namespace

std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const std::string candidate = dir + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

TempDir::TempDir() {
  char pattern[] = "/tmp/gbx-desktop-XXXXXX";
  // mkdtemp writes the chosen name into the array itself. On failure path stays empty, and the
  // destructor then removes nothing.
  const char* made = mkdtemp(pattern);
  path = made ? made : "";
}

TempDir::~TempDir() {
  // With an error code, remove_all reports a failed removal there instead of throwing out of the
  // destructor.
  std::error_code ec;
  if (!path.empty()) fs::remove_all(path, ec);
}

XServer::XServer(int32_t width, int32_t height, int32_t depth) {
  const std::string xvfb = FindProgram("Xvfb");
  // Each early return leaves display empty, so Running() is false.
  if (xvfb.empty()) return;
  int fds[2];
  if (pipe(fds) != 0) return;
  // Xvfb picks a free display number and writes it to the descriptor. It
  // must not reset when its last client leaves: a client connecting during a
  // reset is refused, and the pointer goes back to the middle.
  const std::string screen =
      std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
  pid_ = Start({xvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten",
                "tcp", "-noreset"},
               {}, "", fds[1]);
  // The child now holds the only write end, so if Xvfb dies, read returns 0 and the loop stops
  // before its 20 seconds are over.
  close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  const double end = Now() + 20;
  while (Now() < end && number.find('\n') == std::string::npos) {
    if (poll(&p, 1, 200) <= 0) continue;
    char buffer[32];
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    number.append(buffer, size_t(n));
  }
  close(fds[0]);
  const size_t newline = number.find('\n');
  // Only a complete line counts: "99\n" becomes ":99", while digits without their newline may be
  // cut short and are ignored.
  if (newline != std::string::npos && newline > 0) display = ":" + number.substr(0, newline);
}

XServer::~XServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status;
    waitpid(pid_, &status, 0);
  }
}

Process::Process(const std::vector<std::string>& argv,
                 const std::map<std::string, std::string>& env, const std::string& logPath)
    : pid_(Start(argv, env, logPath)) {}

Process::~Process() {
  // Once status_ is set the child has been reaped and its pid may belong to another process, so it
  // must not be signalled.
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGKILL);
    int status;
    waitpid(pid_, &status, 0);
  }
}

// Polls every 20 ms without blocking. waitpid yields a child's status only once, so it is kept in
// status_ for later calls; Wait(0) still checks once.
std::optional<int> Process::Wait(double seconds) {
  const double end = Now() + seconds;
  while (!status_ && pid_ > 0) {
    int status;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      status_ = status;
      break;
    }
    if (Now() >= end) break;
    Sleep(0.02);
  }
  return status_;
}

bool Process::Running() { return !Wait(0).has_value(); }

void Process::Signal(int signal) {
  if (pid_ > 0 && !status_) kill(pid_, signal);
}

int RunProgram(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
               const std::string& logPath) {
  Process process(argv, env, logPath);
  // After a minute without an end the result is -1, and Process's destructor kills the program.
  const std::optional<int> status = process.Wait(60);
  if (!status || !WIFEXITED(*status)) return -1;
  return WEXITSTATUS(*status);
}

std::string ReadFile(const std::string& path) {
  // A file that cannot be opened reads as empty, which lets WaitForText start before the log
  // exists.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool WaitForText(const std::string& path, const std::string& text, double seconds) {
  const double end = Now() + seconds;
  for (;;) {
    if (ReadFile(path).find(text) != std::string::npos) return true;
    if (Now() >= end) return false;
    Sleep(0.05);
  }
}

TestWindow::TestWindow(const std::string& display, int32_t x, int32_t y, int32_t width,
                       int32_t height) {
  Display* d = XOpenDisplay(display.c_str());
  connection_ = d;
  if (!d) return;
  window_ = XCreateSimpleWindow(d, DefaultRootWindow(d), x, y, unsigned(width), unsigned(height), 0,
                                0, WhitePixel(d, DefaultScreen(d)));
  XMapWindow(d, window_);
  // XSync waits until the server has handled the requests, so another client can use the window's
  // id at once.
  XSync(d, False);
}

TestWindow::~TestWindow() {
  if (Display* d = static_cast<Display*>(connection_)) XCloseDisplay(d);
}

void TestWindow::Remap() {
  Display* d = static_cast<Display*>(connection_);
  if (!d || !window_) return;
  XUnmapWindow(d, window_);
  XSync(d, False);
  XMapWindow(d, window_);
  XClearWindow(d, window_);
  XSync(d, False);
}

void TestWindow::Destroy() {
  Display* d = static_cast<Display*>(connection_);
  if (!d || !window_) return;
  XDestroyWindow(d, window_);
  XSync(d, False);
  // With the id at 0, later calls of Remap, Destroy and Capture do nothing.
  window_ = 0;
}

namespace {

// The channel of `pixel` under `mask`, widened to 8 bits by repeating its top
// bits.
uint8_t Channel(unsigned long pixel, unsigned long mask) {
  // Without this the search for the lowest set bit would never end.
  if (mask == 0) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  int width = 0;
  while ((mask >> (shift + width)) & 1) ++width;
  const unsigned value = unsigned((pixel & mask) >> shift);
  if (width >= 8) return uint8_t(value >> (width - 8));
  unsigned result = 0;
  // Copies of the value fill the byte from the top, the last one cut off. Five bits 10110 (22) go
  // in as 22 << 3 = 176, then 22 >> 2 = 5, giving 181 or 10110101.
  for (int filled = 0; filled < 8; filled += width) {
    const int at = 8 - filled - width;
    result |= at >= 0 ? value << at : value >> -at;
  }
  return uint8_t(result);
}

// Any failure returns a picture of width 0. Pixels are stored as R, G, B bytes, row after row
// without padding, whatever the server's own layout.
RgbPicture CaptureDrawable(Display* d, Window window) {
  RgbPicture picture;
  XWindowAttributes attributes;
  if (!d || !window || !XGetWindowAttributes(d, window, &attributes)) return picture;
  XImage* image = XGetImage(d, window, 0, 0, unsigned(attributes.width),
                            unsigned(attributes.height), AllPlanes, ZPixmap);
  if (!image) return picture;
  picture.width = attributes.width;
  picture.height = attributes.height;
  picture.rgb.resize(size_t(picture.width) * size_t(picture.height) * 3);
  uint8_t* out = picture.rgb.data();
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x, out += 3) {
      const unsigned long pixel = XGetPixel(image, x, y);
      out[0] = Channel(pixel, image->red_mask);
      out[1] = Channel(pixel, image->green_mask);
      out[2] = Channel(pixel, image->blue_mask);
    }
  }
  XDestroyImage(image);
  return picture;
}

}  // namespace

RgbPicture TestWindow::Capture() {
  return CaptureDrawable(static_cast<Display*>(connection_), window_);
}

RgbPicture CaptureScreen(const std::string& display) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return RgbPicture{};
  RgbPicture picture = CaptureDrawable(d, DefaultRootWindow(d));
  XCloseDisplay(d);
  return picture;
}

Rendered RenderWithGbx(const RenderRequest& request) {
  std::vector<std::string> argv = {
      request.gbx,
      "render",
      request.movie,
      "--size",
      std::to_string(request.width) + "x" + std::to_string(request.height),
      "--bits",
      std::to_string(request.bits),
      "--frames",
      std::to_string(request.frame + 1),
      "--out",
      request.out};
  if (request.preview) argv.push_back("--preview");
  argv.insert(argv.end(), request.extra.begin(), request.extra.end());
  const std::string log = request.out + ".log";
  Rendered rendered;
  if (RunProgram(argv, {}, log) != 0) {
    rendered.failure = "gbx render failed: " + ReadFile(log);
    return rendered;
  }
  char name[32];
  std::snprintf(name, sizeof name, "/frame%05d.png", request.preview ? 0 : request.frame);
  if (const auto read = ReadPng(request.out + name, rendered.picture); !read.Ok()) {
    rendered.failure = read.Message();
    rendered.picture = {};
  }
  return rendered;
}

int64_t DifferentPixels(const RgbPicture& a, const RgbPicture& b) {
  if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size()) return -1;
  int64_t differ = 0;
  for (size_t i = 0; i + 2 < a.rgb.size(); i += 3) {
    if (std::memcmp(&a.rgb[i], &b.rgb[i], 3) != 0) ++differ;
  }
  return differ;
}

}  // namespace desktop

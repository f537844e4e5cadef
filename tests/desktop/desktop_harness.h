#pragma once
// What the desktop suite needs around the saver: an X server of its own
// (Xvfb, on a display number it picks itself), programs started with a given
// environment, X windows made by the test, and screenshots read back.
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "apps/gbx/png_writer.h"

namespace desktop {

// The full path of `name` on $PATH; empty when it is not installed.
std::string FindProgram(const std::string& name);

// A private directory, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  std::string File(const std::string& name) const { return path + "/" + name; }
  std::string path;
};

// Xvfb with one screen of width x height at `depth` bits.
class XServer {
 public:
  XServer(int32_t width, int32_t height, int32_t depth = 24);
  ~XServer();
  bool Running() const { return pid_ > 0 && !display.empty(); }
  std::string display;  // ":N"

 private:
  pid_t pid_ = -1;
};

// A started program.
class Process {
 public:
  // Starts `argv` with the environment of the test plus `env` (an empty value
  // removes the variable); standard output and error go to `logPath`.
  Process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
          const std::string& logPath);
  ~Process();  // kills the program if it still runs
  pid_t pid() const { return pid_; }
  // Waits up to `seconds` for the end: the wait status, nullopt while it runs.
  std::optional<int> Wait(double seconds);
  bool Running();
  void Signal(int signal);

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// Runs `argv` to its end (at most a minute); its exit status, -1 when it did
// not exit normally.
int RunProgram(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
               const std::string& logPath);

// Waits up to `seconds` for `text` to appear in the file at `path`.
bool WaitForText(const std::string& path, const std::string& text, double seconds);
std::string ReadFile(const std::string& path);

// A top-level window of width x height made on `display` and mapped; the
// connection stays open for as long as the object lives.
class TestWindow {
 public:
  TestWindow(const std::string& display, int32_t x, int32_t y, int32_t width, int32_t height);
  ~TestWindow();
  unsigned long id() const { return window_; }
  // Takes the window off the screen and puts it back, cleared to its
  // background: its content must be drawn again.
  void Remap();
  // Destroys the window.
  void Destroy();
  // The window's pixels as the X server holds them.
  RgbPicture Capture();

 private:
  void* connection_ = nullptr;
  unsigned long window_ = 0;
};

// The number of pixels in which two pictures differ; -1 when their sizes do.
int64_t DifferentPixels(const RgbPicture& a, const RgbPicture& b);

}  // namespace desktop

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

// Xvfb with one screen of width x height at `depth` bits (24: 32-bit XRGB
// pixels; 16: 5-6-5).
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
  // The window's pixels as the X server holds them (as CaptureScreen).
  RgbPicture Capture();

 private:
  void* connection_ = nullptr;
  unsigned long window_ = 0;
};

// What `gbx render` is asked for.
struct RenderRequest {
  std::string gbx;  // the program
  std::string movie;
  int32_t width = 0;
  int32_t height = 0;
  int32_t bits = 0;
  int32_t frame = 0;               // from 0
  bool preview = false;            // the preview in place of a frame
  std::vector<std::string> extra;  // more options
  std::string out;                 // the folder the frames go to; gbx's log goes to out + ".log"
};

// The picture `gbx render` made for `request`; `failure` says why there is
// none (gbx's log, or what is wrong with the PNG), empty when there is.
struct Rendered {
  RgbPicture picture;
  std::string failure;
};
Rendered RenderWithGbx(const RenderRequest& request);

// The root window of `display` as the X server holds it, each channel
// widened to 8 bits by repeating its top bits (as the renders widen 5-6-5).
RgbPicture CaptureScreen(const std::string& display);

// The number of pixels in which two pictures differ; -1 when their sizes do.
int64_t DifferentPixels(const RgbPicture& a, const RgbPicture& b);

}  // namespace desktop

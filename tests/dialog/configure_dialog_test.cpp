// The configuration dialog end to end: the saver's dialog runs on an X server
// of the test's own (Xvfb), xdotool clicks it like a user, the profile file
// under a temporary $XDG_CONFIG_HOME is read back, and the window's pixels are
// read with Xlib. The dialog's debug trace (GBX_DEBUG=1) says where its
// controls are and when a paint has reached the server.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/byte_stream.h"
#include "engine/core/services.h"
#include "engine/imaging/image.h"
#include "platform/headless/headless_host.h"
#include "platform/headless/ini_profile.h"
#include "resources/saver_bitmap.h"

// Last: Xlib defines macros that clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#if defined(GBX_DIALOG_PROGRAM)

namespace {

namespace fs = std::filesystem;

// Guards against a hang only: every wait below ends on an event long before.
constexpr int kHangGuardMs = 20000;

// Under a sanitizer build, what GTK's libraries keep until exit is not a
// leak of the dialog's.
const std::string kLeakOptions =
    "LSAN_OPTIONS=suppressions=" GBX_SOURCE_DIR "/tests/dialog/gtk_leaks.supp";

// A child process whose standard error the test reads line by line.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], 2);
      const int null = open("/dev/null", O_WRONLY);
      if (null >= 0) dup2(null, 1);
      for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
    close(fds[1]);
    fd_ = fds[0];
  }
  ~Child() {
    if (pid_ > 0 && Running()) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) close(fd_);
  }

  // The next line of standard error; nullopt at its end (or on a hang).
  std::optional<std::string> ReadLine() {
    for (;;) {
      const size_t eol = buffer_.find('\n');
      if (eol != std::string::npos) {
        std::string line = buffer_.substr(0, eol);
        buffer_.erase(0, eol + 1);
        return line;
      }
      if (fd_ < 0) return std::nullopt;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, kHangGuardMs) <= 0) return std::nullopt;
      char chunk[512];
      const ssize_t n = read(fd_, chunk, sizeof chunk);
      if (n <= 0) {
        close(fd_);
        fd_ = -1;
        if (buffer_.empty()) return std::nullopt;
        buffer_ += '\n';
      } else {
        buffer_.append(chunk, size_t(n));
      }
    }
  }

  // The first line from now on that starts with `prefix`; nullopt when the
  // stream ends first. Every line read is kept in `log`.
  std::optional<std::string> WaitFor(const std::string& prefix) {
    while (std::optional<std::string> line = ReadLine()) {
      log += *line + "\n";
      if (line->rfind(prefix, 0) == 0) return line;
    }
    return std::nullopt;
  }

  bool Running() {
    if (exited_) return false;
    const pid_t r = waitpid(pid_, &status_, WNOHANG);
    if (r == pid_) exited_ = true;
    return r == 0;
  }
  // The exit status once standard error has ended; -1 when killed.
  int ExitStatus() {
    while (ReadLine()) {
    }
    if (!exited_) {
      waitpid(pid_, &status_, 0);
      exited_ = true;
    }
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }
  pid_t pid() const { return pid_; }

  std::string log;

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  std::string buffer_;
  int status_ = 0;
  bool exited_ = false;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Area {
  int x = 0, y = 0, w = 0, h = 0;
};

// The trace line the dialog writes once it is on the screen.
struct Shown {
  unsigned long window = 0;
  bool checked = false;
  Area box, ok, frame, cancel;
};

std::optional<Shown> ParseShown(const std::string& line) {
  Shown s;
  char state[16] = {};
  if (std::sscanf(line.c_str(),
                  "ConfigureDialog: shown window %lu, box %15[a-z], box at %d,%d %dx%d, "
                  "OK at %d,%d %dx%d, frame at %d,%d %dx%d",
                  &s.window, state, &s.box.x, &s.box.y, &s.box.w, &s.box.h, &s.ok.x, &s.ok.y,
                  &s.ok.w, &s.ok.h, &s.frame.x, &s.frame.y, &s.frame.w, &s.frame.h) != 14) {
    return std::nullopt;
  }
  // Cancel comes last, after the movie's path (which may hold anything).
  const size_t cancel = line.rfind(", Cancel at ");
  if (cancel == std::string::npos ||
      std::sscanf(line.c_str() + cancel, ", Cancel at %d,%d %dx%d", &s.cancel.x, &s.cancel.y,
                  &s.cancel.w, &s.cancel.h) != 4) {
    return std::nullopt;
  }
  s.checked = std::string(state) == "checked";
  return s;
}

class ConfigureDialogTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    int fds[2];
    ASSERT_EQ(pipe2(fds, 0), 0);
    xvfb_ = fork();
    if (xvfb_ == 0) {
      close(fds[0]);
      const int null = open("/dev/null", O_WRONLY);
      if (null >= 0) dup2(null, 1), dup2(null, 2);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten",
             "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    // Xvfb writes the number of the free display it took once it listens.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c;
    while (poll(&p, 1, kHangGuardMs) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    display_ = ":" + number;
    x_ = XOpenDisplay(display_.c_str());
    ASSERT_NE(x_, nullptr) << display_;
  }
  static void TearDownTestSuite() {
    if (x_) XCloseDisplay(x_);
    x_ = nullptr;
    if (xvfb_ > 0) {
      kill(xvfb_, SIGTERM);
      waitpid(xvfb_, nullptr, 0);
    }
  }

  void SetUp() override {
    ASSERT_NE(x_, nullptr);
    char pattern[] = "/tmp/gbx-dialog-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    config_ = pattern;
    // Each dialog opens with the pointer away from it, so that no control
    // is hovered when its pixels are compared.
    Xdotool("mousemove 0 0");
  }
  void TearDown() override { fs::remove_all(config_); }

  std::string IniPath() const { return config_ + "/gambolix/gambolix.ini"; }
  std::optional<std::string> StoredValue() const {
    return IniProfile(IniPath()).Read("EnableSound", "SoundsOn");
  }
  std::optional<std::string> StoredMovie() const {
    return IniProfile(IniPath()).Read("Movie", "Path");
  }

  // `extraEnv`: one more NAME=value for the dialog, or empty.
  std::unique_ptr<Child> OpenDialog(const std::string& extraEnv = "") {
    std::vector<std::string> argv = {GBX_DIALOG_PROGRAM};
    if (std::string(GBX_DIALOG_ARGUMENT) != "") argv.push_back(GBX_DIALOG_ARGUMENT);
    // No movie clips unless a test asks for them (GAMBOLIX_GBX), and those in
    // a cache of the test's own.
    std::vector<std::string> env = {"DISPLAY=" + display_,
                                    "XDG_CONFIG_HOME=" + config_,
                                    "XDG_CACHE_HOME=" + config_ + "/cache",
                                    "GAMBOLIX_GBX=",
                                    "GBX_DEBUG=1",
                                    "GDK_BACKEND=x11",
                                    kLeakOptions};
    if (!extraEnv.empty()) env.push_back(extraEnv);
    return std::make_unique<Child>(argv, env);
  }

  static void Xdotool(const std::string& arguments) {
    const std::string command = "DISPLAY=" + display_ + " xdotool " + arguments;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  static void Click(const Shown& s, const Area& b) {
    Xdotool("mousemove --window " + std::to_string(s.window) + " " + std::to_string(b.x + b.h / 2) +
            " " + std::to_string(b.y + b.h / 2) + " click 1");
  }

  // The window's pixels in `b` as 0xRRGGBB values, rows top-down.
  static std::vector<uint32_t> Capture(const Shown& s, const Area& b) {
    std::vector<uint32_t> pixels;
    XImage* image =
        XGetImage(x_, Window(s.window), b.x, b.y, unsigned(b.w), unsigned(b.h), AllPlanes, ZPixmap);
    if (!image) return pixels;
    for (int y = 0; y < b.h; ++y) {
      for (int x = 0; x < b.w; ++x) pixels.push_back(uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF);
    }
    XDestroyImage(image);
    return pixels;
  }
  // The check box's indicator: the square at the left of its box.
  static std::vector<uint32_t> Indicator(const Shown& s) {
    return Capture(s, Area{s.box.x, s.box.y, s.box.h, s.box.h});
  }

  // What the close box sends.
  static void SendDeleteWindow(const Shown& s) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = Window(s.window);
    e.xclient.message_type = XInternAtom(x_, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(x_, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(x_, Window(s.window), False, NoEventMask, &e);
    XFlush(x_);
  }

  // The frame at `s.frame` shows a black border and, inside it, bitmap 102
  // stretched from its full size over the whole frame.
  static void ExpectStretchedPicture(const Shown& s) {
    const std::unique_ptr<Image> picture = LoadSaverBitmap();
    ASSERT_NE(picture, nullptr);
    ExpectStretched(s, s.frame, *picture);
  }

  // The frame `f` of the window shows a black border and, inside it,
  // `picture` stretched from its full size over the whole frame.
  static void ExpectStretched(const Shown& s, const Area& f, Image& picture) {
    const int32_t pw = picture.Width(), ph = picture.Height();
    // Larger than the pictures on any screen: dialog units outgrow their pixels.
    ASSERT_GT(f.w, pw);
    ASSERT_GT(f.h, ph);
    const std::vector<uint32_t> shot = Capture(s, f);
    ASSERT_EQ(shot.size(), size_t(f.w) * size_t(f.h));

    for (int x = 0; x < f.w; ++x) {
      ASSERT_EQ(shot[size_t(x)], 0u) << "top border at " << x;
      ASSERT_EQ(shot[size_t(f.h - 1) * f.w + x], 0u) << "bottom border at " << x;
    }
    for (int y = 0; y < f.h; ++y) {
      ASSERT_EQ(shot[size_t(y) * f.w], 0u) << "left border at " << y;
      ASSERT_EQ(shot[size_t(y) * f.w + f.w - 1], 0u) << "right border at " << y;
    }

    int compared = 0;
    for (int sy = 2; sy < ph - 2; sy += 9) {
      for (int sx = 2; sx < pw - 2; sx += 9) {
        // The screen pixel whose centre falls in the middle of picture pixel
        // (sx, sy).
        const int x = int((sx + 0.5) * f.w / pw);
        const int y = int((sy + 0.5) * f.h / ph);
        const uint8_t* p = picture.PixelAt(sx, sy);
        const uint32_t expected = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        EXPECT_EQ(shot[size_t(y) * f.w + x], expected) << "picture pixel " << sx << "," << sy;
        ++compared;
      }
    }
    EXPECT_GT(compared, 100);
  }

  // The controls stand where dialog 2003 puts them, in units measured off
  // the frame (120 x 70 units); each is at least its template size.
  static void ExpectTemplateLayout(const Shown& s) {
    const double ux = s.frame.w / 120.0, uy = s.frame.h / 70.0;
    struct Expected {
      const char* name;
      Area got;
      int x, y, w, h;
    };
    const Expected controls[] = {{"OK", s.ok, 31, 108, 50, 14},
                                 {"frame", s.frame, 25, 7, 120, 70},
                                 {"box", s.box, 59, 93, 61, 10},
                                 {"Cancel", s.cancel, 91, 108, 50, 14}};
    for (const Expected& c : controls) {
      EXPECT_NEAR(c.got.x, c.x * ux, 1.5) << c.name;
      EXPECT_NEAR(c.got.y, c.y * uy, 1.5) << c.name;
      EXPECT_GE(c.got.w, c.w * ux - 1.5) << c.name;
      EXPECT_GE(c.got.h, c.h * uy - 1.5) << c.name;
    }
  }

  static inline std::string display_;
  static inline pid_t xvfb_ = -1;
  static inline Display* x_ = nullptr;
  std::string config_;
};

// OK stores the box; the box opens as stored. Three openings: the default
// (checked) is cleared, the cleared box is checked again, and the last one
// closes untouched. The pixels of the box agree with the trace.
TEST_F(ConfigureDialogTest, OkStoresTheBoxAndTheNextOpeningShowsIt) {
  struct Opening {
    bool opensChecked;
    bool click;
    const char* stored;
  };
  const Opening openings[] = {{true, true, "N"}, {false, true, "Y"}, {true, false, "Y"}};
  std::vector<uint32_t> checkedLook, uncheckedLook;
  for (const Opening& o : openings) {
    SCOPED_TRACE(std::string("opening that stores ") + o.stored);
    Xdotool("mousemove 0 0");
    const std::optional<std::string> before = StoredValue();
    std::unique_ptr<Child> dialog = OpenDialog();
    const std::optional<std::string> line = dialog->WaitFor("ConfigureDialog: shown");
    ASSERT_TRUE(line) << dialog->log;
    const std::optional<Shown> shown = ParseShown(*line);
    ASSERT_TRUE(shown) << *line;
    ASSERT_TRUE(dialog->WaitFor("ConfigureDialog: picture painted")) << dialog->log;
    EXPECT_EQ(shown->checked, o.opensChecked);

    std::vector<uint32_t>& look = shown->checked ? checkedLook : uncheckedLook;
    const std::vector<uint32_t> indicator = Indicator(*shown);
    ASSERT_FALSE(indicator.empty());
    if (look.empty()) {
      look = indicator;
    } else {
      EXPECT_EQ(indicator, look) << "the box looks different from its last opening in this state";
    }

    if (o.click) {
      Click(*shown, shown->box);
      ASSERT_TRUE(dialog->WaitFor(o.opensChecked ? "ConfigureDialog: box unchecked"
                                                 : "ConfigureDialog: box checked"))
          << dialog->log;
      // Clicking the box repaints the picture and stores nothing.
      EXPECT_TRUE(dialog->WaitFor("ConfigureDialog: picture painted")) << dialog->log;
      EXPECT_EQ(StoredValue(), before);
    }
    Click(*shown, shown->ok);
    EXPECT_EQ(dialog->ExitStatus(), 0) << dialog->log;
    EXPECT_TRUE(fs::exists(IniPath()));
    EXPECT_EQ(StoredValue(), std::optional<std::string>(o.stored));
  }
  ASSERT_FALSE(checkedLook.empty());
  ASSERT_FALSE(uncheckedLook.empty());
  EXPECT_NE(checkedLook, uncheckedLook);
}

// Cancel, Esc and the close box each close the dialog with the box changed
// and nothing stored: not the box, not the movie. Status 0, as a choice of
// the user's. Enter then presses the default button, OK, which stores.
TEST_F(ConfigureDialogTest, CancelEscAndTheCloseBoxStoreNothing) {
  // A setting of the user's, which no way out but OK may change.
  fs::create_directories(config_ + "/gambolix");
  std::ofstream(IniPath()) << "[EnableSound]\nSoundsOn=Y\n[Movie]\nPath=/mine.apj\n";
  const std::string before = ReadAll(IniPath());
  enum class Way { Cancel, Escape, CloseBox };
  for (const Way way : {Way::Cancel, Way::Escape, Way::CloseBox}) {
    SCOPED_TRACE(int(way));
    Xdotool("mousemove 0 0");
    std::unique_ptr<Child> dialog = OpenDialog();
    const std::optional<std::string> line = dialog->WaitFor("ConfigureDialog: shown");
    ASSERT_TRUE(line) << dialog->log;
    const std::optional<Shown> shown = ParseShown(*line);
    ASSERT_TRUE(shown) << *line;
    ASSERT_TRUE(dialog->WaitFor("ConfigureDialog: picture painted")) << dialog->log;
    EXPECT_TRUE(shown->checked);
    Click(*shown, shown->box);
    ASSERT_TRUE(dialog->WaitFor("ConfigureDialog: box unchecked")) << dialog->log;
    const std::string window = std::to_string(shown->window);
    switch (way) {
      case Way::Cancel:
        Click(*shown, shown->cancel);
        EXPECT_TRUE(dialog->WaitFor("ConfigureDialog: Cancel: nothing stored")) << dialog->log;
        break;
      case Way::Escape:
        Xdotool("mousemove --window " + window + " 4 4");
        Xdotool("windowfocus " + window);
        Xdotool("key Escape");
        EXPECT_TRUE(dialog->WaitFor("ConfigureDialog: Esc: nothing stored")) << dialog->log;
        break;
      case Way::CloseBox:
        SendDeleteWindow(*shown);
        EXPECT_TRUE(dialog->WaitFor("ConfigureDialog: close box: nothing stored")) << dialog->log;
        break;
    }
    EXPECT_EQ(dialog->ExitStatus(), 0) << dialog->log;
    EXPECT_EQ(dialog->log.find("OK stored"), std::string::npos) << dialog->log;
    EXPECT_EQ(ReadAll(IniPath()), before);
  }

  // Enter presses the default button.
  std::unique_ptr<Child> dialog = OpenDialog();
  const std::optional<std::string> line = dialog->WaitFor("ConfigureDialog: shown");
  ASSERT_TRUE(line) << dialog->log;
  const std::optional<Shown> shown = ParseShown(*line);
  ASSERT_TRUE(shown) << *line;
  ASSERT_TRUE(dialog->WaitFor("ConfigureDialog: picture painted")) << dialog->log;
  Click(*shown, shown->box);
  ASSERT_TRUE(dialog->WaitFor("ConfigureDialog: box unchecked")) << dialog->log;
  const std::string window = std::to_string(shown->window);
  Xdotool("mousemove --window " + window + " 4 4");
  Xdotool("windowfocus " + window);
  Xdotool("key Return");
  EXPECT_EQ(dialog->ExitStatus(), 0) << dialog->log;
  EXPECT_EQ(StoredValue(), std::optional<std::string>("N"));
  EXPECT_EQ(StoredMovie(), std::optional<std::string>("/mine.apj"));
}

// An OK that cannot store the setting (here a file stands where its folder
// should be) tells the user and keeps the dialog open; once the way is clear,
// OK stores it and ends the dialog.
TEST_F(ConfigureDialogTest, OkThatCannotStoreSaysSoAndStaysOpen) {
  const std::string blocker = config_ + "/gambolix";
  { std::ofstream(blocker) << "not a folder"; }
  std::unique_ptr<Child> dialog = OpenDialog();
  const std::optional<std::string> line = dialog->WaitFor("ConfigureDialog: shown");
  ASSERT_TRUE(line) << dialog->log;
  const std::optional<Shown> shown = ParseShown(*line);
  ASSERT_TRUE(shown) << *line;
  ASSERT_TRUE(dialog->WaitFor("ConfigureDialog: picture painted")) << dialog->log;

  Click(*shown, shown->ok);
  ASSERT_TRUE(dialog->WaitFor("ConfigureDialog: OK could not store Y")) << dialog->log;
  const std::optional<std::string> failure = dialog->WaitFor("ConfigureDialog: save failure shown");
  ASSERT_TRUE(failure) << dialog->log;
  const size_t at = failure->find(" window ");
  ASSERT_NE(at, std::string::npos) << *failure;
  const std::string message = failure->substr(at + 8);
  EXPECT_TRUE(dialog->Running());
  EXPECT_EQ(dialog->log.find("OK stored"), std::string::npos) << dialog->log;

  Xdotool("mousemove --window " + message + " 4 4");
  Xdotool("windowfocus " + message);
  Xdotool("key Return");
  ASSERT_TRUE(dialog->WaitFor("ConfigureDialog: save failure closed")) << dialog->log;
  EXPECT_TRUE(dialog->Running());
  EXPECT_EQ(std::ifstream(blocker).get(), 'n');  // the file in the way is the user's

  fs::remove(blocker);
  Click(*shown, shown->ok);
  EXPECT_EQ(dialog->ExitStatus(), 0) << dialog->log;
  EXPECT_EQ(StoredValue(), std::optional<std::string>("Y"));
}

// At the desktop's font size and at a larger one (which grows the dialog),
// the controls keep the template's layout and the frame holds bitmap 102
// stretched over all of it under a black border: sample pixels of the
// picture appear where the stretch puts them.
TEST_F(ConfigureDialogTest, LayoutAndPictureFollowTheTemplateAtEveryScale) {
  Area previous;
  for (const char* scaling : {"", "GDK_DPI_SCALE=1.5"}) {
    SCOPED_TRACE(scaling);
    std::unique_ptr<Child> dialog = OpenDialog(scaling);
    const std::optional<std::string> line = dialog->WaitFor("ConfigureDialog: shown");
    ASSERT_TRUE(line) << dialog->log;
    const std::optional<Shown> shown = ParseShown(*line);
    ASSERT_TRUE(shown) << *line;
    ASSERT_TRUE(dialog->WaitFor("ConfigureDialog: picture painted")) << dialog->log;
    ExpectStretchedPicture(*shown);
    ExpectTemplateLayout(*shown);
    // The frame grows with the font.
    EXPECT_GT(shown->frame.w, previous.w);
    EXPECT_GT(shown->frame.h, previous.h);
    previous = shown->frame;
    Click(*shown, shown->ok);
    EXPECT_EQ(dialog->ExitStatus(), 0) << dialog->log;
  }
}

// The movie chooser beside the seed's controls: it opens on the stored movie
// with that movie's preview picture stretched into its frame, shows bitmap 102
// for a folder, and OK stores the path as typed (an emptied path, the
// library, too) and the sound box as before.
TEST_F(ConfigureDialogTest, MovieChooserOpensOnTheStoredMovieAndOkStoresTheTypedOne) {
  const std::string demo = std::string(GBX_BINARY_DIR) + "/demo/demo.apj";
  const std::string folder = config_ + "/movies";
  fs::create_directories(folder);
  ASSERT_TRUE(IniProfile(IniPath()).Write("Movie", "Path", demo));
  std::unique_ptr<Image> preview;
  {
    std::unique_ptr<FileStream> bmp =
        FileStream::Open(std::string(GBX_BINARY_DIR) + "/demo/assets/preview.bmp");
    ASSERT_TRUE(bmp);
    HeadlessHost host;
    Services services(host);
    preview = Image::LoadBmp(*bmp, "preview.bmp", services);
    ASSERT_TRUE(preview);
  }
  struct Opening {
    std::string opensWith, type, painted, stored;
  };
  const Opening openings[] = {
      {demo, folder, "with bitmap 102", folder},
      {folder, "", "with bitmap 102", ""},
  };
  for (const Opening& o : openings) {
    SCOPED_TRACE("opening on " + o.opensWith);
    std::unique_ptr<Child> dialog = OpenDialog();
    const std::optional<std::string> line = dialog->WaitFor("ConfigureDialog: shown");
    ASSERT_TRUE(line) << dialog->log;
    const std::optional<Shown> shown = ParseShown(*line);
    ASSERT_TRUE(shown) << *line;
    Area movieFrame, path;
    char opened[512] = {};
    ASSERT_EQ(std::sscanf(line->c_str() + line->find(", movie frame at"),
                          ", movie frame at %d,%d %dx%d, path at %d,%d %dx%d, movie \"%511[^\"]",
                          &movieFrame.x, &movieFrame.y, &movieFrame.w, &movieFrame.h, &path.x,
                          &path.y, &path.w, &path.h, opened),
              9)
        << *line;
    EXPECT_EQ(opened, o.opensWith);
    const std::string painted = o.opensWith == demo ? "with its picture" : "with bitmap 102";
    const std::optional<std::string> first = dialog->WaitFor("ConfigureDialog: movie preview");
    ASSERT_TRUE(first) << dialog->log;
    EXPECT_NE(first->find(painted), std::string::npos) << *first;
    // The seed's controls keep their places; the chooser stands to their right.
    ExpectTemplateLayout(*shown);
    EXPECT_GT(movieFrame.x, shown->frame.x + shown->frame.w);
    EXPECT_EQ(movieFrame.w, shown->frame.w);
    if (o.opensWith == demo) ExpectStretched(*shown, movieFrame, *preview);

    // Select the path and type another one over it.
    Click(*shown, path);
    Xdotool("key ctrl+a BackSpace");
    if (!o.type.empty()) Xdotool("type --delay 5 '" + o.type + "'");
    ASSERT_TRUE(dialog->WaitFor("ConfigureDialog: movie \"" + o.type + "\"")) << dialog->log;
    const std::optional<std::string> after = dialog->WaitFor("ConfigureDialog: movie preview");
    ASSERT_TRUE(after) << dialog->log;
    EXPECT_NE(after->find(o.painted), std::string::npos) << *after;
    EXPECT_EQ(StoredMovie(), std::optional<std::string>(o.opensWith)) << "stored before OK";
    Click(*shown, shown->ok);
    EXPECT_EQ(dialog->ExitStatus(), 0) << dialog->log;
    EXPECT_EQ(StoredMovie(), std::optional<std::string>(o.stored));
    EXPECT_EQ(StoredValue(), std::optional<std::string>("Y"));
  }
}

// Where gbx is there, the chooser plays a clip of the chosen movie that
// `gbx render --video` makes, in place of its still picture, and keeps it
// for the next opening.
TEST_F(ConfigureDialogTest, MovieChooserPlaysAClipOfTheMovie) {
  const std::string demo = std::string(GBX_BINARY_DIR) + "/demo/demo.apj";
  ASSERT_TRUE(IniProfile(IniPath()).Write("Movie", "Path", demo));
  for (const char* opening : {"made", "from the cache"}) {
    SCOPED_TRACE(opening);
    std::unique_ptr<Child> dialog = OpenDialog("GAMBOLIX_GBX=" GBX_TOOL_PROGRAM);
    const std::optional<std::string> line = dialog->WaitFor("ConfigureDialog: shown");
    ASSERT_TRUE(line) << dialog->log;
    const std::optional<Shown> shown = ParseShown(*line);
    ASSERT_TRUE(shown) << *line;
    Area movieFrame;
    ASSERT_EQ(
        std::sscanf(line->c_str() + line->find(", movie frame at"), ", movie frame at %d,%d %dx%d",
                    &movieFrame.x, &movieFrame.y, &movieFrame.w, &movieFrame.h),
        4)
        << *line;
    std::optional<std::string> painted;
    while ((painted = dialog->WaitFor("ConfigureDialog: movie preview painted")) &&
           painted->find("with its clip") == std::string::npos) {
    }
    ASSERT_TRUE(painted) << dialog->log;
    // The clip plays: the frame changes as its actors move.
    const std::vector<uint32_t> before = Capture(*shown, movieFrame);
    std::vector<uint32_t> after = before;
    for (int wait = 0; wait < 40 && after == before; ++wait) {
      usleep(50000);
      after = Capture(*shown, movieFrame);
    }
    EXPECT_NE(after, before);
    Click(*shown, shown->ok);
    EXPECT_EQ(dialog->ExitStatus(), 0) << dialog->log;
  }
  size_t clips = 0;
  for (const auto& entry : fs::recursive_directory_iterator(config_ + "/cache/gambolix/clips"))
    clips += entry.path().extension() == ".gif";
  EXPECT_EQ(clips, 1u) << "one clip, made once";
}

// The session band opens on the stored minutes and rules. OK refuses
// minutes out of range and a bad rule, naming why and storing nothing, and
// stores what is typed once it is right.
TEST_F(ConfigureDialogTest, SessionBandOpensAsStoredAndOkRefusesOrStores) {
  IniProfile ini(IniPath());
  ASSERT_TRUE(ini.Write("Movie", "CycleMinutes", "10"));
  ASSERT_TRUE(ini.Write("Schedule", "Rule1", "22:00-07:00 = /calm, quiet"));
  std::unique_ptr<Child> dialog = OpenDialog();
  const std::optional<std::string> line = dialog->WaitFor("ConfigureDialog: shown");
  ASSERT_TRUE(line) << dialog->log;
  const std::optional<Shown> shown = ParseShown(*line);
  ASSERT_TRUE(shown) << *line;
  const std::optional<std::string> band = dialog->WaitFor("ConfigureDialog: session shown");
  ASSERT_TRUE(band) << dialog->log;
  Area cycle, quiet, schedule;
  char cycleText[16] = {}, quietText[16] = {};
  int lines = -1;
  ASSERT_EQ(
      std::sscanf(band->c_str(),
                  "ConfigureDialog: session shown, cycle at %d,%d %dx%d, quiet at %d,%d "
                  "%dx%d, schedule at %d,%d %dx%d, cycle \"%15[^\"]\", quiet \"%15[^\"]\", "
                  "%d schedule lines",
                  &cycle.x, &cycle.y, &cycle.w, &cycle.h, &quiet.x, &quiet.y, &quiet.w, &quiet.h,
                  &schedule.x, &schedule.y, &schedule.w, &schedule.h, cycleText, quietText, &lines),
      15)
      << *band;
  EXPECT_STREQ(cycleText, "10");
  EXPECT_STREQ(quietText, "0");
  EXPECT_EQ(lines, 1);
  // The band lies below the seed's controls, which keep their places.
  ExpectTemplateLayout(*shown);
  EXPECT_GT(cycle.y, shown->ok.y + shown->ok.h);

  const auto typeOver = [&](const Area& field, const std::string& text) {
    Click(*shown, field);
    Xdotool("key ctrl+a BackSpace");
    if (!text.empty()) Xdotool("type --delay 5 '" + text + "'");
  };
  struct Refusal {
    const Area* field;
    std::string typed;
    std::string reason;
  };
  const Refusal refusals[] = {
      {&quiet, "1441", "Minutes go from 0"},
      {&cycle, "5x", "Minutes go from 0"},
      {&schedule, "25:00-01:00 = /x", "25:00-01:00 = /x: a time is not HH:MM"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.typed);
    typeOver(*r.field, r.typed);
    Click(*shown, shown->ok);
    const std::optional<std::string> refused = dialog->WaitFor("ConfigureDialog: OK refused: ");
    ASSERT_TRUE(refused) << dialog->log;
    EXPECT_NE(refused->find(r.reason), std::string::npos) << *refused;
    const std::optional<std::string> message = dialog->WaitFor("ConfigureDialog: refusal shown");
    ASSERT_TRUE(message) << dialog->log;
    const std::string window = message->substr(message->find(" window ") + 8);
    EXPECT_EQ(StoredValue(), std::nullopt) << "nothing is stored";
    Xdotool("mousemove --window " + window + " 4 4");
    Xdotool("windowfocus " + window);
    Xdotool("key Return");
    ASSERT_TRUE(dialog->WaitFor("ConfigureDialog: refusal closed")) << dialog->log;
    EXPECT_TRUE(dialog->Running());
    // Put right again for the next case.
    if (r.field != &schedule) typeOver(*r.field, r.field == &cycle ? "10" : "45");
  }
  typeOver(schedule, "09:00-17:00 = /office");
  Xdotool("key Return");  // a new line in the schedule, not OK
  Xdotool("type --delay 5 '22:00-07:00 = /calm, quiet'");
  Click(*shown, shown->ok);
  EXPECT_EQ(dialog->ExitStatus(), 0) << dialog->log;
  EXPECT_EQ(IniProfile(IniPath()).Read("Movie", "CycleMinutes"), std::optional<std::string>("10"));
  EXPECT_EQ(IniProfile(IniPath()).Read("Movie", "QuietAfterMinutes"),
            std::optional<std::string>("45"));
  EXPECT_EQ(IniProfile(IniPath()).Read("Schedule", "Rule1"),
            std::optional<std::string>("09:00-17:00 = /office"));
  EXPECT_EQ(IniProfile(IniPath()).Read("Schedule", "Rule2"),
            std::optional<std::string>("22:00-07:00 = /calm, quiet"));
}

}  // namespace

#else

TEST(ConfigureDialogTest, NeedsTheDesktopBuild) {
  GTEST_SKIP() << "built without GBX_DESKTOP: no dialog to test";
}

#endif

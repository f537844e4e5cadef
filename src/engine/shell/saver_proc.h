#pragma once
// The saver window's procedure: every message of the saver window reaches the
// engine here. It owns the one engine object, runs the timing loop inside the
// start message, and falls back on the default handling that closes the saver
// on user input.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/services.h"
#include "engine/platform/platform.h"
#include "engine/platform/saver_window.h"
#include "engine/shell/viewer.h"

// One run of the saver: the services that outlive any one show (the exit
// request among them), and the engine while the saver window exists. A
// front-end makes one and hands it every message of the saver window.
struct SaverSession {
  explicit SaverSession(Platform& platform_) : platform(platform_), services(platform_.host) {}
  SaverSession(const SaverSession&) = delete;
  SaverSession& operator=(const SaverSession&) = delete;

  Platform& platform;
  Services services;
  // The project the user named, played as given; empty: the saver's own
  // path with "apj" in place of its last three characters.
  std::string projectPath;
  // The engine, or null before window creation and after destruction.
  std::unique_ptr<Viewer> pTheViewer;
  // Set by RunScreenSavers: the timing loop runs as passes of that loop,
  // shared with the other sessions, not nested inside the start message.
  bool sideBySide = false;
  // The timing loop has started. A show made anew while it runs (a second
  // Create) carries on in the same loop rather than starting one inside it.
  bool timing = false;
};

// The identifier and period of the window timer that a full-screen show runs.
inline constexpr uint32_t kSaverTimerId = 116;
inline constexpr uint32_t kSaverTimerPeriodMs = 1;

// The saver's own messages arrive here; `session.platform.window` is the
// saver window. Result: the message's result (0 unless the default handling
// says otherwise).
int64_t ScreenSaverProc(SaverSession& session, const WindowMessage& message);

// The framework's default handling: closes the saver (posts Close) on a key, a
// mouse button, loss of activation or a mouse movement of more than 4 pixels
// (horizontal plus vertical distance from the cursor at window creation),
// none of it in preview mode; a Close destroys the window. Result: 0.
int64_t DefScreenSaverProc(SaverSession& session, const WindowMessage& message);

// The framework's part for a front-end without one of its own: creates the
// window (the Create message), takes and dispatches messages until the window
// has been destroyed or an exit is pending, destroys it if it still exists so
// that the show is torn down, and returns the program's exit code: the
// recorded code of a pending exit, else 0. Whether the show ended on an
// error is session.services.Failed() (a code of 0 does not say: a project
// that cannot be loaded ends with 0 after its message).
[[nodiscard]] int32_t RunScreenSaver(SaverSession& session);

// Several sessions on one thread, each with its own window and engine (one
// show per monitor): every session is created, then each pass dispatches one
// waiting message of every session, and where no session had one, paces and
// runs a frame of every running show in turn, as RunScreenSaver does for one.
// The first show to end, by its input or its own end, ends the others (their
// windows are sent Close); an exit pending in any ends them all at once, and
// one pending after a show's start leaves the shows after it unstarted.
// Result: the first pending exit code among the sessions, else 0. One session
// is run by RunScreenSaver itself.
[[nodiscard]] int32_t RunScreenSavers(const std::vector<SaverSession*>& sessions);

// The process status for the end of a run: 0 when the show ended normally
// (the user's input, the end of a render), 1 when it ended on an error. The
// engine's own code needs more than the 8 bits a status keeps: front-ends
// print it (ShowEndLine).
inline constexpr int kStatusShowFailed = 1;
[[nodiscard]] int ProcessStatus(const SaverSession& session);
// For a run that failed, one line with the show's own exit code where it is
// not 0 and the message that said why (the first error box, or the reason
// the show was marked failed): "the show ended on an error: MESSAGE", "the
// show ended with exit code N: MESSAGE", or without ": MESSAGE" where no box
// said why (the host's report line gives the code's meaning). Empty for a run
// that ended normally.
std::string ShowEndLine(const SaverSession& session);

// The project path for a saver path: the path with its last three characters
// replaced by "apj". False when the path has 255 characters or more (the
// path field holds 256 bytes) or fewer than three.
[[nodiscard]] bool ProjectPathForSaver(const std::string& saverPath, std::string& projectPath);

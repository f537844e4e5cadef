#include "engine/shell/saver_proc.h"

#include <cstdlib>

#include "engine/core/exit_codes.h"
#include "engine/platform/host.h"
#include "engine/shell/viewer.h"

namespace {

// A movement of more than this many pixels (horizontal plus vertical) closes
// the saver.
constexpr int32_t kMouseThreshold = 4;

// Asks the framework to close the saver window.
void PostClose(SaverWindow& window) { window.Post(WindowMessage{SaverMessage::Close, 0, 0}); }

// Horizontal plus vertical distance from `from` to (x, y), held in int32.
int32_t MouseDistance(const CursorPos& from, int64_t x, int64_t y) {
  const int64_t dx = std::llabs(x - from.x), dy = std::llabs(y - from.y);
  const int64_t sum = dx + dy;
  return sum > INT32_MAX ? INT32_MAX : int32_t(sum);
}

// Whether the saver runs in the preview window.
[[nodiscard]] bool InPreview(const SaverSession& session) {
  return session.pTheViewer && session.pTheViewer->process.bPreviewMode;
}

// The program's exit code: the recorded code of a pending exit, else 0.
int32_t ProgramExitCode(const SaverSession& session) {
  return session.services.ExitPending() ? ToInt(session.services.PendingExitCode()) : 0;
}

// Window creation: the command line, the project path, Load and Initialise,
// and the start of the timing loop.
void OnCreate(SaverSession& session) {
  Platform& platform = session.platform;
  Services& services = session.services;
  services.DebugLog("Viewer claims started");
  if (session.pTheViewer) {
    // One window per process; a second creation replaces the first engine,
    // its timer with it (the new show sets its own).
    platform.window->KillTimer(session.pTheViewer->uTimerId);
    session.pTheViewer->Shutdown();
    session.pTheViewer.reset();
  }
  session.pTheViewer = std::make_unique<Viewer>(platform, services);
  Viewer& viewer = *session.pTheViewer;
  viewer.input.ptCreateCursor = platform.host.Cursor();

  SaverWindow& window = *platform.window;
  const std::vector<std::string>& args = window.Arguments();
  if (args.size() < 2 || args[1].size() < 2) {
    services.ExitWithCode(ExitCode::Normal);
    return;
  }
  services.DebugLog("Cmd Line follows:");
  for (const std::string& arg : args) services.DebugLog(arg.c_str());

  viewer.process.bPreviewMode = args[1][1] == 'p';

  std::string projectPath = session.projectPath;
  if (projectPath.empty() && !ProjectPathForSaver(args[0], projectPath)) {
    // The path must leave room for "apj" in the 256-byte path field.
    services.ErrorBox(1, "Unusable screensaver path: program will terminate", args[0].c_str());
    services.ExitWithCode(ExitCode::Normal);
    services.MarkFailed();
    return;
  }
  if (!viewer.Load(projectPath.c_str())) {
    services.ExitWithCode(ExitCode::Normal);
    return;
  }
  viewer.Initialise(&window);
  window.Post(WindowMessage{SaverMessage::StartTimingLoop, 0, 0});
}

// Window destruction: the timer, the tear-down and the end of the program.
void OnDestroy(SaverSession& session) {
  if (!session.pTheViewer) return;
  SaverWindow& window = *session.platform.window;
  window.KillTimer(session.pTheViewer->uTimerId);
  session.pTheViewer->Shutdown();
  session.pTheViewer.reset();
  window.Quit(ProgramExitCode(session));
}

// The timing loop: takes and dispatches every waiting message, and runs a
// frame cycle on every pass that finds the queue empty, until a close request
// has been dispatched or an exit is pending.
void TimingLoop(SaverSession& session) {
  SaverWindow& window = *session.platform.window;
  for (;;) {
    WindowMessage message;
    if (window.Peek(message)) {
      ScreenSaverProc(session, message);
      if (message.message == SaverMessage::Close) return;
      continue;
    }
    if (session.services.ExitPending()) return;
    window.PaceIdlePass();
    if (session.pTheViewer && !InPreview(session)) session.pTheViewer->Tick();
  }
}

// Bookkeeping of mouse-move messages: the first gives the reference
// position; a later one more than the threshold away from it pauses the show
// until the window closes.
void NoteMouseMove(SaverSession& session, int64_t x, int64_t y) {
  if (!session.pTheViewer) return;
  Viewer::InputWatch& input = session.pTheViewer->input;
  if (input.nMouseMoves++ == 0) {
    input.ptMouseReference = CursorPos{int32_t(x), int32_t(y)};
  } else if (MouseDistance(input.ptMouseReference, x, y) > kMouseThreshold) {
    input.bMouseMoved = true;
  }
}

}  // namespace

bool ProjectPathForSaver(const std::string& saverPath, std::string& projectPath) {
  // 255 characters and more are refused: the 256-byte field must keep its
  // terminator with room to spare.
  if (saverPath.size() < 3 || saverPath.size() >= size_t(kPathBytes - 1)) return false;
  projectPath = saverPath.substr(0, saverPath.size() - 3) + "apj";
  return true;
}

int64_t ScreenSaverProc(SaverSession& session, const WindowMessage& message) {
  switch (message.message) {
    case SaverMessage::Create:
      OnCreate(session);
      break;
    case SaverMessage::Destroy:
      OnDestroy(session);
      break;
    case SaverMessage::StartTimingLoop:
      // A show made anew inside the loop keeps the loop it is in; side by
      // side, the sessions' shared loop runs it.
      if (session.timing) return 0;
      session.timing = true;
      if (!session.sideBySide) {
        TimingLoop(session);
        session.timing = false;
      }
      return 0;
    case SaverMessage::EraseBackground:
      if (InPreview(session)) {
        session.pTheViewer->Initialise(session.platform.window);
        return 0;
      }
      break;
    case SaverMessage::MouseMove:
      NoteMouseMove(session, message.wParam, message.lParam);
      break;
    case SaverMessage::MusicNotify:
      // The message is a notice: whether it was one is not needed. It names
      // its device: the end of a replaced show's track (a session that moved
      // on) is not the new show's to act on.
      if (session.pTheViewer && message.lParam == int64_t(session.pTheViewer->music.nDeviceId))
        (void)session.pTheViewer->music.NotifyProc(message);
      break;
    default:
      break;
  }
  return DefScreenSaverProc(session, message);
}

int64_t DefScreenSaverProc(SaverSession& session, const WindowMessage& message) {
  SaverWindow& window = *session.platform.window;
  if (message.message == SaverMessage::Close) {
    // Closing destroys the window, which sends it the destruction message.
    ScreenSaverProc(session, WindowMessage{SaverMessage::Destroy, 0, 0});
    return 0;
  }
  if (InPreview(session)) return 0;
  switch (message.message) {
    case SaverMessage::KeyDown:
    case SaverMessage::MouseButton:
      PostClose(window);
      break;
    case SaverMessage::ActivateApp:
      if (message.wParam == 0) PostClose(window);
      break;
    case SaverMessage::MouseMove:
      if (session.pTheViewer && MouseDistance(session.pTheViewer->input.ptCreateCursor,
                                              message.wParam, message.lParam) > kMouseThreshold) {
        PostClose(window);
      }
      break;
    default:
      break;
  }
  return 0;
}

int32_t RunScreenSaver(SaverSession& session) {
  SaverWindow& window = *session.platform.window;
  ScreenSaverProc(session, WindowMessage{SaverMessage::Create, 0, 0});
  while (session.pTheViewer) {
    WindowMessage message;
    if (window.Peek(message)) {
      ScreenSaverProc(session, message);
    } else if (session.services.ExitPending()) {
      break;
    } else {
      window.PaceIdlePass();
    }
  }
  // A pending exit leaves the window standing: tear the show down so that its
  // temporary files go with it.
  if (session.pTheViewer) ScreenSaverProc(session, WindowMessage{SaverMessage::Destroy, 0, 0});
  return ProgramExitCode(session);
}

int32_t RunScreenSavers(const std::vector<SaverSession*>& sessions) {
  if (sessions.size() == 1) return RunScreenSaver(*sessions.front());
  const auto running = [&sessions] {
    for (const SaverSession* session : sessions)
      if (session->pTheViewer) return true;
    return false;
  };
  const auto exitPending = [&sessions] {
    for (const SaverSession* session : sessions)
      if (session->services.ExitPending()) return true;
    return false;
  };
  for (SaverSession* session : sessions) {
    // A show that could not start ends the run: the others are not started
    // (each would say the same again, one box per monitor).
    if (exitPending()) break;
    session->sideBySide = true;
    ScreenSaverProc(*session, WindowMessage{SaverMessage::Create, 0, 0});
  }
  bool ending = false;  // Close has been sent to every show still running
  while (running()) {
    bool dispatched = false;
    for (SaverSession* session : sessions) {
      if (!session->pTheViewer) continue;
      WindowMessage message;
      if (!session->platform.window->Peek(message)) continue;
      ScreenSaverProc(*session, message);
      dispatched = true;
      if (!session->pTheViewer && !ending) {
        // One show ended: the user's input on one monitor ends every show.
        ending = true;
        for (SaverSession* other : sessions)
          if (other->pTheViewer) PostClose(*other->platform.window);
      }
    }
    if (dispatched) continue;
    if (exitPending()) break;
    for (SaverSession* session : sessions) {
      if (!session->pTheViewer || !session->timing) continue;
      session->platform.window->PaceIdlePass();
      if (session->pTheViewer && !InPreview(*session)) session->pTheViewer->Tick();
    }
  }
  int32_t code = 0;
  for (SaverSession* session : sessions) {
    // A pending exit leaves windows standing: their shows are torn down here.
    if (session->pTheViewer) ScreenSaverProc(*session, WindowMessage{SaverMessage::Destroy, 0, 0});
    session->timing = false;
    if (code == 0) code = ProgramExitCode(*session);
  }
  return code;
}

int ProcessStatus(const SaverSession& session) {
  return session.services.Failed() ? kStatusShowFailed : 0;
}

std::string ShowEndLine(const SaverSession& session) {
  const Services& services = session.services;
  if (!services.Failed()) return std::string();
  const int32_t code = ProgramExitCode(session);
  const std::string& why = services.FailureMessage();
  // A code of 0 says nothing of a failure: the message that ended the show
  // does.
  std::string line = code == 0 ? "the show ended on an error"
                               : "the show ended with exit code " + std::to_string(code);
  if (!why.empty()) line += ": " + why;
  return line;
}

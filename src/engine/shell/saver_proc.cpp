#include "engine/shell/saver_proc.h"

#include <cstdlib>

#include "engine/platform/host.h"
#include "engine/shell/exit_codes.h"
#include "engine/shell/process_state.h"
#include "engine/shell/services.h"
#include "engine/shell/viewer.h"

std::unique_ptr<Viewer> pTheViewer;

namespace {

// A movement of more than this many pixels (horizontal plus vertical) closes
// the saver.
constexpr int32_t kMouseThreshold = 4;

// Asks the framework to close the saver window.
void PostClose(SaverWindow& window) {
  window.Post(WindowMessage{SaverMessage::Close, 0, 0});
}

// Horizontal plus vertical distance from `from` to (x, y), held in int32.
int32_t MouseDistance(const CursorPos& from, int64_t x, int64_t y) {
  const int64_t dx = std::llabs(x - from.x), dy = std::llabs(y - from.y);
  const int64_t sum = dx + dy;
  return sum > INT32_MAX ? INT32_MAX : int32_t(sum);
}

// Window creation: the command line, the project path, Load and Initialise,
// and the start of the timing loop.
void OnCreate(Platform& platform) {
  DebugLog("Viewer claims started");
  if (pTheViewer) {
    // One window per process; a second creation replaces the first engine.
    pTheViewer->Shutdown();
    pTheViewer.reset();
  }
  pTheViewer = std::make_unique<Viewer>(platform);
  Viewer& viewer = *pTheViewer;
  viewer.ptCreateCursor = platform.host.Cursor();

  SaverWindow& window = *platform.window;
  const std::vector<std::string>& args = window.Arguments();
  if (args.size() < 2 || args[1].size() < 2) {
    ExitWithCode(kExitNormal);
    return;
  }
  DebugLog("Cmd Line follows:");
  for (const std::string& arg : args) DebugLog(arg.c_str());

  bPreviewMode = args[1][1] == 'p';

  std::string projectPath;
  if (!ProjectPathForSaver(args[0], projectPath)) {
    // The path must leave room for "apj" in the 256-byte path field.
    ErrorBox(1, "Unusable screensaver path: program will terminate", args[0].c_str());
    ExitWithCode(kExitNormal);
    return;
  }
  if (!viewer.Load(projectPath.c_str())) {
    ExitWithCode(kExitNormal);
    return;
  }
  viewer.Initialise(&window);
  window.Post(WindowMessage{SaverMessage::StartTimingLoop, 0, 0});
}

// Window destruction: the timer, the tear-down and the end of the program.
void OnDestroy(Platform& platform) {
  if (!pTheViewer) return;
  platform.window->KillTimer(pTheViewer->uTimerId);
  pTheViewer->Shutdown();
  pTheViewer.reset();
  platform.window->Quit(ExitPending() ? ExitCode() : 0);
}

// The timing loop: takes and dispatches every waiting message, and runs a
// frame cycle on every pass that finds the queue empty, until a close request
// has been dispatched or an exit is pending.
void TimingLoop(Platform& platform) {
  SaverWindow& window = *platform.window;
  for (;;) {
    WindowMessage message;
    if (window.Peek(message)) {
      ScreenSaverProc(platform, message);
      if (message.message == SaverMessage::Close) return;
      continue;
    }
    if (ExitPending()) return;
    window.PaceIdlePass();
    if (pTheViewer && !bPreviewMode) pTheViewer->Tick();
  }
}

// Bookkeeping of mouse-move messages: the first gives the reference
// position; a later one more than the threshold away from it pauses the show
// until the window closes.
void NoteMouseMove(int64_t x, int64_t y) {
  if (!pTheViewer) return;
  Viewer& viewer = *pTheViewer;
  if (viewer.nMouseMoves++ == 0) {
    viewer.ptMouseReference = CursorPos{int32_t(x), int32_t(y)};
  } else if (MouseDistance(viewer.ptMouseReference, x, y) > kMouseThreshold) {
    viewer.bMouseMoved = 1;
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

int64_t ScreenSaverProc(Platform& platform, const WindowMessage& message) {
  switch (message.message) {
    case SaverMessage::Create:
      OnCreate(platform);
      break;
    case SaverMessage::Destroy:
      OnDestroy(platform);
      break;
    case SaverMessage::StartTimingLoop:
      TimingLoop(platform);
      return 0;
    case SaverMessage::EraseBackground:
      if (bPreviewMode && pTheViewer) {
        pTheViewer->Initialise(platform.window);
        return 0;
      }
      break;
    case SaverMessage::MouseMove:
      NoteMouseMove(message.wParam, message.lParam);
      break;
    case SaverMessage::MusicNotify:
      if (pTheViewer) pTheViewer->music.NotifyProc(message);
      break;
    default:
      break;
  }
  return DefScreenSaverProc(platform, message);
}

int64_t DefScreenSaverProc(Platform& platform, const WindowMessage& message) {
  SaverWindow& window = *platform.window;
  if (message.message == SaverMessage::Close) {
    // Closing destroys the window, which sends it the destruction message.
    ScreenSaverProc(platform, WindowMessage{SaverMessage::Destroy, 0, 0});
    return 0;
  }
  if (bPreviewMode) return 0;
  switch (message.message) {
    case SaverMessage::KeyDown:
    case SaverMessage::MouseButton:
      PostClose(window);
      break;
    case SaverMessage::ActivateApp:
      if (message.wParam == 0) PostClose(window);
      break;
    case SaverMessage::MouseMove:
      if (pTheViewer && MouseDistance(pTheViewer->ptCreateCursor, message.wParam,
                                      message.lParam) > kMouseThreshold) {
        PostClose(window);
      }
      break;
    default:
      break;
  }
  return 0;
}

int32_t RunScreenSaver(Platform& platform) {
  SaverWindow& window = *platform.window;
  ScreenSaverProc(platform, WindowMessage{SaverMessage::Create, 0, 0});
  while (pTheViewer) {
    WindowMessage message;
    if (window.Peek(message)) {
      ScreenSaverProc(platform, message);
    } else if (ExitPending()) {
      break;
    } else {
      window.PaceIdlePass();
    }
  }
  // A pending exit leaves the window standing: tear the show down so that its
  // temporary files go with it.
  if (pTheViewer) ScreenSaverProc(platform, WindowMessage{SaverMessage::Destroy, 0, 0});
  return ExitPending() ? ExitCode() : 0;
}

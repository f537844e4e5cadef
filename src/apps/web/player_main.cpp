// The player's WebAssembly module: the engine on the browser's front-end,
// driven by the page (web/player.js) one pass of the saver's timing loop per
// animation frame. The page reads the canvas's pixels and the rectangles
// written since its last draw straight out of the module's memory.
#include <emscripten.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/exact_math.h"
#include "engine/core/services.h"
#include "engine/imaging/image.h"
#include "engine/platform/platform.h"
#include "engine/project/preview_picture.h"
#include "engine/shell/saver_proc.h"
#include "engine/shell/viewer.h"
#include "platform/web/canvas_screen.h"
#include "platform/web/web_audio.h"
#include "platform/web/web_device.h"
#include "platform/web/web_files.h"
#include "platform/web/web_host.h"
#include "platform/web/web_presenter.h"
#include "platform/web/web_window.h"

namespace {

// The page's input, as gbx_input names it.
enum class PageInput { MouseMove = 0, Key = 1, MouseButton = 2 };

// One show on the page, from gbx_start to its end or the next start.
struct Player {
  Player(const std::string& movie, int32_t width, int32_t height, int32_t bits, bool saver)
      : screen(width, height),
        window({movie, "/s"}, screen),
        presenter(screen),
        device(screen, bits == 8 ? 32 : bits),
        audio(frame),
        platform{host},
        session(platform),
        saverInput(saver) {
    host.screen = ScreenInfo{screen.Width(), screen.Height(), bits, bits == 8};
    platform.window = &window;
    platform.presenter = &presenter;
    platform.device = &device;
    platform.audio = &audio;
    platform.files = &files;
    // The page runs the timing loop's passes itself, one per animation frame.
    session.sideBySide = true;
    session.projectPath = movie;
  }

  // One pass: every waiting message, then a frame unless the show holds.
  // False once the show has ended.
  bool Step() {
    if (!session.pTheViewer) return false;
    WindowMessage message;
    while (window.Peek(message)) {
      ScreenSaverProc(session, message);
      if (!session.pTheViewer) return false;
    }
    if (session.services.ExitPending()) {
      ScreenSaverProc(session, WindowMessage{SaverMessage::Destroy, 0, 0});
      return false;
    }
    if (!session.timing || window.Held()) return true;
    window.PaceIdlePass();
    frame = window.idlePasses;
    if (window.Held()) return true;
    session.pTheViewer->Tick();
    return true;
  }

  void Stop() {
    if (session.pTheViewer) ScreenSaverProc(session, WindowMessage{SaverMessage::Destroy, 0, 0});
  }

  int64_t frame = 0;  // frames shown: the first at set-up, one per pass after
  WebHost host;
  CanvasScreen screen;
  WebWindow window;
  WebPresenter presenter;
  WebDevice device;
  WebAudio audio;
  WebFiles files;
  Platform platform;
  SaverSession session;
  bool saverInput;
};

std::unique_ptr<Player> thePlayer;

}  // namespace

extern "C" {

// Starts `movie` (a path in the in-memory file system) on a screen of
// width x height at `bits` (8, 16, 24 or 32). `saver`: input ends the show,
// as a saver's does. `hold` > 0: the picture holds after that many frames.
// `timeSeconds`: the host's clock (0 draws the frames `gbx render` draws).
// 1 when the show started, 0 when it ended at once (its message went to the
// page's panel).
EMSCRIPTEN_KEEPALIVE int gbx_start(const char* movie, int width, int height, int bits, int saver,
                                   int hold, double timeSeconds) {
  if (thePlayer) thePlayer->Stop();
  thePlayer.reset();
  if (width < 1 || height < 1 || width > 16384 || height > 16384) return 0;
  if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return 0;
  thePlayer = std::make_unique<Player>(movie, width, height, bits, saver != 0);
  Player& player = *thePlayer;
  player.host.timeSeconds = int64_t(timeSeconds);
  player.window.holdAfter = hold > 0 ? hold : 0;
  ScreenSaverProc(player.session, WindowMessage{SaverMessage::Create, 0, 0});
  return player.Step() ? 1 : 0;
}

// One animation frame's pass; 1 while the show runs, 0 once it has ended.
EMSCRIPTEN_KEEPALIVE int gbx_step() { return thePlayer && thePlayer->Step() ? 1 : 0; }

// Frames shown so far.
EMSCRIPTEN_KEEPALIVE double gbx_frame() { return thePlayer ? double(thePlayer->frame) : 0; }

// 1 when the show holds its picture (hold=N reached).
EMSCRIPTEN_KEEPALIVE int gbx_held() { return thePlayer && thePlayer->window.Held() ? 1 : 0; }

// 1 when the show ended on an error (a damaged movie).
EMSCRIPTEN_KEEPALIVE int gbx_failed() {
  return thePlayer && thePlayer->session.services.Failed() ? 1 : 0;
}

// The canvas: width x height pixels, 4 bytes each (red, green, blue, alpha).
EMSCRIPTEN_KEEPALIVE const uint8_t* gbx_pixels() {
  return thePlayer ? thePlayer->screen.Pixels() : nullptr;
}
EMSCRIPTEN_KEEPALIVE int gbx_width() { return thePlayer ? thePlayer->screen.Width() : 0; }
EMSCRIPTEN_KEEPALIVE int gbx_height() { return thePlayer ? thePlayer->screen.Height() : 0; }

// The rectangles written since gbx_rects_taken: gbx_rect_count() of them, each
// left, top, right, bottom.
EMSCRIPTEN_KEEPALIVE const int32_t* gbx_rects() {
  return thePlayer ? thePlayer->screen.Rects().data() : nullptr;
}
EMSCRIPTEN_KEEPALIVE int gbx_rect_count() {
  return thePlayer ? int(thePlayer->screen.Rects().size() / 4) : 0;
}
EMSCRIPTEN_KEEPALIVE void gbx_rects_taken() {
  if (thePlayer) thePlayer->screen.Taken();
}

// Input on the page: `kind` 0 a mouse move to (x, y) from where the pointer
// was when the show started, 1 a key, 2 a mouse button. Only a show started
// as a saver sees it: a player is watched, not left.
EMSCRIPTEN_KEEPALIVE void gbx_input(int kind, int x, int y) {
  if (!thePlayer || !thePlayer->saverInput) return;
  SaverWindow& window = thePlayer->window;
  switch (static_cast<PageInput>(kind)) {
    case PageInput::MouseMove:
      window.Post(WindowMessage{SaverMessage::MouseMove, x, y});
      break;
    case PageInput::Key:
      window.Post(WindowMessage{SaverMessage::KeyDown, 0, 0});
      break;
    case PageInput::MouseButton:
      window.Post(WindowMessage{SaverMessage::MouseButton, 0, 0});
      break;
  }
}

// The page's synthesizer reached the end of the play of `device`.
EMSCRIPTEN_KEEPALIVE void gbx_music_ended(unsigned device) {
  if (thePlayer) thePlayer->audio.PlayEnded(device);
}

// Ends the show; its files in memory go with it.
EMSCRIPTEN_KEEPALIVE void gbx_stop() {
  if (thePlayer) thePlayer->Stop();
}

// Draws the preview picture of `movie` centred on the canvas (the saver's
// end on the page); 0 when the movie has none that can be read.
EMSCRIPTEN_KEEPALIVE int gbx_show_preview(const char* movie) {
  if (!thePlayer) return 0;
  Services services(thePlayer->host);
  const std::unique_ptr<Image> picture = LoadPreviewPicture(movie, services);
  if (!picture || picture->Empty()) return 0;
  CanvasScreen& screen = thePlayer->screen;
  for (int32_t y = 0; y < screen.Height(); ++y)
    for (int32_t x = 0; x < screen.Width(); ++x) screen.Put(x, y, 0, 0, 0);
  screen.Changed(SizeRect(screen.Width(), screen.Height()));
  thePlayer->window.DrawPicture(*picture, (screen.Width() - picture->Width()) / 2,
                                (screen.Height() - picture->Height()) / 2);
  return 1;
}

}  // extern "C"

extern "C" {

// The maths functions the engine's shows call, as this build computes them,
// for the check that the browser rounds as the desktop does: `fn` 0 sin,
// 1 cos, 2 atan2(a, b), 3 sqrt, 4 floor, 5 trunc from the maths library;
// 6 sin, 7 cos, 8 atan2(a, b) the engine's portable ones.
EMSCRIPTEN_KEEPALIVE double gbx_maths(int fn, double a, double b) {
  switch (fn) {
    case 0:
      return std::sin(a);
    case 1:
      return std::cos(a);
    case 2:
      return std::atan2(a, b);
    case 3:
      return std::sqrt(a);
    case 4:
      return std::floor(a);
    case 5:
      return std::trunc(a);
    case 6:
      return ExactSin(a);
    case 7:
      return ExactCos(a);
    case 8:
      return ExactAtan2(a, b);
    default:
      return std::nan("");
  }
}

}  // extern "C"

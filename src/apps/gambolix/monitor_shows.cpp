/*
 * Covers the desktop with one window per display and runs the shows of the chosen ones in a single
 * loop. RunMonitorShows picks the movies, makes the windows with the playing ones first, sets the
 * scales, then gives each show its own host, platform and session and hands the sessions to
 * RunScreenSavers. The shows share one reading of the desktop and the source of next movies, and
 * the first show's idle pass also drives the quiet time and the cycling. Scales must be set before
 * surface sizes are read, and the idle callbacks, which refer to locals, are cleared before the
 * function returns.
 */
#include "apps/gambolix/monitor_shows.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "engine/core/monitor_layout.h"
#include "engine/core/show_scale.h"
#include "engine/shell/saver_proc.h"
#include "engine/shell/session_clock.h"
#include "engine/shell/settings.h"
#include "engine/shell/viewer.h"
#include "platform/headless/span_presenter.h"
#include "platform/posix/posix_files.h"
#include "platform/posix/power_supply.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/sdl_device.h"
#include "platform/sdl/sdl_host.h"
#include "platform/sdl/sdl_window.h"
#include "platform/sdl/x11_desktop.h"
#include "resources/saver_bitmap.h"

namespace {

// Milliseconds of the steady clock, for the session's clock.
int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A display of 1920 by 1080 whose left edge is at 1920 reads 1920x1080+1920+0; a negative edge
// keeps its sign, as in +-1920.
std::string RectText(const Rect& r) {
  return std::to_string(r.Width()) + "x" + std::to_string(r.Height()) + "+" +
         std::to_string(r.left) + "+" + std::to_string(r.top);
}

// The part `area` (root-window coordinates) of the desktop picture.
void CropDesktop(const DesktopPicture& whole, const Rect& area, DesktopPicture& part) {
  part.width = area.Width();
  part.height = area.Height();
  // Black to begin with: pixels of the area outside the picture are skipped below and stay so.
  // With area.left at -10 the first ten columns have sx below 0, and the picture's column 0 lands
  // at x 10.
  part.bgr.assign(size_t(part.width) * size_t(part.height) * 3, 0);
  for (int32_t y = 0; y < part.height; ++y) {
    const int32_t sy = y + area.top;
    if (sy < 0 || sy >= whole.height) continue;
    for (int32_t x = 0; x < part.width; ++x) {
      const int32_t sx = x + area.left;
      if (sx < 0 || sx >= whole.width) continue;
      const uint8_t* from = whole.bgr.data() + (size_t(sy) * size_t(whole.width) + size_t(sx)) * 3;
      std::copy(from, from + 3, part.bgr.data() + (size_t(y) * size_t(part.width) + size_t(x)) * 3);
    }
  }
}

// One window on one display, and the show it plays, if it plays one.
struct MonitorShow {
  MonitorShow() : host(IniProfile::DefaultPath()) {}
  int display = 0;
  Rect bounds;
  SdlHost host;
  std::unique_ptr<SdlSaverWindow> window;
  std::unique_ptr<SdlAudio> audio;
  std::unique_ptr<SdlDevice> device;
  std::unique_ptr<SpanPresenter> span;
  PosixFiles files;
  // Declared after host, which it is built from: members are initialised in the order of their
  // declaration.
  Platform platform{host};
  std::unique_ptr<SaverSession> session;  // null: black, or a part of the stage
};

}  // namespace

std::vector<std::string> MoviesForMonitors(const std::string& first, size_t count,
                                           const MonitorSession& session) {
  std::vector<std::string> movies;
  if (count > 0) movies.push_back(first);
  // The caller has already drawn the first movie, so next is asked count - 1 times, twice for
  // three monitors. A failed call fills only its own place with the first movie.
  while (movies.size() < count) {
    MovieChoice next;
    movies.push_back(session.next && session.next(next) ? next.movie : first);
  }
  return movies;
}

// SDL's video must be running, since the displays are counted here. A single display also goes
// this way when --span or a choice of monitors was given.
bool WantsMonitorShows(const SaverOptions& options) {
  return options.mode == SaverMode::FullScreen &&
         (SDL_GetNumVideoDisplays() > 1 || options.span ||
          options.monitors.kind != MonitorChoice::Kind::All);
}

int RunMonitorShows(const SaverOptions& options, const std::string& saverPath,
                    const std::string& firstMovie, const MonitorSession& moving,
                    DesktopSnapshot* desktop) {
  const int displays = SDL_GetNumVideoDisplays();
  // SDL reports a failure as a negative number, so this catches an error as well as a count of 0.
  if (displays < 1) {
    std::fprintf(stderr, "gambolix: no display: %s\n", SDL_GetError());
    return 1;
  }
  std::vector<size_t> chosen;
  if (const Status ok = ChosenMonitors(options.monitors, size_t(displays), chosen); !ok.Ok()) {
    std::fprintf(stderr, "gambolix: %s\n", ok.Message().c_str());
    return 2;
  }
  // Per display a show, or with --span one for all the chosen ones.
  const size_t showCount = options.span ? 1 : chosen.size();
  const std::vector<std::string> movies = MoviesForMonitors(firstMovie, showCount, moving);

  // Focus passes between our own full-screen windows: none may minimise
  // when it loses it.
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  const std::vector<std::string> arguments = {saverPath, options.modeArgument};
  // Every display gets a window, so that the whole desktop is covered; the
  // playing ones come first, in the order of their displays.
  std::vector<std::unique_ptr<MonitorShow>> windows;
  // With three displays and only the last chosen, chosen is {2} and the order 2, 0, 1. An index
  // into windows is therefore not a display number; show->display keeps that.
  std::vector<int> order;
  order.reserve(size_t(displays));
  for (const size_t d : chosen) order.push_back(int(d));
  for (int d = 0; d < displays; ++d)
    if (std::find(chosen.begin(), chosen.end(), size_t(d)) == chosen.end()) order.push_back(d);
  for (const int d : order) {
    // On the heap, so that its address holds while the vector grows: the platform is given
    // pointers to the struct's own members.
    auto show = std::make_unique<MonitorShow>();
    show->display = d;
    SDL_Rect b;
    if (SDL_GetDisplayBounds(d, &b) != 0) {
      std::fprintf(stderr, "gambolix: cannot read display %d's bounds: %s\n", d + 1,
                   SDL_GetError());
      return 1;
    }
    // SDL gives a corner and a size, Rect takes edges: x 1920 with w 1920 becomes left 1920 and
    // right 3840.
    show->bounds = Rect{b.x, b.y, b.x + b.w, b.y + b.h};
    SdlWindowResult made = SdlSaverWindow::CreateOnDisplay(arguments, d);
    if (!made.window) {
      std::fprintf(stderr, "gambolix: display %d: %s\n", d + 1, made.error.c_str());
      return 1;
    }
    show->window = std::move(made.window);
    windows.push_back(std::move(show));
  }
  const size_t playing = chosen.size();  // windows[0 .. playing) show pictures
  SdlEventPump pump;
  for (size_t i = 0; i < windows.size(); ++i) {
    // On a stage only the first window takes its own input; otherwise each playing window does.
    // The rest, black windows included, are added with the first window as the one their input
    // goes to.
    const bool ownInput = options.span ? i == 0 : i < playing;
    pump.Add(*windows[i]->window, ownInput ? nullptr : windows[0]->window.get());
    if (i >= playing) windows[i]->window->ShowBlack();
  }

  // The desktop, read once for every show that asks for it; each gets its
  // part.
  std::optional<DesktopPicture> whole;
  // Makes the reader for one area. The area is copied, since the reader is called long after this
  // call has returned, while the whole picture is shared by reference.
  const auto readPart = [desktop, &whole](const Rect& area) {
    return [desktop, &whole, area](DesktopPicture& part) {
      if (!whole) {
        // Filled before the read, so that a failed read, marked by a width of 0, is not tried
        // again by the next show.
        whole.emplace();
        if (!desktop->Read(*whole)) whole->width = 0;
      }
      if (whole->Empty()) return false;
      CropDesktop(*whole, area, part);
      return true;
    };
  };

  // Each show at its display's scale; a stage at the smallest of them, so
  // that it lies whole on every display.
  std::vector<int32_t> scales;
  for (size_t i = 0; i < playing; ++i)
    scales.push_back(ScaleAsAsked(options, windows[i]->window->Surface()));
  if (options.span) {
    // Displays asking for 2 and 1 both get 1, so one division by the scale holds for the whole
    // stage.
    const int32_t least = *std::min_element(scales.begin(), scales.end());
    std::fill(scales.begin(), scales.end(), least);
  }
  for (size_t i = 0; i < playing; ++i) {
    // Done for all playing windows before the next steps, which take the surfaces' Width and
    // Height as logical sizes.
    if (!DrawAtScale(windows[i]->window->Surface(), scales[i])) return 1;
    windows[i]->host.scale = scales[i];
    if (options.verbose)
      std::fprintf(stderr, "gambolix: monitor %d: scale %d\n", windows[i]->display + 1,
                   int(scales[i]));
  }
  Rect stage;
  if (options.span) {
    std::vector<Rect> parts;
    for (size_t i = 0; i < playing; ++i) parts.push_back(windows[i]->bounds);
    stage = LayoutBounds(parts);
  }
  // A part of the stage in its logical pixels: its place from the stage's
  // corner and its size as its surface draws it.
  const auto logicalPart = [&](size_t p) {
    const int32_t n = scales[p];
    // Moved so that the stage's corner is 0, 0. With the stage's left at -1920 and scale 2, a
    // display at left 0 moves to 1920 and starts at logical 960.
    const Rect at = windows[p]->bounds.Translated(-stage.left, -stage.top);
    const SdlWindowSurface& part = windows[p]->window->Surface();
    return Rect{at.left / n, at.top / n, at.left / n + part.Width(), at.top / n + part.Height()};
  };
  std::vector<SaverSession*> sessions;
  // A stage is one show, run by the first window; the other playing windows only show parts of it.
  for (size_t i = 0; i < showCount; ++i) {
    MonitorShow& show = *windows[i];
    SdlSaverWindow& window = *show.window;
    SdlWindowSurface& surface = window.Surface();
    int32_t width = surface.Width(), height = surface.Height();
    if (options.span) {
      width = LogicalSide(stage.Width(), scales[0]);
      height = LogicalSide(stage.Height(), scales[0]);
      std::vector<SpanPresenter::Monitor> parts;
      for (size_t p = 0; p < playing; ++p)
        parts.push_back({logicalPart(p), &windows[p]->window->Surface()});
      show.span = std::make_unique<SpanPresenter>(std::move(parts));
    }
    // Asking for 8 bits makes the show palettised even on a deeper surface; otherwise the
    // surface's own depth is used.
    const bool palettised = options.bits == 8 || surface.Bits() == 8;
    show.host.screen = ScreenInfo{width, height, palettised ? 8 : surface.Bits(), palettised};
    show.host.boxesOnScreen = options.boxesOnScreen;
    // One show's sound is enough: the first display's.
    show.host.soundOverride = moving.sound;
    if (i > 0) show.host.soundOverride = false;
    // Bounds and stage are both in desktop coordinates, as CropDesktop needs. Without a snapshot
    // the reader stays unset.
    if (desktop) show.host.readDesktop = readPart(options.span ? stage : show.bounds);
    show.host.WatchKeys();
    window.SetSaverBitmap(LoadSaverBitmap());
    PaceAsAsked(window, options);
    SdlFrameScheduler& scheduler = window.Scheduler();
    window.SetPreview(false);
    window.PostMovesAndFocus(true);
    show.audio = std::make_unique<SdlAudio>();
    if (i == 0 && ReadSoundSetting(show.host) && !show.audio->Start())
      std::fprintf(stderr, "gambolix: no audio device: playing silently\n");
    // The device draws on one window's surface, so a stage, which spreads over several, gets none
    // and is set to the memory back-end below.
    if (!options.span && options.backEnd != BackEndChoice::Memory)
      show.device = std::make_unique<SdlDevice>(surface);
    show.platform.window = &window;
    // The cast gives both branches a common type, as the two presenters are different classes.
    show.platform.presenter = show.span ? static_cast<ScreenPresenter*>(show.span.get()) : &surface;
    show.platform.device = show.device.get();
    show.platform.audio = show.audio.get();
    show.platform.files = &show.files;
    show.platform.backEnd = options.span ? BackEndChoice::Memory : options.backEnd;
    show.platform.backdropFit = options.backdropFit;
    show.session = std::make_unique<SaverSession>(show.platform);
    show.session->projectPath = movies[i];
    if (options.verbose) {
      const std::string movie = movies[i].empty() ? "the saver's own movie" : movies[i];
      if (options.span) {
        for (size_t p = 0; p < playing; ++p)
          std::fprintf(stderr, "gambolix: monitor %d (%s): part of the stage\n",
                       windows[p]->display + 1, RectText(windows[p]->bounds).c_str());
        std::fprintf(stderr, "gambolix: playing %s over %s\n", movie.c_str(),
                     RectText(stage).c_str());
      } else {
        std::fprintf(stderr, "gambolix: monitor %d (%s): playing %s\n", show.display + 1,
                     RectText(show.bounds).c_str(), movie.c_str());
      }
    }
    // The index is captured by value because the loop goes on changing it; the rest refers to
    // locals that last until the callbacks are cleared.
    scheduler.onIdlePass = [&, i](int64_t passes) {
      MonitorShow& self = *windows[i];
      // The backdrop is set up by now. The snapshot itself is released only at the end, since
      // another show may not have come this far.
      if (passes == 1) self.host.readDesktop = nullptr;
      if (passes == 1 && options.verbose && self.session->pTheViewer) {
        const Display& display = self.session->pTheViewer->display;
        std::fprintf(stderr, "gambolix: monitor %d: %s back-end at %d bits\n", self.display + 1,
                     display.bUseDevice ? "device" : "memory", int(display.nBits));
      }
      if (passes == options.loseSurfacesAt && self.device) self.device->Reset();
      if (!self.span) return;
      // The stage's other parts are sent with the frame, and held with it.
      const bool hold = options.holdAfterFrames > 0 && passes >= options.holdAfterFrames;
      // Starts at 1 because the first window is paced and held by its own scheduler. With a hold
      // after 100 frames, pass 100 flushes each part once more and freezes it, and later passes
      // skip it.
      for (size_t p = 1; p < playing; ++p) {
        SdlWindowSurface& part = windows[p]->window->Surface();
        if (part.ScreenHeld()) continue;
        part.Flush();
        if (hold) {
          part.Freeze();
          part.SyncWithDisplay();
        }
      }
    };
    sessions.push_back(show.session.get());
  }
  // Events that are no window's input: the first show's audio.
  MonitorShow& first = *windows[0];
  // The test is needed because the quiet time destroys the audio while events still come in.
  first.window->onOtherEvent = [&first](const SDL_Event& event) {
    if (first.audio) (void)first.audio->HandleEvent(event);
  };
  // The shows move on together, timed by the first one's passes: the quiet
  // time closes the one audio device, and each cycle gives every show the
  // next movie.
  SessionClock clock(moving.cycleMinutes, moving.quietAfterMinutes, SteadyMs());
  // The function set in the loop above is wrapped, not replaced, so the first show's own pass work
  // still runs, ahead of the clock.
  const auto onFirstPass = std::move(first.window->Scheduler().onIdlePass);
  first.window->Scheduler().onIdlePass = [&, onFirstPass](int64_t passes) {
    onFirstPass(passes);
    const SessionClock::Due due = clock.At(SteadyMs());
    if (due.quieten && first.audio) {
      for (size_t i = 0; i < showCount; ++i) {
        MonitorShow& show = *windows[i];
        if (show.session->pTheViewer) show.session->pTheViewer->Quieten();
        show.host.soundOverride = false;
      }
      // Cleared before the object goes, so that the platform does not point to a destroyed device.
      // The empty pointer also keeps this block from running twice.
      first.platform.audio = nullptr;
      first.audio.reset();
    }
    // A value of 50 moves on at passes 50, 100 and 150; the test for more than 0 also guards the
    // remainder against division by zero.
    if (due.nextMovie || (moving.cycleAfterFrames > 0 && passes % moving.cycleAfterFrames == 0)) {
      for (size_t i = 0; i < showCount; ++i) {
        MovieChoice next;
        // Asked once per show. When it fails, the shows before this one have already moved on, and
        // this one and those after it keep their movies.
        if (!moving.next || !moving.next(next)) return;
        MonitorShow& show = *windows[i];
        if (options.verbose)
          std::fprintf(stderr, "gambolix: monitor %d: playing %s\n", show.display + 1,
                       next.movie.c_str());
        // Each show is made anew in the loop it runs in.
        show.session->projectPath = next.movie;
        show.window->Post(WindowMessage{SaverMessage::Create, 0, 0});
      }
    }
  };
  SDL_ShowCursor(SDL_DISABLE);
  SDL_RaiseWindow(windows[0]->window->Handle());

  (void)RunScreenSavers(sessions);
  int status = 0;
  for (size_t i = 0; i < showCount; ++i) {
    const SaverSession& session = *windows[i]->session;
    const std::string end = ShowEndLine(session);
    if (!end.empty())
      std::fprintf(stderr, "gambolix: monitor %d: %s\n", windows[i]->display + 1, end.c_str());
    // The first status that is not 0 wins, in window order: 0, 3, 1 gives 3. The end lines of all
    // shows are still printed.
    if (status == 0) status = ProcessStatus(session);
  }
  windows[0]->window->onOtherEvent = nullptr;
  // The first window's entry goes first, and its span with it, before the other windows whose
  // surfaces that span was given. Within an entry the session goes before what its platform points
  // to.
  for (auto& show : windows) {
    show->window->Scheduler().onIdlePass = nullptr;
    show->session.reset();
    show->audio.reset();
    show->device.reset();
    show->span.reset();
    show->window.reset();
  }
  if (desktop) desktop->Release();
  return status;
}

void PaceAsAsked(SdlSaverWindow& window, const SaverOptions& options) {
  SdlFrameScheduler& scheduler = window.Scheduler();
  scheduler.SetFrameDelay(options.delayMicros, DisplayRefreshRate(window.Handle()));
  scheduler.ShowFrameRate(options.showFps);
  scheduler.SetBatteryRate(options.batteryFps);
  const std::string powerSupplies =
      options.powerSupplies.empty() ? kPowerSupplyRoot : options.powerSupplies;
  // The path is captured by value, because the local string ends with this function while the
  // scheduler goes on calling.
  scheduler.readPower = [powerSupplies] { return ReadPowerSupplies(powerSupplies); };
  scheduler.HoldAfterFrames(options.holdAfterFrames);
}

namespace {

// The desktop's scale: $GDK_SCALE, else the X resources' Xft.dpi / 96; 0
// when neither says.
double ReadDesktopScale() {
  // The environment is tried alone first, so the X resources are read only when it gives no scale.
  if (const double own = DesktopScale(std::getenv("GDK_SCALE"), nullptr); own > 0) return own;
  const std::string resources = XResourceText();
  return DesktopScale(nullptr, resources.c_str());
}

}  // namespace

// Measured on the window's size, not the logical one, which changes with the scale. The desktop is
// asked only for an automatic scale.
int32_t ScaleAsAsked(const SaverOptions& options, const SdlWindowSurface& surface) {
  return ResolveShowScale(options.scale, surface.WindowWidth(), surface.WindowHeight(),
                          options.scale.automatic ? ReadDesktopScale() : 0);
}

// Nothing to do at scale 1, unless the surface was enlarged before and has to go back. Otherwise
// the surface is taken anew after the scale is set.
bool DrawAtScale(SdlWindowSurface& surface, int32_t scale) {
  if (scale <= 1 && surface.Scale() <= 1) return true;
  surface.SetScale(scale);
  if (surface.TakeSurface()) return true;
  std::fprintf(stderr, "gambolix: cannot draw into the window at scale %d\n", int(scale));
  return false;
}

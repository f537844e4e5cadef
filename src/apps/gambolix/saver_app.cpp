#include "apps/gambolix/saver_app.h"

#include <SDL.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <vector>

#include "apps/gambolix/monitor_shows.h"
#include "apps/gambolix/movie_choice.h"
#include "engine/imaging/image.h"
#include "engine/shell/movie_shuffle.h"
#include "engine/shell/saver_proc.h"
#include "engine/shell/schedule.h"
#include "engine/shell/session_clock.h"
#include "engine/shell/settings.h"
#include "engine/shell/viewer.h"
#include "platform/posix/movie_library.h"
#include "platform/posix/posix_files.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/sdl_device.h"
#include "platform/sdl/sdl_host.h"
#include "platform/sdl/sdl_window.h"
#include "platform/sdl/x11_desktop.h"
#include "resources/saver_bitmap.h"

namespace {

// The dialog program beside the saver's own executable, started with no
// arguments; its exit status is the saver's (0 once OK stored the settings or
// Cancel closed it).
// A dialog that cannot be started is said so in a box.
int RunConfigure(bool boxesOnScreen) {
  char own[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", own, sizeof own - 1);
  std::string dialog = "gambolix-configure";
  if (n > 0) {
    const std::string self(own, size_t(n));
    dialog = self.substr(0, self.rfind('/') + 1) + dialog;
  }
  char* const argv[] = {dialog.data(), nullptr};
  pid_t child = 0;
  const int failed = posix_spawn(&child, dialog.c_str(), nullptr, nullptr, argv, environ);
  int status = 0;
  if (failed == 0) {
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
  }
  SdlHost host(IniProfile::DefaultPath());
  host.boxesOnScreen = boxesOnScreen;
  host.ShowMessageBox(BoxKind::Error, "Error",
                      "Cannot open the configuration dialog: " +
                          std::string(std::strerror(failed)) + " (" + dialog + ")");
  return 1;
}

// Milliseconds of the steady clock, for the session's clock.
int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Minutes since local midnight, for the schedule.
int32_t LocalMinuteOfDay() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (!localtime_r(&now, &local)) return 0;
  return local.tm_hour * 60 + local.tm_min;
}

}  // namespace

int RunSaver(const SaverOptions& options, const std::string& saverPath) {
  // SDL, the desktop's snapshot and the dialog all open $DISPLAY.
  if (!options.display.empty()) setenv("DISPLAY", options.display.c_str(), 1);
  if (options.mode == SaverMode::Configure) return RunConfigure(options.boxesOnScreen);

  // The host ends a hack with SIGTERM: SDL must not turn it into a quit
  // event that waits for the next frame; the private files' clean-up removes
  // what the show wrote and lets the signal end the process.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  InstallPrivateFilesCleanup();
  // Folders left by shows that were killed outright (SIGKILL, a crash).
  const StaleFolderCleanup staleFolders(kPrivateFolderPrefix);

  const bool preview = options.mode == SaverMode::Preview;
  SdlHost host(IniProfile::DefaultPath());

  // The schedule is read once: a bad line is said once, not at every cycle.
  const Schedule schedule = ParseSchedule(ReadScheduleLines(host));
  for (const std::string& problem : schedule.problems)
    std::fprintf(stderr, "gambolix: schedule line skipped: %s\n", problem.c_str());
  // A movie named on the command line is played whatever the time.
  const auto scheduled = [&]() -> const ScheduleRule* {
    return options.project.empty() ? MatchSchedule(schedule, LocalMinuteOfDay()) : nullptr;
  };
  const std::optional<bool> soundAsked =
      options.sound >= 0 ? std::optional<bool>(options.sound != 0) : std::nullopt;
  // A quiet rule turns the sound off unless the command line asked for it.
  const auto soundFor = [&](const ScheduleRule* rule) {
    return rule && rule->quiet && !soundAsked ? std::optional<bool>(false) : soundAsked;
  };

  // The shuffle's round goes on from the last start, so that consecutive
  // starts differ.
  MovieShuffle shuffle(uint32_t(std::time(nullptr)) ^ (uint32_t(getpid()) << 16),
                       ReadShuffleState(host));
  const ScheduleRule* rule = scheduled();
  MovieSources sources;
  sources.named = options.project;
  sources.saverPath = saverPath;
  sources.stored = ReadMovieSetting(host);
  sources.libraries = {UserMovieLibrary(), InstalledMovieLibrary()};
  sources.scheduled = rule ? rule->path : std::string();
  MovieChoice choice;
  if (const Status chosen = ChooseMovie(sources, shuffle, choice); !chosen.Ok()) {
    std::fprintf(stderr, "gambolix: %s\n", chosen.Message().c_str());
    return 1;
  }
  // A round that cannot be stored starts afresh next time; the show is not
  // held up for it.
  (void)WriteShuffleState(host, shuffle.State());
  const std::string& movie = choice.movie;
  // In a host's window the input is the host's: nobody could dismiss a box,
  // and the host keeps the hack's standard error.
  host.boxesOnScreen = options.boxesOnScreen && options.mode != SaverMode::Foreign;
  host.soundOverride = soundFor(rule);
  // A host that gives the saver its window changes hacks itself; the
  // preview plays nothing.
  const bool ownScreen = options.mode == SaverMode::FullScreen || options.mode == SaverMode::Window;
  const int32_t cycleMinutes = !ownScreen                  ? 0
                               : options.cycleMinutes >= 0 ? options.cycleMinutes
                                                           : ReadCycleMinutes(host);
  const int32_t quietMinutes = preview                          ? 0
                               : options.quietAfterMinutes >= 0 ? options.quietAfterMinutes
                                                                : ReadQuietAfterMinutes(host);
  // The desktop as the user left it, before any window of ours is mapped;
  // read only if the show asks for it.
  DesktopSnapshot desktop;
  const bool haveDesktop = !preview && desktop.Take();
  if (haveDesktop)
    host.readDesktop = [&desktop](DesktopPicture& picture) { return desktop.Read(picture); };

  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "gambolix: no display: %s\n", SDL_GetError());
    return 1;
  }
  // Without a display SDL falls back on drivers that show nothing; a saver
  // nobody can see (or stop) is no use unless such a driver was asked for.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
      !(asked && std::strcmp(asked, driver) == 0)) {
    std::fprintf(stderr, "gambolix: no display (set DISPLAY to an X server)\n");
    SDL_Quit();
    return 1;
  }
  // Full screen on several displays: a window and perhaps a show for each,
  // the others' movies from where the first one's came, moving on together.
  if (WantsMonitorShows(options)) {
    MonitorSession moving;
    moving.cycleMinutes = cycleMinutes;
    moving.quietAfterMinutes = quietMinutes;
    moving.cycleAfterFrames = options.cycleAfterFrames;
    moving.sound = soundFor(rule);
    moving.next = [&](MovieChoice& next) {
      const ScheduleRule* ruleNow = scheduled();
      const std::string from = ruleNow ? ruleNow->path : choice.folder;
      if (from.empty() || !ChooseFrom(from, shuffle, next).Ok()) return false;
      (void)WriteShuffleState(host, shuffle.State());
      return true;
    };
    const int status =
        RunMonitorShows(options, saverPath, movie, moving, haveDesktop ? &desktop : nullptr);
    SDL_Quit();
    return status;
  }
  if (options.verbose && !movie.empty())
    std::fprintf(stderr, "gambolix: playing %s\n", movie.c_str());

  // The framework's command line begins with the saver's own path; a movie
  // the user named is played as named (the session carries it).
  std::vector<std::string> arguments = {saverPath, options.modeArgument};
  SdlWindowResult made;
  switch (options.mode) {
    case SaverMode::FullScreen:
      made = SdlSaverWindow::CreateFullScreen(arguments);
      break;
    case SaverMode::Preview:
      arguments.push_back(std::to_string(options.windowId));
      made = SdlSaverWindow::CreateForeign(arguments, options.windowId);
      break;
    case SaverMode::Foreign: {
      const unsigned long id = options.windowId ? options.windowId : RootWindowId();
      if (id == 0) {
        made.error = "no X display for the root window";
      } else {
        made = SdlSaverWindow::CreateForeign(arguments, id);
      }
      break;
    }
    case SaverMode::Window:
      made = SdlSaverWindow::CreateOrdinary(arguments, options.width, options.height);
      break;
    default:
      break;
  }
  std::unique_ptr<SdlSaverWindow> window = std::move(made.window);
  if (!window) {
    std::fprintf(stderr, "gambolix: %s\n", made.error.c_str());
    SDL_Quit();
    return 1;
  }

  // The depth is the window surface's: 16 on an X server of depth 16, 32 on
  // one of depth 24, whose pixels are XRGB words.
  SdlWindowSurface& surface = window->Surface();
  // A scaled show plays on the logical screen, which the surface enlarges.
  const int32_t scale = preview ? 1 : ScaleAsAsked(options, surface);
  if (!DrawAtScale(surface, scale)) {
    window.reset();
    SDL_Quit();
    return 1;
  }
  host.scale = scale;
  if (options.verbose && !preview) std::fprintf(stderr, "gambolix: scale %d\n", int(scale));
  const bool palettised = options.bits == 8 || surface.Bits() == 8;
  host.screen =
      ScreenInfo{surface.Width(), surface.Height(), palettised ? 8 : surface.Bits(), palettised};
  host.WatchKeys();
  window->SetSaverBitmap(LoadSaverBitmap());
  PaceAsAsked(*window, options);
  SdlFrameScheduler& scheduler = window->Scheduler();
  window->SetPreview(preview);
  // Only a saver that owns the screen closes on movement and lost focus; a
  // foreign window's input belongs to its owner, and an ordinary window is
  // for watching, closed with a key, a click or its close box.
  window->PostMovesAndFocus(options.mode == SaverMode::FullScreen);

  auto audio = std::make_unique<SdlAudio>();
  if (!options.verbose) QuietAudioLibrary();
  if (!preview && ReadSoundSetting(host) && !audio->Start()) {
    std::fprintf(stderr, "gambolix: no audio device: playing silently\n");
  }
  // Events that are not the audio layer's need nothing more.
  window->onOtherEvent = [&audio](const SDL_Event& event) {
    if (audio) (void)audio->HandleEvent(event);
  };

  // The device back-end draws on the window's own surface; the preview shows
  // one picture and needs none.
  std::unique_ptr<SdlDevice> device;
  if (!preview && options.backEnd != BackEndChoice::Memory)
    device = std::make_unique<SdlDevice>(surface);

  PosixFiles files;
  Platform platform{host};
  platform.window = window.get();
  platform.presenter = &surface;
  platform.device = device.get();
  platform.audio = audio.get();
  platform.files = &files;
  platform.backEnd = options.backEnd;
  platform.backdropFit = options.backdropFit;

  SaverSession session(platform);
  session.projectPath = movie;
  SessionClock clock(cycleMinutes, quietMinutes, SteadyMs());
  // A movie named as a file has no folder to move on in (a schedule may
  // still name one later).
  if ((cycleMinutes > 0 || options.cycleAfterFrames > 0) && choice.folder.empty() &&
      schedule.rules.empty())
    std::fprintf(stderr, "gambolix: one movie, not a folder: it plays on without cycling\n");
  scheduler.onIdlePass = [&](int64_t passes) {
    // After the first frame the display has taken its back-end.
    // The show has set up its backdrop: the desktop is asked for no more.
    if (passes == 1) {
      host.readDesktop = nullptr;
      desktop.Release();
    }
    if (passes == 1 && options.verbose && session.pTheViewer && !preview) {
      const Display& display = session.pTheViewer->display;
      std::fprintf(stderr, "gambolix: %s back-end at %d bits\n",
                   display.bUseDevice ? "device" : "memory", int(display.nBits));
    }
    if (passes == options.loseSurfacesAt && device) device->Reset();
    const SessionClock::Due due = clock.At(SteadyMs());
    if (due.quieten && audio) {
      // Effects and music stop, and the device is closed: nothing keeps the
      // display awake. Later movies of the session start silent.
      if (session.pTheViewer) session.pTheViewer->Quieten();
      platform.audio = nullptr;
      audio.reset();
      host.soundOverride = false;
    }
    if (due.nextMovie ||
        (ownScreen && options.cycleAfterFrames > 0 && passes % options.cycleAfterFrames == 0)) {
      // The schedule may name another folder by now.
      const ScheduleRule* ruleNow = scheduled();
      const std::string from = ruleNow ? ruleNow->path : choice.folder;
      MovieChoice next;
      if (from.empty() || !ChooseFrom(from, shuffle, next).Ok()) return;
      (void)WriteShuffleState(host, shuffle.State());
      if (audio) host.soundOverride = soundFor(ruleNow);
      if (options.verbose) std::fprintf(stderr, "gambolix: playing %s\n", next.movie.c_str());
      // The show is made anew in the loop it runs in.
      session.projectPath = next.movie;
      window->Post(WindowMessage{SaverMessage::Create, 0, 0});
    }
  };
  // The session tells how the show ended (ShowEndLine, ProcessStatus).
  (void)RunScreenSaver(session);
  const std::string end = ShowEndLine(session);
  if (!end.empty()) std::fprintf(stderr, "gambolix: %s\n", end.c_str());

  window->onOtherEvent = nullptr;
  scheduler.onIdlePass = nullptr;
  scheduler.readPower = nullptr;
  audio.reset();
  device.reset();
  window.reset();
  SDL_Quit();
  return ProcessStatus(session);
}

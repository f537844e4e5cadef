#pragma once
// The full-screen saver on several displays: one show per chosen display,
// each with its own engine, or one stage spanning them; the other displays
// black.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "apps/gambolix/command_line.h"
#include "apps/gambolix/movie_choice.h"
#include "engine/core/status.h"

class DesktopSnapshot;
class SdlSaverWindow;
class SdlWindowSurface;

// The scale a full-screen show asks for on `surface` (at its window's size):
// the one given, or auto from the desktop's scale ($GDK_SCALE, else the X
// resources' Xft.dpi / 96) or the surface's height.
[[nodiscard]] int32_t ScaleAsAsked(const SaverOptions& options, const SdlWindowSurface& surface);
// Sets `surface` to draw the show at `scale` on its logical screen; false,
// said on standard error, when the window's surface cannot be had so.
[[nodiscard]] bool DrawAtScale(SdlWindowSurface& surface, int32_t scale);

// The pacing of a show's window as the options ask: the delay, the label,
// the battery rate and where the power state is read, the hold. One window
// or several, every show's window is paced the same.
void PaceAsAsked(SdlSaverWindow& window, const SaverOptions& options);

// How the shows of several displays move on: the session's minutes (0: off)
// and the test hook's frames, the sound the schedule asks for, and where the
// next movie comes from (false: nowhere to move on to).
struct MonitorSession {
  int32_t cycleMinutes = 0;
  int32_t quietAfterMinutes = 0;
  int64_t cycleAfterFrames = 0;
  std::optional<bool> sound;
  std::function<bool(MovieChoice& next)> next;
};

// The movie of each of `count` monitors: `first` for the first, the next of
// `session` for each other one (all different while their folder holds
// enough: the shuffle repeats none before every other has played), `first`
// again where there is no next.
std::vector<std::string> MoviesForMonitors(const std::string& first, size_t count,
                                           const MonitorSession& session);

// True when a full-screen start is more than one window: several displays,
// or --monitors or --span given.
[[nodiscard]] bool WantsMonitorShows(const SaverOptions& options);

// Plays the shows on SDL's displays (SDL's video running) until the first
// ends; `desktop` is the desktop as the user left it, or null. The process's
// exit status, as RunSaver's (2 for a display number beyond the displays).
[[nodiscard]] int RunMonitorShows(const SaverOptions& options, const std::string& saverPath,
                                  const std::string& firstMovie, const MonitorSession& session,
                                  DesktopSnapshot* desktop);

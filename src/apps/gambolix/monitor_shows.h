#pragma once
// The full-screen saver on several displays: one show per chosen display,
// each with its own engine, or one stage spanning them; the other displays
// black.
#include <cstddef>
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

// The movie of each of `count` monitors, the first as ChooseMovie picks it
// for `sources`, the others picked with seeds of their own, so that a folder
// can give each monitor another movie.
Status MoviesForMonitors(const MovieSources& sources, size_t count,
                         std::vector<std::string>& movies);

// True when a full-screen start is more than one window: several displays,
// or --monitors or --span given.
[[nodiscard]] bool WantsMonitorShows(const SaverOptions& options);

// Plays the shows on SDL's displays (SDL's video running) until the first
// ends; `desktop` is the desktop as the user left it, or null. The process's
// exit status, as RunSaver's (2 for a display number beyond the displays).
[[nodiscard]] int RunMonitorShows(const SaverOptions& options, const std::string& saverPath,
                                  const MovieSources& sources, DesktopSnapshot* desktop);

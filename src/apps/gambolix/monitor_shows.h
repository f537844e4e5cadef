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

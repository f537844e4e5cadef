#pragma once
// Where and how large the full-screen saver plays on a desk of one or more
// monitors: the settings of section "Screens" of win.ini ("Monitors",
// "Span", "Scale", "BackdropFit"), the monitors they choose, the stage each
// window shows and the show scale. Plain C++ (no Windows header), so that it
// is tested on any system.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/monitor_layout.h"
#include "engine/core/rect.h"
#include "engine/core/show_scale.h"
#include "engine/core/status.h"
#include "engine/platform/platform.h"

// The win.ini section the screen settings live in.
inline constexpr const char* kScreensSection = "Screens";

// Which monitors play (MonitorChoice): every one, the primary one, or those
// numbered from 1, left to right and, at the same left edge, top to bottom.
struct ScreenSettings {
  MonitorChoice monitors;
  bool span = false;  // one stage over the bounding box of the monitors chosen
  ScaleChoice scale{true, 1};
  BackdropFit backdropFit = BackdropFit::Fill;
};

// Each setting's value as stored: "all", "primary" or "N,M,..." (numbers
// from 1 to 64); "0" or "1"; "auto" or 1 to 8; "stretch", "fill" or "fit".
// Letters in either case, blanks around the value and around each number
// ignored. A failure names the key, the value and what it may be.
Status ParseMonitorsSetting(const std::string& value, MonitorChoice& choice);
Status ParseSpanSetting(const std::string& value, bool& span);
Status ParseScaleSetting(const std::string& value, ScaleChoice& scale);
Status ParseBackdropFitSetting(const std::string& value, BackdropFit& fit);

// Reads every key through `read` (the stored value, or nothing when the key
// is not stored: the default holds); an empty value is the default too.
Status ReadScreenSettings(
    const std::function<std::optional<std::string>(const std::string& key)>& read,
    ScreenSettings& settings);

// A monitor of the virtual screen: its rectangle (in the virtual screen's
// coordinates, which may be negative), whether it is the primary, and its
// dots per inch where the system says (0: not said).
struct MonitorArea {
  Rect rect;
  bool primary = false;
  int32_t dpi = 0;
};

// The indices into `monitors` that play, in the numbering's order. Numbers
// beyond the monitors there are skipped; where nothing is left, or no
// monitor is marked primary for "primary", the first by number plays, so
// that the saver never shows only black.
std::vector<size_t> PlayingMonitors(const std::vector<MonitorArea>& monitors,
                                    const MonitorChoice& choice);
// The smallest rectangle holding every monitor of `indices`.
Rect BoundingBox(const std::vector<MonitorArea>& monitors, const std::vector<size_t>& indices);

// One window of the full-screen saver: its rectangle on the virtual screen,
// the show's screen in it (physical pixels, in the window's coordinates),
// the show scale, and whether the show may take DirectDraw (which draws on
// the primary monitor only: a show alone there).
struct SaverPlacement {
  Rect window;
  Rect stage;
  int32_t scale = 1;
  bool device = false;
};
struct FullScreenPlan {
  std::vector<SaverPlacement> shows;  // the first has the sound
  // Several shows leave monitors that do not play: a black window over the
  // virtual screen lies beneath the shows' windows.
  bool cover = false;
};
// The saver's windows on `monitors` within `virtualScreen`: one monitor
// chosen plays in one window over the whole virtual screen (the rest black,
// as the saver always did); several, one window each at its own size and
// scale; with span, one stage over their bounding box in one window over the
// virtual screen, at the smallest of their scales (the parts no monitor
// shows are not seen).
FullScreenPlan PlanFullScreen(const std::vector<MonitorArea>& monitors, const Rect& virtualScreen,
                              const ScreenSettings& settings);

// The scale a window of physical size width x height plays at: the factor
// asked for, or for "auto" the monitor's DPI / 96 where that is more than
// 96 (a desk left at 100% says nothing), else the height rule.
int32_t ShowScaleFor(const ScaleChoice& choice, int32_t physicalWidth, int32_t physicalHeight,
                     int32_t dpi);

// The physical rectangle a logical one (the engine's pixels) covers at
// `factor`.
Rect PhysicalRect(const Rect& logical, int32_t factor);
// A physical coordinate on the logical screen: divided by `factor`, rounded
// towards minus infinity so that -1 is not taken for 0.
int32_t LogicalCoordinate(int32_t physical, int32_t factor);

// Writes `count` pixels of `row` into `out`, each `factor` times; `out`
// holds count * factor pixels.
void EnlargeRow(const uint32_t* row, int32_t count, int32_t factor, uint32_t* out);

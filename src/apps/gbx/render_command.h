#pragma once
// `gbx render PROJECT`: plays a show headless through the saver's own window
// procedure and writes its frames as PNG files, a contact sheet and a trace.
#include <cstdint>
#include <string>

#include "apps/gbx/commands.h"
#include "engine/core/show_scale.h"
#include "engine/platform/platform.h"

namespace CLI {
class App;
}

struct RenderOptions {
  std::string project;
  int32_t width = 1024;  // the physical screen
  int32_t height = 768;
  // The show plays on a screen this many times smaller, each pixel shown as
  // an N x N block; `auto` picks it from the size (1 by default: renders are
  // what comparisons use). The preview is never scaled.
  ScaleChoice scale;
  int32_t bits = 32;     // display depth: 8, 16, 24 or 32
  int32_t frames = 100;  // frames to play
  int32_t every = 1;     // write every K-th frame, starting with the first
  std::string outDir;    // where frame PNGs go ("" none)
  std::string sheet;     // contact sheet PNG ("" none)
  std::string desktop;   // picture (PNG or BMP) standing for the desktop ("" a pattern)
  std::string trace;     // JSON lines, one per frame ("" none)
  bool preview = false;  // the preview picture instead of the show
  bool progress = true;  // a progress bar on standard error (a terminal) for long renders
  // The frame-rate label in the bottom-left corner of every written frame, as
  // the saver's --fps shows it; the frames are counted on the show's own
  // clock (the saver's default period), so the label is the same on every
  // render. Only the written pictures change.
  bool showFps = false;
  // The display's back-end; by default by the depth (the device at 16 and
  // 24 bits), as the saver takes it.
  BackEndChoice backEnd = BackEndChoice::ByDepth;
  // How the backdrop picture is made the screen's size; stretch by default,
  // the show as stored movies and the golden renders know it.
  BackdropFit backdropFit = BackdropFit::Stretch;
  // Every device surface is lost just before this frame is drawn, and the
  // show restores them (0: never).
  int32_t loseSurfacesAt = 0;
  // A layout of monitors "WxH+X+Y,...": the frames are the virtual screen
  // (black where no monitor is), one show per monitor at its own size; ""
  // for one screen of width x height.
  std::string monitors;
  // With `monitors`: one show over the layout's bounding box, each monitor
  // showing its part of it (on the memory back-end).
  bool span = false;
  // The show as one video file (.webm, .mp4, .gif or .apng by its name) in
  // place of frame files; "" for none. Its frames are `frames` frames of the
  // file (or `seconds` of it) at `videoFps` a second, each the show's frame
  // on screen at that time, the show paced as the saver paces it.
  std::string video;
  int32_t videoFps = 0;  // 0: the saver's rate, 50 for a GIF (whose delays are hundredths)
  double seconds = 0;    // the file's length; 0: `frames` frames
  // The clip ends where it starts: its length is the longest, up to the one
  // asked for, after which the show stands as at its first frame.
  bool loop = false;
  bool sound = true;  // the show's effects and music in the file (.webm, .mp4)
};

// Plays the show and writes what was asked for. Result: the process's exit
// status: 0 done, 1 when the show ended on an error (an error box among
// them) or an output could not be written, 2 when the options are unusable
// (the reason goes to standard error).
[[nodiscard]] int RunRender(const RenderOptions& options);

// Registers the `render` subcommand.
void AddRenderCommand(CLI::App& app, CommandWork work = CommandWork::Run);

#pragma once
// `gbx render --monitors LAYOUT [--span]`: the virtual screen of a layout of
// monitors as the saver would show it, and the pieces of a plain render that
// it shares (render_command.cpp).
#include <cstdint>
#include <string>
#include <vector>

#include "apps/gbx/png_writer.h"
#include "apps/gbx/render_command.h"
#include "engine/core/status.h"

class HeadlessDevice;
class HeadlessHost;
class Viewer;

// Plays the layout's shows and writes what was asked for; the statuses of
// RunRender.
[[nodiscard]] int RunMonitorsRender(const RenderOptions& options);

// Shared with the plain render.
// The picture at `path` (PNG or BMP) as the host's desktop copy.
Status LoadDesktop(const std::string& path, HeadlessHost& host);
// One trace line of frame `frame`; with `monitor` (1-based; 0: none) the
// monitor whose show it is.
std::string TraceLine(int32_t frame, const Viewer* viewer, int32_t monitor);
// The device back-end's visible screen.
RgbPicture DeviceScreen(const HeadlessDevice& device, int32_t width, int32_t height);
// The frame-rate label over the bottom-left corner of `picture`, as large as
// a show at `scale` draws it.
void StampFrameRate(RgbPicture& picture, double rate, int32_t scale);
// A progress bar on standard error, rewritten in place.
void ShowProgress(int32_t done, int32_t total);
// The input that `output` is the same file as, or null.
const std::string* InputAt(const std::string& output, const std::vector<std::string>& inputs);

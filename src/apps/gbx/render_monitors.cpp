#include "apps/gbx/render_monitors.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>

#include "apps/gbx/render_outputs.h"
#include "engine/core/monitor_layout.h"
#include "engine/core/show_scale.h"
#include "engine/shell/frame_pacer.h"
#include "engine/shell/frame_rate_meter.h"
#include "engine/shell/saver_proc.h"
#include "engine/shell/viewer.h"
#include "platform/headless/atomic_file.h"
#include "platform/headless/headless_audio.h"
#include "platform/headless/headless_device.h"
#include "platform/headless/headless_host.h"
#include "platform/headless/headless_presenter.h"
#include "platform/headless/headless_window.h"
#include "platform/headless/span_presenter.h"
#ifdef _WIN32
#include "platform/win32/win32_files.h"
#else
#include "platform/posix/posix_files.h"
#endif

namespace {

// One show on a headless screen of its own: a monitor's, or the stage of a
// span.
struct HeadlessShow {
  // A show of w x h physical pixels, played on its logical screen at `scale`.
  HeadlessShow(const RenderOptions& o, int32_t w, int32_t h, int32_t scale)
      : width(w),
        height(h),
        scale(scale),
        window({o.project, "/s"}, LogicalSide(w, scale), LogicalSide(h, scale)),
        presenter(w, h, scale),
        device(w, h, o.bits == 8 ? 32 : o.bits, scale) {
    host.screen = ScreenInfo{LogicalSide(w, scale), LogicalSide(h, scale), o.bits, o.bits == 8};
    host.echoBoxes = true;
    host.reportPrefix = "gbx render: ";
    host.timeSeconds = 0;  // a random show type is the same on every render
    platform.window = &window;
    platform.presenter = &presenter;
    platform.device = &device;
    platform.audio = &audio;
    platform.files = &files;
    platform.backEnd = o.backEnd;
    platform.backdropFit = o.backdropFit;
    session.projectPath = o.project;
  }

  // What the show has on its screen now.
  RgbPicture Picture() const {
    const Viewer* viewer = session.pTheViewer.get();
    if (viewer && viewer->display.bUseDevice) return DeviceScreen(device, width, height);
    return ToRgb(presenter.screen);
  }

  int32_t width;
  int32_t height;
  int32_t scale;
  HeadlessHost host;
  HeadlessWindow window;
  HeadlessPresenter presenter;
  HeadlessDevice device;
  HeadlessAudio audio;
#ifdef _WIN32
  Win32Files files;
#else
  PosixFiles files;
#endif
  Platform platform{host};
  SaverSession session{platform};
};

// The part `area` of the desktop picture that stands for the virtual screen
// `box` (stretched over it, as a plain render stretches it over its screen),
// as the desktop copy of the monitor at `area`.
void CropDesktop(const HeadlessHost& whole, const Rect& box, const Rect& area, HeadlessHost& host) {
  host.desktopWidth = area.Width();
  host.desktopHeight = area.Height();
  host.desktopPixels.assign(size_t(area.Width()) * size_t(area.Height()) * 3, 0);
  uint8_t* p = host.desktopPixels.data();
  for (int32_t y = area.top; y < area.bottom; ++y) {
    const int32_t sy = int32_t(int64_t(y - box.top) * whole.desktopHeight / box.Height());
    for (int32_t x = area.left; x < area.right; ++x, p += 3) {
      const int32_t sx = int32_t(int64_t(x - box.left) * whole.desktopWidth / box.Width());
      const uint8_t* s = whole.desktopPixels.data() + (size_t(sy) * whole.desktopWidth + sx) * 3;
      p[0] = s[0];
      p[1] = s[1];
      p[2] = s[2];
    }
  }
}

// Draws `part` into `screen` with its top-left corner at (x, y).
void Place(RgbPicture& screen, const RgbPicture& part, int32_t x, int32_t y) {
  for (int32_t row = 0; row < part.height; ++row) {
    const uint8_t* from = part.rgb.data() + size_t(row) * size_t(part.width) * 3;
    uint8_t* to = screen.rgb.data() + (size_t(row + y) * size_t(screen.width) + size_t(x)) * 3;
    std::copy(from, from + size_t(part.width) * 3, to);
  }
}

// One frame of every monitor, gathered until the last one has it.
struct PendingFrame {
  std::vector<RgbPicture> pictures;  // by monitor; empty where none is written
  std::vector<std::string> lines;    // trace lines by monitor
  size_t arrived = 0;
};

}  // namespace

int RunMonitorsRender(const RenderOptions& o) {
  std::vector<Rect> monitors;
  if (const Status parsed = ParseMonitorLayout(o.monitors, monitors); !parsed.Ok())
    return RenderUsage("--monitors: " + parsed.Message());
  const Rect box = LayoutBounds(monitors);
  if (box.Width() > kMaxMonitorSide || box.Height() > kMaxMonitorSide)
    return RenderUsage("--monitors: the layout's bounding box must be at most 16384x16384, not " +
                       std::to_string(box.Width()) + "x" + std::to_string(box.Height()));
  if (const std::string refusal = SharedOptionsRefusal(o); !refusal.empty())
    return RenderUsage(refusal);
  if (o.preview) return RenderUsage("--monitors renders the show, not the preview");
  if (o.span && o.backEnd == BackEndChoice::Device)
    return RenderUsage(
        "--span plays on the memory back-end: one device surface cannot span monitors");
  const std::vector<std::string> inputs = {o.project, o.desktop};
  if (const int prepared = PrepareOutputs(o, inputs); prepared != 0) return prepared;
  HeadlessHost desktop;
  if (!o.desktop.empty()) {
    if (const Status loaded = LoadDesktop(o.desktop, desktop); !loaded.Ok()) {
      std::cerr << "gbx render: " << loaded.Message() << "\n";
      return kRenderFailedStatus;
    }
  }
#ifndef _WIN32
  const StaleFolderCleanup staleFolders(kPrivateFolderPrefix);
#endif

  // The monitors' rectangles on the written picture, whose corner is the
  // bounding box's.
  std::vector<Rect> areas;
  areas.reserve(monitors.size());
  for (const Rect& m : monitors) areas.push_back(m.Translated(-box.left, -box.top));

  // Per monitor: a show each at the monitor's size. With --span: one show on
  // the bounding box, its stage shown by one presenter per monitor.
  std::vector<std::unique_ptr<HeadlessShow>> shows;
  std::vector<std::unique_ptr<HeadlessPresenter>> parts;
  std::unique_ptr<SpanPresenter> span;
  if (o.span) {
    // The stage at the smallest scale of its monitors, as the saver has it;
    // each part in the stage's logical pixels.
    int32_t scale = kMaxShowScale;
    for (const Rect& m : monitors)
      scale = std::min(scale, ResolveShowScale(o.scale, m.Width(), m.Height(), 0));
    shows.push_back(std::make_unique<HeadlessShow>(o, box.Width(), box.Height(), scale));
    std::vector<SpanPresenter::Monitor> spanned;
    for (const Rect& area : areas) {
      parts.push_back(std::make_unique<HeadlessPresenter>(area.Width(), area.Height(), scale));
      const int32_t left = area.left / scale, top = area.top / scale;
      spanned.push_back({Rect{left, top, left + LogicalSide(area.Width(), scale),
                              top + LogicalSide(area.Height(), scale)},
                         parts.back().get()});
    }
    span = std::make_unique<SpanPresenter>(std::move(spanned));
    HeadlessShow& show = *shows.front();
    show.platform.presenter = span.get();
    show.platform.device = nullptr;
    show.platform.backEnd = BackEndChoice::Memory;
    if (!o.desktop.empty()) CropDesktop(desktop, box, box, show.host);
  } else {
    for (const Rect& m : monitors) {
      shows.push_back(std::make_unique<HeadlessShow>(
          o, m.Width(), m.Height(), ResolveShowScale(o.scale, m.Width(), m.Height(), 0)));
      if (!o.desktop.empty()) CropDesktop(desktop, box, m, shows.back()->host);
    }
  }

  const int32_t total = o.frames;
  RenderOutputs outputs(o, total, inputs);
  if (const Status opened = outputs.Open(); !opened.Ok()) {
    std::cerr << "gbx render: " << opened.Message() << "\n";
    return kRenderFailedStatus;
  }

  const bool progress = o.progress && o.frames > kLongRender && isatty(2);
  int32_t done = 0;  // frames written whole
  FrameRateMeter meter;
  const size_t count = monitors.size();
  std::map<int32_t, PendingFrame> pending;

  // Frame `frame` of every monitor is in: the virtual screen is written.
  const auto finish = [&](int32_t frame, PendingFrame& f) {
    meter.Frame(int64_t(frame) * kDefaultFrameDelayMicros);
    for (const std::string& line : f.lines)
      if (!line.empty()) outputs.Trace(line);
    if (outputs.WantsPicture(frame)) {
      RgbPicture screen;
      screen.width = box.Width();
      screen.height = box.Height();
      screen.rgb.assign(size_t(screen.width) * size_t(screen.height) * 3, 0);
      for (size_t i = 0; i < count; ++i) {
        RgbPicture& part = f.pictures[i];
        if (part.width != areas[i].Width() || part.height != areas[i].Height()) continue;
        if (o.showFps) StampFrameRate(part, meter.Rate(), shows[o.span ? 0 : i]->scale);
        Place(screen, part, areas[i].left, areas[i].top);
      }
      outputs.Frame(frame, screen);
    }
    done = frame + 1;
    if (o.loseSurfacesAt > 0 && done == o.loseSurfacesAt)
      for (auto& show : shows) show->device.LoseAll();
    if (progress) ShowProgress(done, total);
    if (done == total || outputs.Stopped())
      for (auto& show : shows) show->window.Post(WindowMessage{SaverMessage::Close, 0, 0});
  };

  for (size_t s = 0; s < shows.size(); ++s) {
    HeadlessShow& show = *shows[s];
    show.window.onIdlePass = [&, s, frame = int32_t(0)](HeadlessWindow&) mutable {
      if (frame >= total) return;
      // On idle pass k every show has drawn k frames.
      PendingFrame& f = pending[frame];
      if (f.pictures.empty()) {
        f.pictures.resize(count);
        f.lines.resize(count);
      }
      const Viewer* viewer = show.session.pTheViewer.get();
      const bool picture = outputs.WantsPicture(frame);
      if (o.span) {
        if (outputs.Traces()) f.lines[0] = TraceLine(frame, viewer, 0) + "\n";
        if (picture)
          for (size_t i = 0; i < count; ++i) f.pictures[i] = ToRgb(parts[i]->screen);
        f.arrived = count;
      } else {
        if (outputs.Traces()) f.lines[s] = TraceLine(frame, viewer, int32_t(s) + 1) + "\n";
        if (picture) f.pictures[s] = show.Picture();
        ++f.arrived;
      }
      if (f.arrived == count) {
        finish(frame, f);
        pending.erase(frame);
      }
      ++frame;
    };
  }

  std::vector<SaverSession*> sessions;
  sessions.reserve(shows.size());
  for (auto& show : shows) sessions.push_back(&show->session);
  (void)RunScreenSavers(sessions);

  const int written = outputs.Finish();
  if (written == kRenderUsageStatus) return written;
  for (size_t s = 0; s < shows.size(); ++s) {
    const SaverSession& session = shows[s]->session;
    if (!session.services.Failed()) continue;
    std::cerr << "gbx render: ";
    if (!o.span) std::cerr << "monitor " << s + 1 << ": ";
    std::cerr << ShowEndLine(session) << "\n";
    return kRenderFailedStatus;
  }
  return written;
}

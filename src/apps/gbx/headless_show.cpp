#include "apps/gbx/headless_show.h"

#include <string>
#include <vector>

#include "apps/gbx/render_monitors.h"
#include "engine/shell/viewer.h"
#include "resources/saver_bitmap.h"

namespace {

int32_t ScaleOf(const RenderOptions& o) {
  return o.preview ? 1 : ResolveShowScale(o.scale, o.width, o.height, 0);
}

// The saver's own command line, with the project named: it is played as
// given, whatever it is called.
std::vector<std::string> SaverArguments(const RenderOptions& o) {
  return {o.project, o.preview ? "/p" : "/s"};
}

}  // namespace

// The show sees the logical screen; the presenter and the device show it
// enlarged on the physical one. The display picks its back-end by depth
// unless told: the device at 16 and 24 bits, memory surfaces shown through
// the presenter otherwise.
HeadlessShow::HeadlessShow(const RenderOptions& o, Audio& audio)
    : scale(ScaleOf(o)),
      window(SaverArguments(o), LogicalSide(o.width, scale), LogicalSide(o.height, scale)),
      presenter(o.width, o.height, scale),
      device(o.width, o.height, o.bits == 8 ? 32 : o.bits, scale),
      options_(o),
      saverBitmap_(LoadSaverBitmap()),
#ifndef _WIN32
      staleFolders_(kPrivateFolderPrefix),
#endif
      platform_{host},
      session(platform_) {
  host.screen = ScreenInfo{window.width, window.height, o.bits, o.bits == 8};
  // The show's message boxes and report lines go to standard error.
  host.echoBoxes = true;
  host.reportPrefix = "gbx render: ";
  host.timeSeconds = 0;  // a random show type is the same on every render
  // A preview without a picture of its own shows the saver's bitmap 102.
  window.saverBitmap = saverBitmap_.get();
  platform_.window = &window;
  platform_.presenter = &presenter;
  platform_.device = &device;
  platform_.audio = &audio;
  platform_.files = &files_;
  platform_.backEnd = o.backEnd;
  platform_.backdropFit = o.backdropFit;
  session.projectPath = o.project;
}

HeadlessShow::~HeadlessShow() = default;

Status HeadlessShow::Prepare() {
  return options_.desktop.empty() ? Status::Success() : LoadDesktop(options_.desktop, host);
}

void HeadlessShow::Play(int32_t total, const std::function<bool(int32_t)>& onFrame) {
  int32_t frame = 0;
  window.onIdlePass = [&](HeadlessWindow& w) {
    if (frame >= total) return;
    // On idle pass k the show has drawn k frames: the first one at set-up and
    // one per earlier pass.
    const bool more = onFrame(frame);
    ++frame;
    if (frame == total || !more) w.Post(WindowMessage{SaverMessage::Close, 0, 0});
  };
  // The session tells how the show ended (ShowEndLine).
  (void)RunScreenSaver(session);
  window.onIdlePass = nullptr;
}

RgbPicture HeadlessShow::Screen() const {
  if (options_.preview) return ToRgb(window.preview);
  const Viewer* viewer = ShowViewer();
  if (viewer && viewer->display.bUseDevice)
    return DeviceScreen(device, options_.width, options_.height);
  return ToRgb(presenter.screen);
}

#pragma once
// A show played headless through the saver's own window procedure, as `gbx
// render` plays it: the host, the window, the presenter, the device and the
// files of one screen, a frame handed to the watcher on every idle pass. The
// plain render and the video export both play their shows through it.
#include <cstdint>
#include <functional>
#include <memory>

#include "apps/gbx/png_writer.h"
#include "apps/gbx/render_command.h"
#include "engine/core/status.h"
#include "engine/shell/saver_proc.h"
#include "platform/headless/headless_device.h"
#include "platform/headless/headless_host.h"
#include "platform/headless/headless_presenter.h"
#include "platform/headless/headless_window.h"
#ifdef _WIN32
#include "platform/win32/win32_files.h"
#else
#include "platform/posix/posix_files.h"
#endif

class Audio;
class Image;
class Viewer;

class HeadlessShow {
 public:
  // The show `options` names on its screen, its sound through `audio`.
  HeadlessShow(const RenderOptions& options, Audio& audio);
  ~HeadlessShow();
  HeadlessShow(const HeadlessShow&) = delete;
  HeadlessShow& operator=(const HeadlessShow&) = delete;

  // Reads the desktop picture, if one is named; a failure says why.
  [[nodiscard]] Status Prepare();
  // Plays the show: `onFrame(k)` runs once frame k has been drawn (the first
  // at set-up, one per idle pass after it) and answers whether to go on;
  // the show closes after `total` frames or at the first false.
  void Play(int32_t total, const std::function<bool(int32_t)>& onFrame);

  // The screen as it stands: the device's visible surface when the show
  // draws on the device, else the presenter's picture (the preview's
  // window for a preview).
  [[nodiscard]] RgbPicture Screen() const;
  // The show playing, or null before set-up and after the end.
  [[nodiscard]] const Viewer* ShowViewer() const { return session.pTheViewer.get(); }

  const int32_t scale;  // the show's scale on the physical screen
  HeadlessHost host;
  HeadlessWindow window;
  HeadlessPresenter presenter;
  HeadlessDevice device;

 private:
  const RenderOptions& options_;
  std::unique_ptr<Image> saverBitmap_;
#ifdef _WIN32
  Win32Files files_;
#else
  PosixFiles files_;
  // Folders left by killed shows go too, beside the render.
  StaleFolderCleanup staleFolders_;
#endif
  Platform platform_;

 public:
  SaverSession session;
};

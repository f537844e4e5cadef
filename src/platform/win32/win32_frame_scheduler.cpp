#include "platform/win32/win32_frame_scheduler.h"

#include <windows.h>

#include <cstdio>

#include "platform/win32/ddraw_surfaces.h"
#include "platform/win32/gdi_presenter.h"

namespace {

int64_t NowMicros() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return int64_t(now.QuadPart / frequency.QuadPart * 1000000 +
                 now.QuadPart % frequency.QuadPart * 1000000 / frequency.QuadPart);
}

}  // namespace

IdlePassEnd Win32FrameScheduler::PaceIdlePass() {
  GdiFlush();
  ++idlePasses_;
  if (loseAt_ > 0 && idlePasses_ == loseAt_ && device_) device_->LoseSurfaces();
  if (holdAfter_ > 0 && idlePasses_ >= holdAfter_) {
    if (!holdAnnounced_) {
      // Messages still come (and each is followed by a frame); the picture
      // on the screen stays as it is.
      const bool frozen = !preview_;
      if (frozen) presenter_.Freeze();
      if (device_ && frozen) device_->Freeze();
      std::fprintf(stderr, "gambolix: holding frame %lld\n", static_cast<long long>(holdAfter_));
      std::fflush(stderr);
      holdAnnounced_ = true;
    }
    return IdlePassEnd::WaitForMessage;
  }
  if (preview_) {
    // Nothing moves in the preview: wait for the window's next message.
    return IdlePassEnd::WaitForMessage;
  }
  // The whole wait: a message arriving meanwhile waits for the next pass, as
  // a frame drawn early would run the show ahead of its pace.
  const int64_t wait = pacer_.WaitBeforeFrame(NowMicros());
  if (wait > 0) Sleep(DWORD((wait + 999) / 1000));
  return IdlePassEnd::Paced;
}

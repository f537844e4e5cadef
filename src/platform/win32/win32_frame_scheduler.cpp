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

// On battery when the system says the mains line is off; unknown (255)
// counts as mains.
PowerSource ReadSystemPower() {
  SYSTEM_POWER_STATUS status{};
  if (!GetSystemPowerStatus(&status)) return PowerSource::Mains;
  return status.ACLineStatus == 0 ? PowerSource::Battery : PowerSource::Mains;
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
  FollowPower();
  if (blanked_) return IdlePassEnd::Blank;
  // The whole wait: a message arriving meanwhile waits for the next pass, as
  // a frame drawn early would run the show ahead of its pace.
  const int64_t wait = pacer_.WaitBeforeFrame(NowMicros());
  if (wait > 0) Sleep(DWORD((wait + 999) / 1000));
  return IdlePassEnd::Paced;
}

void Win32FrameScheduler::SetBatteryRate(int32_t fps) {
  batteryFps_ = fps;
  FollowPace();
}

bool Win32FrameScheduler::StaysBlank() {
  FollowPower();
  return blanked_;
}

void Win32FrameScheduler::FollowPower() {
  if (!powerClock_.Due(NowMicros())) return;
  const PowerSource power = ReadSystemPower();
  if (power == power_) return;
  power_ = power;
  FollowPace();
  if (power_ == PowerSource::Mains) {
    std::fprintf(stderr, "gambolix: on mains power\n");
  } else if (blanked_) {
    std::fprintf(stderr, "gambolix: on battery power: the screen blanked\n");
  } else {
    std::fprintf(stderr, "gambolix: on battery power: at most %d frames a second\n",
                 int(pacer_.Rate()));
  }
  std::fflush(stderr);
}

void Win32FrameScheduler::FollowPace() {
  const PowerPace pace = PaceOnPower(1000000 / kDefaultFramesPerSecond, batteryFps_, power_);
  // A new period starts the pacer's schedule afresh: set only on a change.
  if (pace.periodMicros != pacer_.PeriodMicros()) pacer_.SetPeriodMicros(pace.periodMicros);
  if (pace.blank == blanked_) return;
  blanked_ = pace.blank;
  presenter_.SetBlank(blanked_);
  if (device_) device_->SetBlank(blanked_);
}

#include "platform/sdl/sdl_frame_scheduler.h"

#include <SDL.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/sdl/sdl_window_surface.h"

namespace {

// How long a preview sleeps between looks at the events.
constexpr Uint32 kPreviewSleepMs = 10;

int64_t NowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The processor time this process has used so far, every thread counted.
int64_t ProcessCpuMicros() {
  timespec used{};
  if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used) != 0) return -1;
  return int64_t(used.tv_sec) * 1000000 + used.tv_nsec / 1000;
}

}  // namespace

int32_t DisplayRefreshRate(SDL_Window* window) {
  const int display = window ? SDL_GetWindowDisplayIndex(window) : 0;
  SDL_DisplayMode mode;
  if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0;
  return mode.refresh_rate > 0 ? mode.refresh_rate : 0;
}

IdlePassEnd SdlFrameScheduler::PaceIdlePass() {
  if (showFps_ && !surface_.ScreenHeld() && !preview_) DrawFrameRate();
  surface_.Flush();
  ++idlePasses_;
  if (onIdlePass) onIdlePass(idlePasses_);
  if (holdAfter_ > 0 && idlePasses_ >= holdAfter_) {
    if (!holdAnnounced_) {
      // Messages still come (a focus change, the music's end) and each is
      // followed by a frame; the picture on the screen stays as it is.
      if (!preview_) surface_.Freeze();
      surface_.SyncWithDisplay();
      std::fprintf(stderr, "gambolix: holding frame %lld\n", static_cast<long long>(holdAfter_));
      std::fflush(stderr);
      holdAnnounced_ = true;
    }
    return IdlePassEnd::WaitForMessage;
  }
  if (preview_) {
    // Nothing moves in the preview: sleep a little between looks at its
    // window. (SDL's own waiting wakes itself by sending an event to the
    // window, which fails once a foreign window has gone.)
    SDL_Delay(kPreviewSleepMs);
    return IdlePassEnd::Paced;
  }
  FollowPower();
  if (surface_.Blanked()) return IdlePassEnd::Blank;
  const int64_t wait = pacer_.WaitBeforeFrame(NowMicros());
  if (wait > 0) std::this_thread::sleep_for(std::chrono::microseconds(wait));
  return IdlePassEnd::Paced;
}

bool SdlFrameScheduler::StaysBlank() {
  FollowPower();
  return surface_.Blanked();
}

void SdlFrameScheduler::FollowPower() {
  if (!readPower || !powerClock_.Due(NowMicros())) return;
  const PowerSource power = readPower();
  if (power == power_) return;
  power_ = power;
  FollowPace();
  if (power_ == PowerSource::Mains) {
    std::fprintf(stderr, "gambolix: on mains power\n");
  } else if (surface_.Blanked()) {
    std::fprintf(stderr, "gambolix: on battery power: the screen blanked\n");
  } else {
    std::fprintf(stderr, "gambolix: on battery power: at most %d frames a second\n",
                 int(pacer_.Rate()));
  }
  std::fflush(stderr);
}

void SdlFrameScheduler::FollowPace() {
  const PowerPace pace = PaceOnPower(normalPeriodMicros_, batteryFps_, power_);
  // A new period starts the pacer's schedule afresh: set only on a change.
  if (pace.periodMicros != pacer_.PeriodMicros()) pacer_.SetPeriodMicros(pace.periodMicros);
  if (pace.blank) {
    surface_.Blank();
  } else if (surface_.Blanked()) {
    surface_.Unblank();
  }
}

// The label is a step of its own after the frame, so that the show's drawing
// and presenting stay as they are.
void SdlFrameScheduler::DrawFrameRate() {
  SDL_Surface* screen = surface_.ScreenSurface();
  if (!screen) return;
  meter_.Frame(NowMicros(), ProcessCpuMicros());
  const std::string text = FrameRateText(meter_.Rate()) + "\n" + LoadText(meter_.Load());
  if (text != labelText_ || label_.pixels.empty()) {
    labelText_ = text;
    label_ = RenderTextLabel(text, FrameRateLabelScale(surface_.Height()));
  }
  SDL_Surface* from =
      SDL_CreateRGBSurfaceWithFormatFrom(label_.pixels.data(), label_.width, label_.height, 32,
                                         label_.width * 4, SDL_PIXELFORMAT_RGB888);
  if (!from) return;
  const Rect at =
      FrameRateLabelRect(surface_.Width(), surface_.Height(), label_.width, label_.height);
  SDL_Rect target{at.left, at.top, at.Width(), at.Height()};
  if (SDL_BlitSurface(from, nullptr, screen, &target) == 0)
    surface_.AddDirty(target.x, target.y, target.w, target.h);
  SDL_FreeSurface(from);
}

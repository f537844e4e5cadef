// The --fps label of the SDL saver window: a step of its own after the
// frame, so that the show's drawing and presenting stay as they are.
#include <chrono>

#include "platform/sdl/sdl_window.h"

void SdlSaverWindow::DrawFrameRate() {
  if (!surface_) return;
  const int64_t now = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count();
  meter_.Frame(now);
  const std::string text = FrameRateText(meter_.Rate());
  if (text != labelText_ || label_.pixels.empty()) {
    labelText_ = text;
    label_ = RenderTextLabel(text, FrameRateLabelScale(height_));
  }
  SDL_Surface* from =
      SDL_CreateRGBSurfaceWithFormatFrom(label_.pixels.data(), label_.width, label_.height, 32,
                                         label_.width * 4, SDL_PIXELFORMAT_RGB888);
  if (!from) return;
  const Rect at = FrameRateLabelRect(width_, height_, label_.width, label_.height);
  SDL_Rect target{at.left, at.top, at.Width(), at.Height()};
  if (SDL_BlitSurface(from, nullptr, surface_, &target) == 0)
    AddDirty(target.x, target.y, target.w, target.h);
  SDL_FreeSurface(from);
}

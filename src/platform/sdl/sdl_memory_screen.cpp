/*
 * Keeps one owned SDL surface as the screen and counts each replacement, so that a device can
 * notice it.
 */
#include "platform/sdl/sdl_memory_screen.h"

#include <cstring>

SdlMemoryScreen::SdlMemoryScreen(int32_t width, int32_t height, Uint32 format) {
  Replace(width, height, format, 0);
}

SdlMemoryScreen::~SdlMemoryScreen() {
  if (surface_) SDL_FreeSurface(surface_);
}

void SdlMemoryScreen::ScreenChanged(const SDL_Rect& rect) {
  if (keepChanged) changed.push_back(rect);
}

void SdlMemoryScreen::Replace(int32_t width, int32_t height, Uint32 format, uint8_t garbage) {
  if (surface_) SDL_FreeSurface(surface_);
  surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, SDL_BITSPERPIXEL(format), format);
  if (surface_) std::memset(surface_->pixels, garbage, size_t(surface_->pitch) * size_t(height));
  // The count rises even when SDL made no surface, and rectangles noted for the old one are
  // dropped.
  ++count_;
  changed.clear();
}

#pragma once
// The X11 pieces SDL does not offer: a snapshot of the root window taken
// before the saver's own window is mapped, and listening to a foreign window
// (XScreenSaver's, or the preview's parent) for its exposure and its end.
#include <cstdint>
#include <string>

#include "platform/sdl/sdl_host.h"

struct SDL_Window;
union SDL_Event;

struct _XDisplay;

// The root window of the default display as it was before the saver's own
// window was mapped, kept by the X server (a pixmap) until it is read: a
// show that never uses the desktop never copies it into the saver.
class DesktopSnapshot {
 public:
  DesktopSnapshot() = default;
  ~DesktopSnapshot();
  DesktopSnapshot(const DesktopSnapshot&) = delete;
  DesktopSnapshot& operator=(const DesktopSnapshot&) = delete;

  // False when there is no X display, its visual is not true colour, or the
  // copy fails.
  [[nodiscard]] bool Take();
  // The snapshot as a picture, once: it is released afterwards. False (the
  // picture left empty) when there is none or the read fails.
  [[nodiscard]] bool Read(DesktopPicture& picture);
  // Gives the X server its pixmap back.
  void Release();

 private:
  _XDisplay* display_ = nullptr;
  unsigned long pixmap_ = 0;
  int32_t width_ = 0;
  int32_t height_ = 0;
  // Where red, green and blue sit in the root's pixels: an image of a pixmap
  // comes without them, having no visual.
  unsigned long masks_[3] = {0, 0, 0};
};

// The default display's resource database as the X server holds it (what
// xrdb loaded: Xft.dpi among it); empty without a display or a database.
std::string XResourceText();

// The root window of the default display; 0 when there is no X display.
unsigned long RootWindowId();

// True when the default display has a window `xid` (asked on a connection of
// its own, so that a wrong id is an answer rather than the end of the program).
[[nodiscard]] bool XWindowExists(unsigned long xid);

// Asks the X server for the exposure and structure events of the foreign
// window `xid` that `window` was made from, keeping the events asked for
// already. False when `window` is not on X11 (not nodiscard: the show goes on
// there, without the foreign window's events).
bool ListenToForeignWindow(SDL_Window* window, unsigned long xid);

// True when `event` is SDL's wrapper of the X event that says the window
// `xid` has been destroyed.
[[nodiscard]] bool IsForeignWindowDestroyed(const SDL_Event& event, unsigned long xid);

// Sends whatever is still buffered for the X server and waits until it has
// been handled (so a screenshot taken afterwards sees it).
void SyncWithDisplay(SDL_Window* window);

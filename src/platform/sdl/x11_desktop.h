#pragma once
// The X11 pieces SDL does not offer: a picture of the root window taken
// before the saver's own window is mapped, and listening to a foreign window
// (XScreenSaver's, or the preview's parent) for its exposure and its end.
#include <cstdint>

#include "platform/sdl/sdl_host.h"

struct SDL_Window;
union SDL_Event;

// Reads the root window of the default display into `picture`. False (the
// picture left empty) when there is no X display or the read fails.
bool CaptureRootWindow(DesktopPicture& picture);

// The root window of the default display; 0 when there is no X display.
unsigned long RootWindowId();

// True when the default display has a window `xid` (asked on a connection of
// its own, so that a wrong id is an answer rather than the end of the program).
bool XWindowExists(unsigned long xid);

// Asks the X server for the exposure and structure events of the foreign
// window `xid` that `window` was made from, keeping the events asked for
// already. False when `window` is not on X11.
bool ListenToForeignWindow(SDL_Window* window, unsigned long xid);

// True when `event` is SDL's wrapper of the X event that says the window
// `xid` has been destroyed.
bool IsForeignWindowDestroyed(const SDL_Event& event, unsigned long xid);

// Sends whatever is still buffered for the X server and waits until it has
// been handled (so a screenshot taken afterwards sees it).
void SyncWithDisplay(SDL_Window* window);

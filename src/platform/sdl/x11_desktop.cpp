/*
 * Copies the root window into a pixmap on an X connection of its own and later turns it into
 * 24-bit rows, and lets SDL's connection listen to a window owned by another client. Take leaves
 * the connection open with the pixmap on it; Read fetches and converts the picture, then releases
 * both. Requests that may fail run under a counting error handler, with an XSync before the former
 * handler returns, because X reports errors late. The counter and the handler are shared by the
 * whole process, so two such stretches must not overlap.
 */
#include "platform/sdl/x11_desktop.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>

namespace {

// Where a colour component sits in a pixel value: its shift and width.
struct Channel {
  int shift = 0;
  int bits = 0;
};

// Counts the zero bits below the mask, then the ones: 0x07E0 gives shift 5 and 6 bits. A zero mask
// has to leave early, since the first loop would never find a set bit.
Channel ChannelOf(unsigned long mask) {
  Channel c;
  if (mask == 0) return c;
  while (!(mask & 1)) {
    mask >>= 1;
    ++c.shift;
  }
  while (mask & 1) {
    mask >>= 1;
    ++c.bits;
  }
  return c;
}

// Brings a component of any width to 8 bits. Wider ones lose their low bits (10-bit 1023 becomes
// 255), and a channel without a mask reads as 0.
uint8_t Component(unsigned long pixel, const Channel& c) {
  if (c.bits == 0) return 0;
  const unsigned long value = (pixel >> c.shift) & ((1ul << c.bits) - 1);
  if (c.bits >= 8) return uint8_t(value >> (c.bits - 8));
  // Widen by repeating the top bits.
  unsigned long wide = value << (8 - c.bits);
  // With 5 bits, 22 is first shifted to 176, then 176 >> 5 = 5 fills the low bits, giving 181.
  // Full 31 becomes 255 rather than 248, so white stays white.
  for (int have = c.bits; have < 8; have += c.bits) wide |= wide >> have;
  return uint8_t(wide);
}

// Set to 0 before each guarded stretch and read after its XSync; Xlib ignores what the handler
// returns.
int theXErrors = 0;
int CountXError(Display*, XErrorEvent*) {
  ++theXErrors;
  return 0;
}

// The foreign window may go at any time (its owner destroys it); what we
// still send it then fails, and those failures are no reason to end.
unsigned long theForeignWindow = 0;
XErrorHandler theFormerHandler = nullptr;
// Swallows only errors that name the foreign window. All others go on to the handler found before,
// which by default is Xlib's own and ends the program.
int ForeignWindowError(Display* display, XErrorEvent* error) {
  if (theForeignWindow && error->resourceid == theForeignWindow) return 0;
  return theFormerHandler ? theFormerHandler(display, error) : 0;
}

// SDL reads the version to know which layout of the struct the caller expects, so it is filled in
// before the call. The connection returned belongs to SDL and must not be closed here.
Display* DisplayOf(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
    return nullptr;
  return info.info.x11.display;
}

}  // namespace

// The pixels of `image` (width x height) as 24-bit blue-green-red rows.
static void ConvertImage(XImage* image, int32_t width, int32_t height, DesktopPicture& picture) {
  const Channel red = ChannelOf(image->red_mask);
  const Channel green = ChannelOf(image->green_mask);
  const Channel blue = ChannelOf(image->blue_mask);
  picture.width = width;
  picture.height = height;
  picture.bgr.resize(size_t(width) * size_t(height) * 3);
  uint8_t* out = picture.bgr.data();
  // 32-bit pixels with the low byte first can be read as whole words on a little-endian host;
  // XGetPixel handles other depths and byte orders, at the price of a call for each pixel.
  const bool fast = image->bits_per_pixel == 32 && image->byte_order == LSBFirst;
  for (int y = 0; y < height; ++y) {
    const uint32_t* row =
        reinterpret_cast<const uint32_t*>(image->data + size_t(y) * size_t(image->bytes_per_line));
    for (int x = 0; x < width; ++x, out += 3) {
      const unsigned long pixel = fast ? row[x] : XGetPixel(image, x, y);
      out[0] = Component(pixel, blue);
      out[1] = Component(pixel, green);
      out[2] = Component(pixel, red);
    }
  }
}

DesktopSnapshot::~DesktopSnapshot() { Release(); }

// An earlier snapshot is dropped first, so a failed Take leaves none. Only a TrueColor visual is
// accepted, because the conversion relies on colour masks.
bool DesktopSnapshot::Take() {
  Release();
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  const Window root = DefaultRootWindow(display);
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, root, &attributes) || attributes.width <= 0 ||
      attributes.height <= 0 || !attributes.visual || attributes.visual->c_class != TrueColor) {
    XCloseDisplay(display);
    return false;
  }
  // A failing copy reports an X error instead of ending the program.
  theXErrors = 0;
  XErrorHandler former = XSetErrorHandler(CountXError);
  const Pixmap pixmap = XCreatePixmap(display, root, unsigned(attributes.width),
                                      unsigned(attributes.height), unsigned(attributes.depth));
  XGCValues values;
  values.subwindow_mode = IncludeInferiors;  // the windows on the desktop too
  const GC gc = XCreateGC(display, root, GCSubwindowMode, &values);
  XCopyArea(display, root, pixmap, gc, 0, 0, unsigned(attributes.width),
            unsigned(attributes.height), 0, 0);
  XFreeGC(display, gc);
  // Waits for the server to handle the copy, so that its errors arrive while CountXError is still
  // installed.
  XSync(display, False);
  XSetErrorHandler(former);
  if (theXErrors != 0) {
    XFreePixmap(display, pixmap);
    XCloseDisplay(display);
    return false;
  }
  // The members are set only once the copy has succeeded: a non-null display_ means that a pixmap
  // is held.
  display_ = display;
  pixmap_ = pixmap;
  width_ = attributes.width;
  height_ = attributes.height;
  masks_[0] = attributes.visual->red_mask;
  masks_[1] = attributes.visual->green_mask;
  masks_[2] = attributes.visual->blue_mask;
  return true;
}

bool DesktopSnapshot::Read(DesktopPicture& picture) {
  picture = DesktopPicture{};
  if (!display_) return false;
  theXErrors = 0;
  XErrorHandler former = XSetErrorHandler(CountXError);
  XImage* image = XGetImage(display_, Pixmap(pixmap_), 0, 0, unsigned(width_), unsigned(height_),
                            AllPlanes, ZPixmap);
  XSync(display_, False);
  XSetErrorHandler(former);
  const bool ok = image && theXErrors == 0;
  if (ok && image->red_mask == 0 && image->green_mask == 0 && image->blue_mask == 0) {
    // The root's own layout (without it every component would read as 0).
    image->red_mask = masks_[0];
    image->green_mask = masks_[1];
    image->blue_mask = masks_[2];
  }
  if (ok) ConvertImage(image, width_, height_, picture);
  // Frees the pixel data along with the image; ConvertImage has already copied what it needs. The
  // Release after it runs on failure too, so a second Read finds nothing.
  if (image) XDestroyImage(image);
  Release();
  return ok;
}

// May be called repeatedly, display_ telling whether anything is held. The pixmap goes first, as
// freeing it needs the connection.
void DesktopSnapshot::Release() {
  if (!display_) return;
  XFreePixmap(display_, Pixmap(pixmap_));
  XCloseDisplay(display_);
  display_ = nullptr;
  pixmap_ = 0;
}

unsigned long RootWindowId() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 0;
  const unsigned long root = DefaultRootWindow(display);
  XCloseDisplay(display);
  return root;
}

bool XWindowExists(unsigned long xid) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  theXErrors = 0;
  XErrorHandler former = XSetErrorHandler(CountXError);
  XWindowAttributes attributes;
  const bool answered = XGetWindowAttributes(display, Window(xid), &attributes) != 0;
  XSync(display, False);
  XSetErrorHandler(former);
  // A bad id raises the error counter instead of reaching the default handler, and counts as no
  // window.
  const bool exists = answered && theXErrors == 0;
  XCloseDisplay(display);
  return exists;
}

bool ListenToForeignWindow(SDL_Window* window, unsigned long xid) {
  Display* display = DisplayOf(window);
  if (!display) return false;
  XWindowAttributes attributes;
  long mask = 0;
  // XSelectInput replaces this client's whole event mask on the window, so the present one is read
  // here and combined with the new bits.
  if (XGetWindowAttributes(display, Window(xid), &attributes)) mask = attributes.your_event_mask;
  theForeignWindow = xid;
  XErrorHandler former = XSetErrorHandler(ForeignWindowError);
  // On a second call the handler returned is ForeignWindowError itself; storing that would make it
  // call itself without end.
  if (former != ForeignWindowError) theFormerHandler = former;
  XSelectInput(display, Window(xid), mask | ExposureMask | StructureNotifyMask);
  XFlush(display);
  // SDL hands X events it does not translate on as system events.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  return true;
}

bool IsForeignWindowDestroyed(const SDL_Event& event, unsigned long xid) {
  if (event.type != SDL_SYSWMEVENT || !event.syswm.msg ||
      event.syswm.msg->subsystem != SDL_SYSWM_X11)
    return false;
  const XEvent& x = event.syswm.msg->msg.x11.event;
  return x.type == DestroyNotify && x.xdestroywindow.window == Window(xid);
}

void SyncWithDisplay(SDL_Window* window) {
  // False keeps the events already queued; True would discard them.
  if (Display* display = DisplayOf(window)) XSync(display, False);
}

std::string XResourceText() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return "";
  const char* text = XResourceManagerString(display);
  // The text belongs to the connection, so it is copied before the display is closed.
  std::string copy = text ? text : "";
  XCloseDisplay(display);
  return copy;
}

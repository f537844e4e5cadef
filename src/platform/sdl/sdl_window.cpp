#include "platform/sdl/sdl_window.h"

#include <cstdio>

#include "platform/sdl/x11_desktop.h"

namespace {

// How long a held picture, and a blank screen, sleep between looks at the
// events.
constexpr Uint32 kHeldSleepMs = 10;
constexpr Uint32 kBlankSleepMs = 50;

std::string SdlFailure(const std::string& what) { return what + ": " + SDL_GetError(); }

}  // namespace

SdlSaverWindow::SdlSaverWindow(std::vector<std::string> arguments, SDL_Window* window,
                               unsigned long foreign)
    : arguments_(std::move(arguments)),
      window_(window),
      foreign_(foreign),
      surface_(window),
      scheduler_(surface_) {}

SdlSaverWindow::~SdlSaverWindow() {
  if (window_) SDL_DestroyWindow(window_);
}

SdlWindowResult SdlSaverWindow::Finish(std::vector<std::string> arguments, SDL_Window* window,
                                       unsigned long foreign) {
  SdlWindowResult made;
  made.window.reset(new SdlSaverWindow(std::move(arguments), window, foreign));
  if (!made.window->surface_.TakeSurface()) {
    made.window.reset();
    made.error = SdlFailure("cannot draw into the window");
  }
  return made;
}

SdlWindowResult SdlSaverWindow::CreateFullScreen(std::vector<std::string> arguments) {
  return CreateOnDisplay(std::move(arguments), 0);
}

SdlWindowResult SdlSaverWindow::CreateOnDisplay(std::vector<std::string> arguments, int display) {
  SDL_Rect bounds;
  if (SDL_GetDisplayBounds(display, &bounds) != 0 || bounds.w <= 0 || bounds.h <= 0)
    return {nullptr, SdlFailure("cannot read the display's size")};
  SDL_Window* window = SDL_CreateWindow("Gambolix", bounds.x, bounds.y, bounds.w, bounds.h,
                                        SDL_WINDOW_BORDERLESS | SDL_WINDOW_FULLSCREEN_DESKTOP);
  if (!window) return {nullptr, SdlFailure("cannot make the full-screen window")};
  SdlWindowResult made = Finish(std::move(arguments), window, 0);
  if (made.window) {
    SDL_ShowCursor(SDL_DISABLE);
    SDL_RaiseWindow(window);
  }
  return made;
}

SdlWindowResult SdlSaverWindow::CreateForeign(std::vector<std::string> arguments,
                                              unsigned long xid) {
  if (!XWindowExists(xid)) {
    char text[64];
    std::snprintf(text, sizeof text, "there is no X window 0x%lx", xid);
    return {nullptr, text};
  }
  // SDL takes the X window's identifier in its pointer argument.
  SDL_Window* window = SDL_CreateWindowFrom(
      reinterpret_cast<const void*>(uintptr_t(xid)));  // NOLINT(performance-no-int-to-ptr)
  if (!window) return {nullptr, SdlFailure("cannot draw into window " + std::to_string(xid))};
  SdlWindowResult made = Finish(std::move(arguments), window, xid);
  if (made.window) ListenToForeignWindow(window, xid);
  return made;
}

SdlWindowResult SdlSaverWindow::CreateOrdinary(std::vector<std::string> arguments, int32_t width,
                                               int32_t height) {
  SDL_Window* window = SDL_CreateWindow("Gambolix", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        width, height, 0);
  if (!window) return {nullptr, SdlFailure("cannot make the window")};
  return Finish(std::move(arguments), window, 0);
}

void SdlSaverWindow::SetPreview(bool preview) {
  preview_ = preview;
  scheduler_.SetPreview(preview);
}

void SdlSaverWindow::Post(const WindowMessage& message) { queue_.push_back(message); }

bool SdlSaverWindow::Peek(WindowMessage& message) {
  Pump();
  if (queue_.empty()) return false;
  message = queue_.front();
  queue_.pop_front();
  return true;
}

void SdlSaverWindow::Pump() {
  if (pump_) {
    pump_->Pump();
    return;
  }
  SDL_Event event;
  while (SDL_PollEvent(&event)) Translate(event);
}

void SdlSaverWindow::ShowBlack() {
  if (SDL_Surface* screen = surface_.ScreenSurface()) {
    SDL_FillRect(screen, nullptr, 0);
    surface_.FlushWhole();
  }
}

namespace {

// The window an event belongs to; 0 for an event of none.
uint32_t EventWindowId(const SDL_Event& event) {
  switch (event.type) {
    case SDL_WINDOWEVENT:
      return event.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      return event.key.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      return event.button.windowID;
    case SDL_MOUSEMOTION:
      return event.motion.windowID;
    default:
      return 0;
  }
}

// Focus that leaves our windows for this long, and no window of ours has
// it back, is lost: passing between them takes two events that need not
// arrive together.
constexpr Uint32 kFocusGraceMs = 250;

}  // namespace

void SdlEventPump::Add(SdlSaverWindow& window, SdlSaverWindow* inputTo) {
  entries_.push_back(Entry{&window, inputTo, SDL_GetWindowID(window.Handle())});
  window.SetPump(this);
}

const SdlEventPump::Entry* SdlEventPump::Find(uint32_t id) const {
  for (const Entry& entry : entries_)
    if (entry.id == id) return &entry;
  return nullptr;
}

bool SdlEventPump::OwnsFocus() const {
  SDL_Window* focus = SDL_GetKeyboardFocus();
  return focus && Find(SDL_GetWindowID(focus)) != nullptr;
}

void SdlEventPump::Pump() {
  if (entries_.empty()) return;
  SdlSaverWindow& first = *entries_.front().window;
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    const Entry* entry = Find(EventWindowId(event));
    if (!entry) {
      first.Translate(event);
      continue;
    }
    SdlSaverWindow& own = *entry->window;
    SdlSaverWindow& input = entry->inputTo ? *entry->inputTo : own;
    if (event.type == SDL_WINDOWEVENT) {
      switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_LOST:
          if (!focusLost_) focusLostAt_ = SDL_GetTicks();
          focusLost_ = true;
          continue;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          focusLost_ = false;
          continue;
        case SDL_WINDOWEVENT_CLOSE:
          input.Translate(event);
          continue;
        default:
          own.Translate(event);
          continue;
      }
    }
    input.Translate(event);
  }
  if (focusLost_ && SDL_GetTicks() - focusLostAt_ >= kFocusGraceMs) {
    focusLost_ = false;
    if (!OwnsFocus() && first.movesAndFocus_)
      first.Post(WindowMessage{SaverMessage::ActivateApp, 0, 0});
  }
}

bool SdlEventPump::AnyQueued() const {
  for (const Entry& entry : entries_)
    if (!entry.window->queue_.empty()) return true;
  return false;
}

bool SdlEventPump::AllHeld() const {
  for (const Entry& entry : entries_)
    if (!entry.inputTo && !entry.window->surface_.ScreenHeld()) return false;
  return true;
}

void SdlSaverWindow::Translate(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      Post(WindowMessage{SaverMessage::Close, 0, 0});
      return;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          Post(WindowMessage{SaverMessage::Close, 0, 0});
          break;
        case SDL_WINDOWEVENT_EXPOSED:
          // Our copy of the picture is whole: send all of it again; the
          // preview also paints itself anew, as on a repaint.
          surface_.FlushWhole();
          if (preview_) Post(WindowMessage{SaverMessage::EraseBackground, 0, 0});
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
          // SDL made the surface before this one invalid (or may have, for
          // another display): the device's screen is lost until restored.
          // Without a new one nothing is drawn until the next change.
          static_cast<void>(surface_.TakeSurface());
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          if (movesAndFocus_) Post(WindowMessage{SaverMessage::ActivateApp, 0, 0});
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          if (movesAndFocus_) Post(WindowMessage{SaverMessage::ActivateApp, 1, 0});
          break;
        default:
          break;
      }
      return;
    case SDL_KEYDOWN:
      if (!event.key.repeat)
        Post(WindowMessage{SaverMessage::KeyDown, int64_t(event.key.keysym.scancode), 0});
      return;
    case SDL_MOUSEBUTTONDOWN:
      Post(WindowMessage{SaverMessage::MouseButton, int64_t(event.button.button), 0});
      return;
    case SDL_MOUSEMOTION:
      if (movesAndFocus_) {
        // The default handling measures from the cursor at window creation,
        // which the host gives in screen coordinates: so do the messages (in
        // the show's logical pixels, as the host's cursor). The window the
        // pointer is in: with several, perhaps not this one.
        SDL_Window* in = SDL_GetWindowFromID(event.motion.windowID);
        int wx = 0, wy = 0;
        SDL_GetWindowPosition(in ? in : window_, &wx, &wy);
        const int64_t scale = surface_.Scale();
        Post(WindowMessage{SaverMessage::MouseMove, (int64_t(event.motion.x) + wx) / scale,
                           (int64_t(event.motion.y) + wy) / scale});
      }
      return;
    case SDL_SYSWMEVENT:
      if (foreign_ && IsForeignWindowDestroyed(event, foreign_)) {
        Post(WindowMessage{SaverMessage::Close, 0, 0});
      }
      return;
    default:
      if (onOtherEvent) onOtherEvent(event);
      return;
  }
}

void SdlSaverWindow::DrawPicture(const Image& picture, int32_t x, int32_t y) {
  surface_.Present(picture, Rect{0, 0, picture.Width(), picture.Height()}, x, y);
  surface_.Flush();
}

void SdlSaverWindow::DrawSaverBitmap(const Rect& rect) {
  const int32_t w = rect.Width(), h = rect.Height();
  if (!surface_.ScreenSurface() || w <= 0 || h <= 0) return;
  std::unique_ptr<Image> stretched;
  if (saverBitmap_ && !saverBitmap_->Empty()) {
    stretched = saverBitmap_->Copy();
    if (stretched && !(stretched->ConvertTo24Bit() && stretched->Scale(w, h))) stretched.reset();
  }
  if (!stretched || stretched->Empty() || stretched->BitCount() != 24) {
    // No picture to hand: a plain dark field rather than stale pixels.
    stretched = std::make_unique<Image>();
    if (stretched->Create(24, w, h)) stretched->Fill(32, 32, 32);
  }
  surface_.Present(*stretched, Rect{0, 0, w, h}, rect.left, rect.top);
  surface_.Flush();
}

void SdlSaverWindow::PaceIdlePass() {
  const IdlePassEnd end = scheduler_.PaceIdlePass();
  if (end == IdlePassEnd::Paced) return;
  // A blank screen looks at its events less often, and ends with mains
  // power.
  const Uint32 sleep = end == IdlePassEnd::Blank ? kBlankSleepMs : kHeldSleepMs;
  const auto stays = [&] { return end != IdlePassEnd::Blank || scheduler_.StaysBlank(); };
  if (pump_) {
    // Beside other shows: they too must reach their hold, and a message for
    // any of them ends the wait.
    if (!pump_->AllHeld()) return;
    while (!pump_->AnyQueued() && stays()) {
      SDL_Delay(sleep);
      Pump();
    }
    return;
  }
  while (queue_.empty() && stays()) {
    SDL_Delay(sleep);
    Pump();
  }
}

void SdlSaverWindow::Quit(int32_t exitCode) {
  surface_.Flush();
  quit_ = true;
  quitCode_ = exitCode;
}

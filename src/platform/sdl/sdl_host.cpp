#include "platform/sdl/sdl_host.h"

#include <SDL.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// Keys pressed since their last query, by SDL scan code. Written from the
// event watch, which may run on whichever thread pushes an event; only key
// presses (pumped on the main thread) touch it, atomics keep it sound anyway.
std::atomic<bool> thePressed[SDL_NUM_SCANCODES];

int KeyWatch(void*, SDL_Event* event) {
  if (event->type == SDL_KEYDOWN) {
    const int code = event->key.keysym.scancode;
    // Code 0 is SDL_SCANCODE_UNKNOWN, so it is kept out along with codes past the table's end.
    // Auto-repeat presses set the flag too, since the event's repeat field is not looked at.
    if (code > 0 && code < SDL_NUM_SCANCODES) thePressed[code] = true;
  }
  // SDL ignores what an event watch returns; the event goes on to the queue either way.
  return 1;
}

// PC set-1 scan codes 0x00..0x58 (the keys a scan code without prefix names).
constexpr SDL_Scancode kSetOne[0x59] = {
    SDL_SCANCODE_UNKNOWN,
    SDL_SCANCODE_ESCAPE,
    SDL_SCANCODE_1,
    SDL_SCANCODE_2,
    SDL_SCANCODE_3,
    SDL_SCANCODE_4,
    SDL_SCANCODE_5,
    SDL_SCANCODE_6,
    SDL_SCANCODE_7,
    SDL_SCANCODE_8,
    SDL_SCANCODE_9,
    SDL_SCANCODE_0,
    SDL_SCANCODE_MINUS,
    SDL_SCANCODE_EQUALS,
    SDL_SCANCODE_BACKSPACE,
    SDL_SCANCODE_TAB,
    SDL_SCANCODE_Q,
    SDL_SCANCODE_W,
    SDL_SCANCODE_E,
    SDL_SCANCODE_R,
    SDL_SCANCODE_T,
    SDL_SCANCODE_Y,
    SDL_SCANCODE_U,
    SDL_SCANCODE_I,
    SDL_SCANCODE_O,
    SDL_SCANCODE_P,
    SDL_SCANCODE_LEFTBRACKET,
    SDL_SCANCODE_RIGHTBRACKET,
    SDL_SCANCODE_RETURN,
    SDL_SCANCODE_LCTRL,
    SDL_SCANCODE_A,
    SDL_SCANCODE_S,
    SDL_SCANCODE_D,
    SDL_SCANCODE_F,
    SDL_SCANCODE_G,
    SDL_SCANCODE_H,
    SDL_SCANCODE_J,
    SDL_SCANCODE_K,
    SDL_SCANCODE_L,
    SDL_SCANCODE_SEMICOLON,
    SDL_SCANCODE_APOSTROPHE,
    SDL_SCANCODE_GRAVE,
    SDL_SCANCODE_LSHIFT,
    SDL_SCANCODE_BACKSLASH,
    SDL_SCANCODE_Z,
    SDL_SCANCODE_X,
    SDL_SCANCODE_C,
    SDL_SCANCODE_V,
    SDL_SCANCODE_B,
    SDL_SCANCODE_N,
    SDL_SCANCODE_M,
    SDL_SCANCODE_COMMA,
    SDL_SCANCODE_PERIOD,
    SDL_SCANCODE_SLASH,
    SDL_SCANCODE_RSHIFT,
    SDL_SCANCODE_KP_MULTIPLY,
    SDL_SCANCODE_LALT,
    SDL_SCANCODE_SPACE,
    SDL_SCANCODE_CAPSLOCK,
    SDL_SCANCODE_F1,
    SDL_SCANCODE_F2,
    SDL_SCANCODE_F3,
    SDL_SCANCODE_F4,
    SDL_SCANCODE_F5,
    SDL_SCANCODE_F6,
    SDL_SCANCODE_F7,
    SDL_SCANCODE_F8,
    SDL_SCANCODE_F9,
    SDL_SCANCODE_F10,
    SDL_SCANCODE_NUMLOCKCLEAR,
    SDL_SCANCODE_SCROLLLOCK,
    SDL_SCANCODE_KP_7,
    SDL_SCANCODE_KP_8,
    SDL_SCANCODE_KP_9,
    SDL_SCANCODE_KP_MINUS,
    SDL_SCANCODE_KP_4,
    SDL_SCANCODE_KP_5,
    SDL_SCANCODE_KP_6,
    SDL_SCANCODE_KP_PLUS,
    SDL_SCANCODE_KP_1,
    SDL_SCANCODE_KP_2,
    SDL_SCANCODE_KP_3,
    SDL_SCANCODE_KP_0,
    SDL_SCANCODE_KP_PERIOD,
    SDL_SCANCODE_UNKNOWN,
    SDL_SCANCODE_UNKNOWN,
    SDL_SCANCODE_NONUSBACKSLASH,
    SDL_SCANCODE_F11,
    SDL_SCANCODE_F12,
};

}  // namespace

int SdlScancodeForKeyboardScanCode(int scanCode) {
  // The table is indexed by the scan code itself: 0x1E gives SDL_SCANCODE_A, while 0x54 and 0x55
  // hold SDL_SCANCODE_UNKNOWN and so give 0, as does 0x59 or above.
  if (scanCode < 0 || scanCode >= int(sizeof kSetOne / sizeof kSetOne[0])) return 0;
  return kSetOne[scanCode];
}

SdlHost::SdlHost(std::string profilePath) : profile_(std::move(profilePath)) {}

SdlHost::~SdlHost() {
  if (watching_) SDL_DelEventWatch(KeyWatch, nullptr);
}

void SdlHost::WatchKeys() {
  if (watching_) return;
  // The flags outlive any one host, so presses left from an earlier one are cleared before the
  // watch starts.
  for (auto& pressed : thePressed) pressed = false;
  SDL_AddEventWatch(KeyWatch, nullptr);
  watching_ = true;
}

void SdlHost::ReportLine(const std::string& line) {
  std::fprintf(stderr, "gambolix: %s\n", line.c_str());
}

void SdlHost::ShowMessageBox(BoxKind kind, const std::string& title, const std::string& text) {
  std::fprintf(stderr, "%s: %s", title.c_str(), text.c_str());
  if (text.empty() || text.back() != '\n') std::fputc('\n', stderr);
  std::fflush(stderr);
  if (!boxesOnScreen) return;
  const Uint32 flags = kind == BoxKind::Error ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
  // Without a display this fails, and standard error has had the text.
  SDL_ShowSimpleMessageBox(flags, title.c_str(), text.c_str(), nullptr);
}

int16_t SdlHost::KeyState(int scanCode) {
  // Every round of queries starts at scan code 0: bring SDL's key state up to
  // date once per round, so a long load still sees the keys pressed meanwhile.
  if (scanCode == 0 && SDL_WasInit(SDL_INIT_VIDEO)) SDL_PumpEvents();
  const int code = SdlScancodeForKeyboardScanCode(scanCode);
  if (code <= 0) return 0;
  int count = 0;
  const Uint8* state = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetKeyboardState(&count) : nullptr;
  const bool down = state && code < count && state[code];
  // Reading takes the flag away, so a press is reported once. The exchange does both in one step;
  // a press arriving between a separate read and clear would be lost.
  const bool pressed = thePressed[code].exchange(false);
  // Bit 15 means down now, bit 0 pressed since the last query: a key just pressed and still held
  // gives 0x8001, one already let go gives 1. As int16_t, a key that is down reads negative.
  return int16_t((down ? 0x8000 : 0) | (pressed ? 1 : 0));
}

CursorPos SdlHost::Cursor() {
  int x = 0, y = 0;
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_GetGlobalMouseState(&x, &y);
  // In the show's logical pixels, as the movements of the window's messages.
  return CursorPos{x / scale, y / scale};
}

std::optional<std::string> SdlHost::ReadProfileString(const std::string& section,
                                                      const std::string& key) {
  // Both names must match exactly, and the stored value is not read while the override is set.
  if (soundOverride && section == "EnableSound" && key == "SoundsOn")
    return std::string(*soundOverride ? "Y" : "N");
  return profile_.Read(section, key);
}

bool SdlHost::WriteProfileString(const std::string& section, const std::string& key,
                                 const std::string& value) {
  return profile_.Write(section, key, value);
}

int64_t SdlHost::TimeSeconds() { return int64_t(std::time(nullptr)); }

std::optional<uint64_t> SdlHost::FreeSpace(const std::string& directory) {
  struct statvfs st;
  if (statvfs(directory.empty() ? "." : directory.c_str(), &st) != 0) return std::nullopt;
  // f_bavail counts in units of f_frsize: 1000 free blocks of 4096 give 4096000 bytes. Both are
  // widened first so the product is made in 64 bits.
  return uint64_t(st.f_bavail) * uint64_t(st.f_frsize);
}

bool SdlHost::CopyDesktop(int32_t width, int32_t height, uint8_t* pixels, int32_t rowBytes) {
  if (desktop.Empty() && readDesktop) {
    const std::function<bool(DesktopPicture&)> read = std::move(readDesktop);
    readDesktop = nullptr;
    read(desktop);
  }
  if (desktop.Empty() || width <= 0 || height <= 0 || !pixels) return false;
  // A scaled show's logical screen takes every N-th pixel of the desktop, so
  // that enlarged it still looks like the desktop; else the nearest sample
  // when the picture and the screen differ in size.
  const bool everyNth = scale > 1 && int64_t(width) * scale <= desktop.width &&
                        int64_t(height) * scale <= desktop.height;
  for (int32_t y = 0; y < height; ++y) {
    const int32_t sy = everyNth ? y * scale : int32_t(int64_t(y) * desktop.height / height);
    const uint8_t* from = desktop.bgr.data() + size_t(sy) * size_t(desktop.width) * 3;
    uint8_t* to = pixels + size_t(y) * size_t(rowBytes);
    for (int32_t x = 0; x < width; ++x) {
      const int32_t sx = everyNth ? x * scale : int32_t(int64_t(x) * desktop.width / width);
      to[size_t(x) * 3 + 0] = from[size_t(sx) * 3 + 0];
      to[size_t(x) * 3 + 1] = from[size_t(sx) * 3 + 1];
      to[size_t(x) * 3 + 2] = from[size_t(sx) * 3 + 2];
    }
  }
  return true;
}

double DesktopScale(const char* gdkScale, const char* resources) {
  // GDK_SCALE is a whole factor; anything else in it is no scale.
  if (gdkScale && *gdkScale) {
    char* end = nullptr;
    const long value = std::strtol(gdkScale, &end, 10);
    if (end && *end == '\0' && value > 0 && value <= 64) return double(value);
  }
  if (!resources) return 0;
  // One line "Xft.dpi:<spaces>NUMBER" of the resource database.
  const std::string text(resources);
  const std::string key = "Xft.dpi:";
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    if (text.compare(at, key.size(), key) == 0) {
      const std::string value = text.substr(at + key.size(), end - at - key.size());
      char* stop = nullptr;
      const double dpi = std::strtod(value.c_str(), &stop);
      while (stop && (*stop == ' ' || *stop == '\t')) ++stop;
      if (stop && *stop == '\0' && dpi > 0 && dpi < 96.0 * 64) return dpi / 96.0;
      return 0;
    }
    at = end + 1;
  }
  return 0;
}

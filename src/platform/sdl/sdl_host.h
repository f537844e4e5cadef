#pragma once
// The Host on a desktop with SDL2: the screen is the area the show plays in,
// key states come from SDL's keyboard state by scan code, the cursor from the
// pointer's position on the whole screen, the profile value from the user's
// INI file, and the desktop copy from a picture taken before the saver's
// window appeared.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/platform/host.h"
#include "platform/headless/ini_profile.h"

// A picture of the desktop: 24-bit blue-green-red, rows top-down.
struct DesktopPicture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> bgr;
  [[nodiscard]] bool Empty() const { return width <= 0 || height <= 0; }
};

class SdlHost : public Host {
 public:
  // `profilePath` is the INI file of the sound setting.
  explicit SdlHost(std::string profilePath);
  ~SdlHost() override;
  SdlHost(const SdlHost&) = delete;
  SdlHost& operator=(const SdlHost&) = delete;

  void ShowMessageBox(BoxKind kind, const std::string& title, const std::string& text) override;
  // On standard error, after the program's name.
  void ReportLine(const std::string& line) override;
  ScreenInfo Screen() override { return screen; }
  int16_t KeyState(int scanCode) override;
  CursorPos Cursor() override;
  std::optional<std::string> ReadProfileString(const std::string& section,
                                               const std::string& key) override;
  [[nodiscard]] bool WriteProfileString(const std::string& section, const std::string& key,
                                        const std::string& value) override;
  int64_t TimeSeconds() override;
  std::optional<uint64_t> FreeSpace(const std::string& directory) override;
  [[nodiscard]] bool CopyDesktop(int32_t width, int32_t height, uint8_t* pixels,
                                 int32_t rowBytes) override;

  // Starts watching key presses so that KeyState can tell a key pressed and
  // released since the last query; needs SDL's video (events) running.
  void WatchKeys();

  // What the engine is told about the screen: the show's area.
  ScreenInfo screen{0, 0, 32, false};
  // The desktop as it was before the saver appeared; empty when none was had.
  DesktopPicture desktop;
  // Where `desktop` comes from when it is first asked for (then dropped):
  // the copy is made only for a show that uses it.
  std::function<bool(DesktopPicture&)> readDesktop;
  // When set, the sound setting reads as this instead of the stored value
  // (the command line's choice for one run; nothing is written).
  std::optional<bool> soundOverride;
  // Boxes go to standard error always, and on the screen as well when set.
  bool boxesOnScreen = true;
  // The show's scale: the cursor in logical pixels, the desktop copy taken at
  // every N-th pixel.
  int32_t scale = 1;

 private:
  IniProfile profile_;
  bool watching_ = false;
};

// The desktop's own scale from the value of $GDK_SCALE (a whole number) or,
// without one, from the X resource database's text (Xft.dpi / 96); 0 when
// neither says (either may be null).
double DesktopScale(const char* gdkScale, const char* resources);

// The SDL scan code for a keyboard scan code of the PC set (0..255); 0 for
// codes with no key.
int SdlScancodeForKeyboardScanCode(int scanCode);

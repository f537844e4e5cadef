// The keyboard scan codes that the input snapshot asks about, as SDL's scan
// codes: the table must line up with the PC keyboard's set 1.
#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/sdl/sdl_host.h"

namespace {

TEST(KeyboardScanCodes, NameTheKeysOfTheFirstSet) {
  const std::pair<int, SDL_Scancode> cases[] = {
      {0x01, SDL_SCANCODE_ESCAPE},    {0x0B, SDL_SCANCODE_0},
      {0x0E, SDL_SCANCODE_BACKSPACE}, {0x10, SDL_SCANCODE_Q},
      {0x1C, SDL_SCANCODE_RETURN},    {0x1D, SDL_SCANCODE_LCTRL},
      {0x1E, SDL_SCANCODE_A},         {0x29, SDL_SCANCODE_GRAVE},
      {0x2C, SDL_SCANCODE_Z},         {0x36, SDL_SCANCODE_RSHIFT},
      {0x39, SDL_SCANCODE_SPACE},     {0x3B, SDL_SCANCODE_F1},
      {0x44, SDL_SCANCODE_F10},       {0x47, SDL_SCANCODE_KP_7},
      {0x53, SDL_SCANCODE_KP_PERIOD}, {0x56, SDL_SCANCODE_NONUSBACKSLASH},
      {0x57, SDL_SCANCODE_F11},       {0x58, SDL_SCANCODE_F12},
  };
  for (const auto& [scan, sdl] : cases) {
    EXPECT_EQ(SdlScancodeForKeyboardScanCode(scan), int(sdl)) << std::hex << scan;
  }
  for (int scan : {-1, 0, 0x54, 0x59, 0xFF, 256}) {
    EXPECT_EQ(SdlScancodeForKeyboardScanCode(scan), 0) << std::hex << scan;
  }
}

}  // namespace

#pragma once
// Placeholder until the display back-ends land: the Viewer embeds a Display.
#include "engine/platform/platform.h"

class Display {
 public:
  explicit Display(Platform& platform) : platform_(platform) {}

 private:
  Platform& platform_;
};

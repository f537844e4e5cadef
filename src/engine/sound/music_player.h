#pragma once
// Placeholder until the sound folder lands: the Viewer embeds a MusicPlayer.
#include "engine/platform/platform.h"

class MusicPlayer {
 public:
  explicit MusicPlayer(Platform& platform) : platform_(platform) {}

 private:
  Platform& platform_;
};

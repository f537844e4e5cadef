#pragma once
// The show parameters of a project file, fields 25 to 46 but the rotated
// copies' flag (a process value), and the kinds they name.
#include <array>
#include <cstdint>

// nShowType: the motion behaviour of every instance.
enum class ShowType : int32_t {
  Bounce = 0,
  Fall = 1,
  Whirlpool = 2,
  Flock = 3,
  Wander = 4,
  Burst = 5,
  Stamp = 6,
  Random = 7,  // one of 0 to 6, chosen when the show starts
};

// nBackdropMode: what lies behind the actors.
enum class BackdropMode : int32_t {
  Starfield = 0,  // the animated effect (solid colour under XOR compositing)
  Desktop = 1,    // the desktop as the user left it
  Colour = 2,     // crBackdropColour
  Picture = 3,    // the project's backdrop picture
};

struct ShowParameters {
  int32_t nActorCount = 0;
  int32_t nSizePercent = 0;
  int32_t nDirection = 0;
  int32_t nActorBias = 0;
  int32_t nLifetime = 0;
  int32_t nResetInterval = 0;
  int32_t nStartDelay = 0;
  int32_t nSizeVariation = 0;
  int32_t nDirectionVariation = 0;
  int32_t nSpeed = 0;
  int32_t nSpeedVariation = 0;
  int32_t nTurnRate = 0;
  int32_t nSpinRate = 0;
  int32_t nPauseChance = 0;
  int32_t nReverseChance = 0;
  int32_t nShowType = 0;
  int32_t nBackdropMode = 0;
  int32_t bRandomActorChoice = 0;
  int32_t crBackdropColour = 0;
  int32_t bDoubleSpeed = 0;
  int32_t bFaceTravel = 0;

  [[nodiscard]] bool Is(ShowType type) const { return nShowType == static_cast<int32_t>(type); }
  [[nodiscard]] bool Is(BackdropMode mode) const {
    return nBackdropMode == static_cast<int32_t>(mode);
  }
  void Set(BackdropMode mode) { nBackdropMode = static_cast<int32_t>(mode); }
  // All zero, as before a project is read.
  void Reset() { *this = ShowParameters{}; }
};

// The 22 values as the file orders them (fields 25 to 46), with the rotated
// copies' flag at its place.
using ShowParameterWords = std::array<int32_t, 22>;
ShowParameterWords ToFileOrder(const ShowParameters& show, bool bRotateActors);
void FromFileOrder(const ShowParameterWords& words, ShowParameters& show, bool& bRotateActors);

#pragma once
// The animated backdrop: stars start near the middle of the screen, race
// outward, grow and brighten as they leave the centre, speed up every frame,
// and start again near the middle once they leave the screen. They are painted
// straight onto the visible screen after each frame, never into the backdrop.
#include <cstdint>
#include <vector>

class RandomGenerator;

// The visible screen as the stars need it: lent for one step, one pixel at a
// time. The display implements it for either of its back-ends.
class PixelScreen {
 public:
  virtual ~PixelScreen() = default;
  // Bits per pixel of the display (8 means a palettised screen).
  virtual int32_t ScreenBits() const = 0;
  // False when the screen refused to be lent.
  [[nodiscard]] virtual bool LendScreen() = 0;
  // Realises the Omnipalette on a palettised screen.
  virtual void RealiseScreenPalette() = 0;
  // Sets one pixel (red in the low byte, then green, blue); off-screen points
  // are ignored.
  virtual void SetScreenPixel(int32_t x, int32_t y, uint32_t colour) = 0;
  virtual void ReturnScreen() = 0;
};

struct Star {
  double x = 0;  // pixels, top-down
  double y = 0;
  int32_t size = 1;  // side of the square drawn, 1..3
  double angle = 0;  // degrees, direction of travel
  double speed = 0;  // the star moves speed / 32 pixels per step
};

class StarfieldEffect {
 public:
  // The stars draw from the show's generator, in turn with the motions.
  explicit StarfieldEffect(RandomGenerator& random) : random_(random) {}

  // Forgets any previous stars and places `count` new ones on a width x
  // height screen.
  void Init(int32_t width, int32_t height, int32_t count);
  // Moves every star one step and redraws it on `screen`; false (nothing
  // drawn) when the screen cannot be lent.
  [[nodiscard]] bool Step(PixelScreen& screen);

  std::vector<Star> stars;
  int32_t starCount = 0;
  int32_t width = 0;
  int32_t height = 0;

 private:
  void Place(Star& star);
  void Replace(Star& star);
  int Rand();

  RandomGenerator& random_;
};

// The colour a palettised screen shows for `colour` once the Omnipalette is
// realised: the nearest of its 256 entries.
uint32_t NearestRealisedColour(uint32_t colour);

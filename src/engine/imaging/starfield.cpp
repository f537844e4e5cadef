/*
 * Moves a field of stars outward and paints them on a borrowed screen. Init fills the star list
 * through Place; each Step then borrows the screen, blacks out a star's old square, moves it, and
 * repaints it with a size and brightness taken from its distance to the centre. Replace restarts
 * stars that leave the screen. The position and size kept between steps tell the next one what to
 * erase.
 */
#include "engine/imaging/starfield.h"

#include <cmath>

#include "engine/core/exact_math.h"
#include "engine/core/numeric.h"
#include "engine/core/random.h"
#include "engine/imaging/omnipalette.h"

namespace {

// a % b for a random draw; a screen too small for the division gives 0.
int Modulo(int a, int b) { return b == 0 ? 0 : a % b; }

void PaintSquare(PixelScreen& screen, const Star& star, uint32_t colour) {
  const int32_t left = int32_t(star.x);
  const int32_t top = int32_t(star.y);
  for (int32_t row = 0; row < star.size; ++row)
    for (int32_t column = 0; column < star.size; ++column)
      screen.SetScreenPixel(left + column, top + row, colour);
}

}  // namespace

uint32_t NearestRealisedColour(uint32_t colour) {
  const int red = int(colour & 0xFF);
  const int green = int((colour >> 8) & 0xFF);
  const int blue = int((colour >> 16) & 0xFF);
  const uint8_t* table = OmnipaletteTable();
  int best = 0;
  // One more than the largest possible distance, so entry 0 is always accepted first; on a tie the
  // lower index stays.
  int bestDistance = 3 * 255 * 255 + 1;
  for (int i = 0; i < 256; ++i) {
    const uint8_t* entry = table + 4 * i;
    const int db = entry[0] - blue;
    const int dg = entry[1] - green;
    const int dr = entry[2] - red;
    const int distance = dr * dr + dg * dg + db * db;
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
  }
  const uint8_t* entry = table + 4 * best;
  return uint32_t(entry[2]) | uint32_t(entry[1]) << 8 | uint32_t(entry[0]) << 16;
}

int StarfieldEffect::Rand() { return random_.Next(); }

void StarfieldEffect::Init(int32_t width_, int32_t height_, int32_t count) {
  stars.clear();
  width = width_;
  height = height_;
  starCount = count < 0 ? 0 : count;
  stars.resize(size_t(starCount));
  for (Star& star : stars) Place(star);
}

// The random draws come in a fixed order, shared with the motions.
void StarfieldEffect::Place(Star& star) {
  star.x = Rand() % 30 + width / 2 - 15;
  star.y = Rand() % 30 + height / 2 - 15;
  star.size = 1;
  star.angle = Rand() % 360;
  star.speed = Rand() % 50;
  // The draw happens even when the divisor is 0, so a star takes six draws on a screen of any
  // size.
  star.x += Modulo(Rand(), width / 4) * ExactCos(star.angle * kDegreesToRadians);
  star.y += Modulo(Rand(), height / 4) * ExactSin(star.angle * kDegreesToRadians);
}

// Draws speed before angle, the reverse of Place; swapping them would change what the shared
// generator gives each.
void StarfieldEffect::Replace(Star& star) {
  star.x = Rand() % 30 + width / 2 - 15;
  star.y = Rand() % 30 + height / 2 - 15;
  star.speed = Rand() % 100;
  star.angle = Rand() % 360;
  star.size = 1;
  star.x += Modulo(Rand(), width / 4) * ExactCos(star.angle * kDegreesToRadians);
  star.y += Modulo(Rand(), height / 4) * ExactSin(star.angle * kDegreesToRadians);
}

bool StarfieldEffect::Step(PixelScreen& screen) {
  if (!screen.LendScreen()) return false;
  const bool palettised = screen.ScreenBits() == 8;
  if (palettised) screen.RealiseScreenPalette();

  const int64_t halfW = width / 2;
  const int64_t halfH = height / 2;
  const double reach = std::sqrt(double(halfW * halfW + halfH * halfH));
  for (Star& star : stars) {
    const double vx = ExactCos(star.angle * kDegreesToRadians) * star.speed;
    const double vy = ExactSin(star.angle * kDegreesToRadians) * star.speed;
    // Must come before size and position change, or the old square would stay on the screen.
    PaintSquare(screen, star, 0);

    const int64_t dx = int64_t(star.x) - halfW;
    const int64_t dy = int64_t(star.y) - halfH;
    double ratio = reach > 0 ? std::sqrt(double(dx * dx + dy * dy)) / reach : 0;
    if (ratio > 1) ratio = 1;
    // On a 640 x 480 screen reach is 400, so the side becomes 2 at 80 pixels from the centre and 3
    // at 160.
    star.size = ratio < 0.2 ? 1 : (ratio < 0.4 ? 2 : 3);
    star.speed *= 1.1;
    // vx and vy were taken earlier, so this floor counts from the next step: a speed of 20 moves
    // the star 0.625 pixels now, then 33 / 32.
    if (star.speed < 33) star.speed = 33;
    star.x += vx / 32;
    star.y += vy / 32;
    if (star.x < 0 || star.x > width) Replace(star);
    if (star.y < 0 || star.y > height) Replace(star);

    const double r = ratio < 0.1 ? 0.1 : ratio;
    double c = 2 * r;
    if (c > 1) c = 1;
    // The floor of 0.1 on r gives at least 0x333333; from half of reach outward the star is white.
    uint32_t colour = uint32_t(c * 16777215);
    if (palettised) colour = NearestRealisedColour(colour);
    PaintSquare(screen, star, colour);
  }
  screen.ReturnScreen();
  return true;
}

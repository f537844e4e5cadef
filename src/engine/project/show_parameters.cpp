/*
 * Converts between the show parameters and the file's 22 words by walking one table of member
 * pointers in both directions, so reading and writing share a single order.
 */
#include "engine/project/show_parameters.h"

#include <cstddef>
#include <iterator>

namespace {

// Every field of the file order but the rotated copies' flag, which is a
// process value; kRotateAt is its place.
constexpr int kRotateAt = 20;
// Position decides the file word: entries 0 to 19 match words 0 to 19, while bFaceTravel, entry
// 20, is word 21 because the flag takes word 20.
constexpr int32_t ShowParameters::*kFields[] = {
    &ShowParameters::nActorCount,         &ShowParameters::nSizePercent,
    &ShowParameters::nDirection,          &ShowParameters::nActorBias,
    &ShowParameters::nLifetime,           &ShowParameters::nResetInterval,
    &ShowParameters::nStartDelay,         &ShowParameters::nSizeVariation,
    &ShowParameters::nDirectionVariation, &ShowParameters::nSpeed,
    &ShowParameters::nSpeedVariation,     &ShowParameters::nTurnRate,
    &ShowParameters::nSpinRate,           &ShowParameters::nPauseChance,
    &ShowParameters::nReverseChance,      &ShowParameters::nShowType,
    &ShowParameters::nBackdropMode,       &ShowParameters::bRandomActorChoice,
    &ShowParameters::crBackdropColour,    &ShowParameters::bDoubleSpeed,
    &ShowParameters::bFaceTravel};
// Keeps `field` inside the table in both loops (21 + 1 = 22); it checks the count, not the order.
static_assert(std::size(kFields) + 1 == std::tuple_size_v<ShowParameterWords>);

}  // namespace

ShowParameterWords ToFileOrder(const ShowParameters& show, bool bRotateActors) {
  ShowParameterWords words{};
  size_t field = 0;
  for (size_t i = 0; i < words.size(); ++i)
    words[i] = int(i) == kRotateAt ? int32_t(bRotateActors) : show.*kFields[field++];
  return words;
}

void FromFileOrder(const ShowParameterWords& words, ShowParameters& show, bool& bRotateActors) {
  size_t field = 0;
  for (size_t i = 0; i < words.size(); ++i) {
    // Any nonzero word sets the flag; the other words are stored unchecked, so nShowType may match
    // no ShowType.
    if (int(i) == kRotateAt)
      bRotateActors = words[i] != 0;
    else
      show.*kFields[field++] = words[i];
  }
}

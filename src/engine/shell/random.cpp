/*
 * Gives every caller a reference to one generator, constructed on the first call.
 */
#include "engine/shell/random.h"

RandomGenerator& TheRandom() {
  static RandomGenerator generator;
  return generator;
}

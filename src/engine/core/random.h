#pragma once
// The one random generator of a show, with the runtime library's rand/srand
// semantics: s = s * 214013 + 2531011 (mod 2^32), result (s >> 16) & 0x7FFF.
// The motions, the starfield and the random show type all draw from the same
// instance, so a show is reproducible from its seed.
#include <cstdint>

class RandomGenerator {
 public:
  void Seed(uint32_t seed) { state_ = seed; }
  // 0 to 32767.
  int Next() {
    state_ = state_ * 214013u + 2531011u;
    return int((state_ >> 16) & 0x7FFF);
  }
  uint32_t State() const { return state_; }

 private:
  uint32_t state_ = 1;  // the runtime library starts from 1
};

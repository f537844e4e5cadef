#pragma once
// The order a library's movies play in: each movie once, in a random order,
// before any plays again. What has played this round is remembered as short
// hashes of the movies' paths, so that the round carries on over starts of the
// saver (the state lives in the settings file) and over a library that
// changed: a movie added joins the round, a movie gone is never drawn.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/random.h"

class MovieShuffle {
 public:
  // At most this many played movies are remembered (the oldest are dropped),
  // which keeps the stored state under 2500 characters.
  static constexpr size_t kMaxRemembered = 256;

  // `seed` as the saver seeds a pick; `state` as State() gave it (anything
  // unreadable in it is ignored: a fresh round).
  MovieShuffle(uint32_t seed, const std::string& state);

  // The next movie of `movies` (paths, in a stable order): one not played
  // this round; when every one has played, a new round begins with any but
  // the one played last. Empty for an empty list.
  std::string Next(const std::vector<std::string>& movies);

  // `count` movies for shows side by side (one per monitor), all different
  // while `movies` holds that many; with fewer, each is used before any is
  // used again. Each is recorded as played, as by Next. Empty for an empty
  // list.
  std::vector<std::string> PickDistinct(const std::vector<std::string>& movies, size_t count);

  // Counts `movie` as played this round (one the saver started without a
  // draw, such as the movie named after it).
  void NotePlayed(const std::string& movie);

  // The remembered round, for the settings file: the played hashes, oldest
  // first, as 8 hexadecimal digits each, separated by commas.
  std::string State() const;

 private:
  // One draw, avoiding the movies in `taken` where any other is left.
  std::string Draw(const std::vector<std::string>& movies, const std::vector<uint32_t>& taken);
  [[nodiscard]] bool Played(uint32_t hash) const;

  RandomGenerator random_;
  std::vector<uint32_t> played_;  // oldest first
};

// The hash a movie's path is remembered by (32-bit FNV-1a).
uint32_t MovieHash(const std::string& path);

#include "engine/shell/movie_shuffle.h"

#include <algorithm>
#include <cstdio>

namespace {

[[nodiscard]] bool Contains(const std::vector<uint32_t>& hashes, uint32_t hash) {
  return std::find(hashes.begin(), hashes.end(), hash) != hashes.end();
}

// A hexadecimal digit's value, or -1.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

uint32_t MovieHash(const std::string& path) {
  uint32_t hash = 2166136261u;
  for (const char c : path) {
    hash ^= uint8_t(c);
    hash *= 16777619u;
  }
  return hash;
}

MovieShuffle::MovieShuffle(uint32_t seed, const std::string& state) {
  random_.Seed(seed);
  // Tokens of exactly eight digits; anything else is skipped.
  size_t begin = 0;
  while (begin <= state.size()) {
    size_t end = state.find(',', begin);
    if (end == std::string::npos) end = state.size();
    if (end - begin == 8) {
      uint32_t hash = 0;
      bool good = true;
      for (size_t i = begin; i < end && good; ++i) {
        const int digit = HexDigit(state[i]);
        good = digit >= 0;
        hash = hash << 4 | uint32_t(digit < 0 ? 0 : digit);
      }
      if (good && !Contains(played_, hash)) played_.push_back(hash);
    }
    begin = end + 1;
  }
  if (played_.size() > kMaxRemembered)
    played_.erase(played_.begin(), played_.end() - ptrdiff_t(kMaxRemembered));
}

bool MovieShuffle::Played(uint32_t hash) const { return Contains(played_, hash); }

std::string MovieShuffle::Draw(const std::vector<std::string>& movies,
                               const std::vector<uint32_t>& taken) {
  if (movies.empty()) return {};
  std::vector<size_t> candidates;
  auto gather = [&](auto&& usable) {
    candidates.clear();
    for (size_t i = 0; i < movies.size(); ++i)
      if (usable(MovieHash(movies[i]))) candidates.push_back(i);
  };
  gather([&](uint32_t h) { return !Played(h) && !Contains(taken, h); });
  if (candidates.empty()) {
    // The round is over for this library: forget its movies (another
    // library's round is left as it stands) and begin again, the one played
    // last not first.
    const uint32_t last = played_.empty() ? 0 : played_.back();
    const bool lastHere =
        !played_.empty() && std::any_of(movies.begin(), movies.end(),
                                        [&](const std::string& m) { return MovieHash(m) == last; });
    std::erase_if(played_, [&](uint32_t h) {
      return std::any_of(movies.begin(), movies.end(),
                         [h](const std::string& m) { return MovieHash(m) == h; });
    });
    gather([&](uint32_t h) { return !Contains(taken, h) && !(lastHere && h == last); });
    if (candidates.empty()) gather([&](uint32_t h) { return !Contains(taken, h); });
    // Fewer movies than were asked for at once: they repeat.
    if (candidates.empty()) gather([](uint32_t) { return true; });
  }
  // Two draws make 30 bits, enough for any folder.
  const uint32_t draw = uint32_t(random_.Next()) << 15 | uint32_t(random_.Next());
  const std::string& pick = movies[candidates[draw % candidates.size()]];
  NotePlayed(pick);
  return pick;
}

void MovieShuffle::NotePlayed(const std::string& movie) {
  const uint32_t hash = MovieHash(movie);
  std::erase(played_, hash);
  played_.push_back(hash);
  if (played_.size() > kMaxRemembered) played_.erase(played_.begin());
}

std::string MovieShuffle::Next(const std::vector<std::string>& movies) { return Draw(movies, {}); }

std::vector<std::string> MovieShuffle::PickDistinct(const std::vector<std::string>& movies,
                                                    size_t count) {
  std::vector<std::string> picks;
  if (movies.empty()) return picks;
  std::vector<uint32_t> taken;
  for (size_t i = 0; i < count; ++i) {
    // Once every movie is on a monitor, the next ones repeat them in a new
    // round of their own.
    if (taken.size() == movies.size()) taken.clear();
    picks.push_back(Draw(movies, taken));
    taken.push_back(MovieHash(picks.back()));
  }
  return picks;
}

std::string MovieShuffle::State() const {
  std::string state;
  char digits[16];
  for (const uint32_t hash : played_) {
    std::snprintf(digits, sizeof digits, "%08x", unsigned(hash));
    if (!state.empty()) state += ',';
    state += digits;
  }
  return state;
}

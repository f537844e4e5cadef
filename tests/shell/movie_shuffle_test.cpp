// The shuffle: every movie once before any again, over starts that hand the
// round on through its stored state, over a library that changed, and for
// the distinct pick of shows side by side.
#include "engine/shell/movie_shuffle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Library(const std::vector<std::string>& names) {
  std::vector<std::string> paths;
  for (const std::string& name : names) paths.push_back("/movies/" + name + ".apj");
  return paths;
}

// One start of the saver: a fresh shuffle seeded anew, from the state the
// last start stored; the state it leaves goes to `state`.
std::string Start(uint32_t seed, std::string& state, const std::vector<std::string>& movies) {
  MovieShuffle shuffle(seed, state);
  const std::string pick = shuffle.Next(movies);
  state = shuffle.State();
  return pick;
}

// Over several rounds of starts, each round plays every movie once, and a
// round never begins with the movie the last one ended on.
TEST(MovieShuffleTest, EveryMoviePlaysOnceBeforeAnyAgain) {
  for (const size_t size : {1u, 2u, 3u, 7u}) {
    for (const uint32_t seed : {1u, 77u, 123456u}) {
      SCOPED_TRACE(std::to_string(size) + " movies, seed " + std::to_string(seed));
      std::vector<std::string> names;
      for (size_t i = 0; i < size; ++i) names.push_back("m" + std::to_string(i));
      const std::vector<std::string> movies = Library(names);
      std::string state;
      std::string last;
      for (int round = 0; round < 4; ++round) {
        std::set<std::string> played;
        for (size_t i = 0; i < size; ++i) {
          // Consecutive starts a second apart, as the saver seeds them.
          const std::string pick = Start(seed + uint32_t(round * 100 + i), state, movies);
          EXPECT_TRUE(std::find(movies.begin(), movies.end(), pick) != movies.end()) << pick;
          EXPECT_TRUE(played.insert(pick).second) << "repeated in a round: " << pick;
          if (size > 1) {
            EXPECT_NE(pick, last);
          }
          last = pick;
        }
        EXPECT_EQ(played.size(), size);
      }
    }
  }
  EXPECT_EQ(MovieShuffle(3, "").Next({}), "");
}

// A movie added mid-round joins it; a movie gone is never drawn; the ones
// already played are not played again until every one left has been.
TEST(MovieShuffleTest, ChangedLibraryCarriesOnTheRound) {
  for (const uint32_t seed : {5u, 99u, 4242u}) {
    SCOPED_TRACE(seed);
    const std::vector<std::string> before = Library({"a", "b", "c", "d", "e"});
    std::string state;
    std::set<std::string> played;
    for (int i = 0; i < 3; ++i) played.insert(Start(seed + uint32_t(i), state, before));
    ASSERT_EQ(played.size(), 3u);
    // One played movie and one not yet played go; two come.
    std::vector<std::string> after = Library({"f", "g"});
    const std::string gonePlayed = *played.begin();
    std::string goneUnplayed;
    for (const std::string& m : before) {
      if (played.count(m) == 0 && goneUnplayed.empty()) {
        goneUnplayed = m;
      } else if (m != gonePlayed) {
        after.push_back(m);
      }
    }
    std::sort(after.begin(), after.end());
    std::set<std::string> rest;
    for (const std::string& m : after)
      if (played.count(m) == 0) rest.insert(m);
    ASSERT_EQ(rest.size(), 3u);  // the one not played of the old five, and the two new
    std::set<std::string> seen;
    for (size_t i = 0; i < rest.size(); ++i) {
      const std::string pick = Start(seed + 10 + uint32_t(i), state, after);
      EXPECT_TRUE(rest.count(pick)) << "played again before the round ended: " << pick;
      EXPECT_TRUE(seen.insert(pick).second) << pick;
    }
    // Then a new round over the library as it now is.
    std::set<std::string> next;
    for (size_t i = 0; i < after.size(); ++i)
      next.insert(Start(seed + 20 + uint32_t(i), state, after));
    EXPECT_EQ(next, std::set<std::string>(after.begin(), after.end()));
  }
}

// K shows side by side get K different movies while the library has them;
// with fewer, every movie is used and none more than once above another.
// The picks count as played: the next start plays another.
TEST(MovieShuffleTest, DistinctPickForShowsSideBySide) {
  struct Case {
    size_t library;
    size_t shows;
  } cases[] = {{1, 1}, {1, 3}, {2, 2}, {2, 3}, {3, 2}, {4, 4}, {5, 3}, {3, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.library) + " movies for " + std::to_string(c.shows) + " shows");
    std::vector<std::string> names;
    for (size_t i = 0; i < c.library; ++i) names.push_back("m" + std::to_string(i));
    const std::vector<std::string> movies = Library(names);
    MovieShuffle shuffle(31, "");
    const std::vector<std::string> picks = shuffle.PickDistinct(movies, c.shows);
    ASSERT_EQ(picks.size(), c.shows);
    std::map<std::string, size_t> uses;
    for (const std::string& pick : picks) ++uses[pick];
    EXPECT_EQ(uses.size(), std::min(c.library, c.shows));
    for (const auto& [movie, count] : uses) {
      EXPECT_TRUE(std::find(movies.begin(), movies.end(), movie) != movies.end()) << movie;
      EXPECT_LE(count, (c.shows + c.library - 1) / c.library) << movie;
    }
    if (c.shows < c.library) {
      MovieShuffle later(32, shuffle.State());
      EXPECT_EQ(uses.count(later.Next(movies)), 0u);
    }
  }
  MovieShuffle shuffle(1, "");
  EXPECT_TRUE(shuffle.PickDistinct({}, 2).empty());
}

// The state reads back as it was written, ignores what it cannot read, and
// stays bounded for a library of any size.
TEST(MovieShuffleTest, StateRoundTripsAndStaysBounded) {
  const std::vector<std::string> movies = Library({"a", "b", "c", "d"});
  MovieShuffle first(8, "");
  (void)first.Next(movies);
  (void)first.Next(movies);
  const std::string state = first.State();
  EXPECT_EQ(MovieShuffle(9, state).State(), state);
  struct Case {
    std::string stored;
    std::string kept;
  } cases[] = {
      {"", ""},
      {"garbage", ""},
      {"0000000g,1234abcd", "1234abcd"},
      {"1234ABCD,,12345,1234abcd", "1234abcd"},
      {state + ",xyz", state},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(MovieShuffle(1, c.stored).State(), c.kept);
  }
  std::vector<std::string> huge;
  for (int i = 0; i < 1000; ++i) huge.push_back("/big/" + std::to_string(i));
  MovieShuffle big(2, "");
  std::set<std::string> seen;
  // As many as are remembered never repeat.
  for (size_t i = 0; i < MovieShuffle::kMaxRemembered; ++i)
    EXPECT_TRUE(seen.insert(big.Next(huge)).second);
  for (int i = 0; i < 200; ++i) (void)big.Next(huge);
  EXPECT_LE(big.State().size(), MovieShuffle::kMaxRemembered * 9);
}

}  // namespace

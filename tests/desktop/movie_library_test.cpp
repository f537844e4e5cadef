// The movie library: a folder's movies known by their content, the seeded
// pick among them, and the order in which a start looks for its movie.
#include "platform/posix/movie_library.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "apps/gambolix/movie_choice.h"
#include "engine/shell/movie_shuffle.h"
#include "shell/show_fixture.h"
#include "status_assert.h"

namespace fs = std::filesystem;
using show_fixture::TempDir;

namespace {

std::vector<uint8_t> Project() { return show_fixture::ProjectBytes(show_fixture::ProjectRecipe{}); }

// Projects and packages by content, in any letter case and under any name;
// texts, actor files, projects of a later edition, folders and empty files
// are not movies.
TEST(MovieLibraryTest, FolderListsItsMoviesByContent) {
  TempDir dir;
  fs::create_directories(dir.File("lib/sub.apj"));
  dir.Write("lib/sea.apj", Project());
  dir.Write("lib/FOREST.APJ", Project());
  dir.Write("lib/no-extension", Project());
  dir.Write("lib/Pack.Zip", {'P', 'K', 3, 4, 0, 0, 0, 0});
  dir.Write("lib/notes.apj", {'h', 'e', 'l', 'l', 'o', '!', '\n'});
  dir.Write("lib/empty.apj", {});
  dir.Write("lib/actor.act", {0x34, 0x12, 1, 0, 2, 0, 0, 0});
  dir.Write("lib/later.apj", {0x34, 0x12, 2, 0, 1, 0, 0, 0});
  fs::create_symlink(dir.File("lib/sea.apj"), dir.File("lib/link.apj"));
  const std::vector<std::string> expected = {dir.File("lib/FOREST.APJ"), dir.File("lib/Pack.Zip"),
                                             dir.File("lib/link.apj"), dir.File("lib/no-extension"),
                                             dir.File("lib/sea.apj")};
  EXPECT_EQ(ListMovies(dir.File("lib")), expected);
  EXPECT_EQ(ListMovies(dir.File("lib/")), expected);
  EXPECT_TRUE(ListMovies(dir.File("lib/sub.apj")).empty());
  EXPECT_TRUE(ListMovies(dir.File("missing")).empty());
}

// A first pick (no round remembered) depends on the seed alone, reaches
// every movie of the folder and nothing else, and spreads over them.
TEST(MovieLibraryTest, SeededPickReachesEveryMovie) {
  const std::vector<std::string> movies = {"a.apj", "b.apj", "c.zip", "d"};
  const auto PickMovie = [](const std::vector<std::string>& from, uint32_t seed) {
    return MovieShuffle(seed, "").Next(from);
  };
  std::map<std::string, int> counts;
  for (uint32_t seed = 0; seed < 400; ++seed) {
    const std::string pick = PickMovie(movies, seed);
    EXPECT_EQ(pick, PickMovie(movies, seed));
    ++counts[pick];
  }
  ASSERT_EQ(counts.size(), movies.size());
  for (const auto& [movie, count] : counts) {
    EXPECT_TRUE(std::find(movies.begin(), movies.end(), movie) != movies.end()) << movie;
    EXPECT_GT(count, 60) << movie;
  }
  // Consecutive seeds (a start each second) do not stick to one movie.
  std::set<std::string> run;
  for (uint32_t seed = 1000; seed < 1008; ++seed) run.insert(PickMovie(movies, seed));
  EXPECT_GT(run.size(), 1u);
  EXPECT_EQ(PickMovie({}, 7), "");
}

// The order a start follows: what is named (a folder: one of its movies),
// then the movie named after the saver, then the dialog's choice, then the
// first library that holds a movie; a folder without movies, and nothing at
// all, are refused with the reason.
TEST(MovieLibraryTest, StartLooksForItsMovieInOrder) {
  TempDir dir;
  fs::create_directories(dir.File("user"));
  fs::create_directories(dir.File("installed"));
  fs::create_directories(dir.File("chosen"));
  fs::create_directories(dir.File("empty"));
  dir.Write("installed/demo.apj", Project());
  dir.Write("chosen/one.apj", Project());
  dir.Write("Sea.apj", Project());
  const std::vector<std::string> libraries = {dir.File("user"), dir.File("installed")};
  struct Case {
    std::string named, saver, stored;
    bool ok;
    std::string movie;  // or the start of the error
  };
  const Case cases[] = {
      {dir.File("x.apj"), dir.File("Sea.scr"), dir.File("chosen"), true, dir.File("x.apj")},
      {dir.File("chosen"), "", "", true, dir.File("chosen/one.apj")},
      {"", dir.File("Sea.scr"), dir.File("chosen"), true, ""},  // the saver finds Sea.apj
      {"", dir.File("Lake.scr"), dir.File("chosen"), true, dir.File("chosen/one.apj")},
      {"", dir.File("Lake.scr"), dir.File("gone.apj"), true, dir.File("gone.apj")},
      {"", dir.File("Lake.scr"), "", true, dir.File("installed/demo.apj")},
      {dir.File("empty"), "", "", false, "the folder " + dir.File("empty") + " holds no movie"},
      {"", "", dir.File("empty"), false, "the folder " + dir.File("empty") + " holds no movie"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named + " | " + c.saver + " | " + c.stored);
    MovieSources sources{c.named, c.saver, c.stored, libraries, ""};
    MovieShuffle shuffle(5, "");
    MovieChoice choice;
    const Status chosen = ChooseMovie(sources, shuffle, choice);
    EXPECT_EQ(chosen.Ok(), c.ok) << chosen.Message();
    if (c.ok) {
      EXPECT_EQ(choice.movie, c.movie);
    } else {
      EXPECT_EQ(chosen.Message().rfind(c.movie, 0), 0u) << chosen.Message();
    }
  }
  // The user's library comes before the installed one once it holds a movie.
  dir.Write("user/mine.apj", Project());
  MovieShuffle shuffle(5, "");
  MovieChoice choice;
  ASSERT_TRUE(Succeeded(ChooseMovie(MovieSources{"", "", "", libraries, ""}, shuffle, choice)));
  EXPECT_EQ(choice.movie, dir.File("user/mine.apj"));
  EXPECT_EQ(choice.folder, dir.File("user"));
  // The schedule's folder comes before the saver's own movie and the
  // dialog's choice; a movie named still comes first.
  ASSERT_TRUE(Succeeded(ChooseMovie(
      MovieSources{"", dir.File("Sea.scr"), dir.File("chosen"), libraries, dir.File("installed")},
      shuffle, choice)));
  EXPECT_EQ(choice.movie, dir.File("installed/demo.apj"));
  EXPECT_EQ(choice.folder, dir.File("installed"));
  ASSERT_TRUE(Succeeded(ChooseMovie(
      MovieSources{dir.File("x.apj"), "", "", libraries, dir.File("installed")}, shuffle, choice)));
  EXPECT_EQ(choice.movie, dir.File("x.apj"));
  EXPECT_EQ(choice.folder, "");
  fs::remove_all(dir.File("installed"));
  fs::remove(dir.File("user/mine.apj"));
  const Status none = ChooseMovie(MovieSources{"", "", "", libraries, ""}, shuffle, choice);
  EXPECT_FALSE(none.Ok());
  EXPECT_NE(none.Message().find("no movie to play"), std::string::npos) << none.Message();
}

}  // namespace

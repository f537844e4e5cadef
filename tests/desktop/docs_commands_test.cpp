// The command lines the documents show, checked where they are shown: every
// `gbx` and `gambolix` line of a shell block in README.md and docs/*.md is one
// the program's own option parser takes, every script named is there and
// runs, every setting given to a script or to CMake is one it reads, and every
// link between the pages leads to a file. The first movie is run for real
// elsewhere (tests/gbx/first_movie_test.cpp); here a renamed option, script or
// setting, or a value out of range, fails on the page that still shows it.

// GCC 12 at -O1 with the sanitizers warns of an uninitialised member inside
// <regex>'s own std::function: a false positive in the library's code.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "apps/gambolix/command_line.h"
#include "apps/gbx/commands.h"
#include "apps/gbx/render_command.h"
#include "engine/core/size_text.h"

namespace fs = std::filesystem;

namespace {

const fs::path kSource = GBX_SOURCE_DIR;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// README.md and every page of docs/.
std::vector<fs::path> Pages() {
  std::vector<fs::path> pages = {kSource / "README.md"};
  for (const auto& entry : fs::directory_iterator(kSource / "docs"))
    if (entry.path().extension() == ".md") pages.push_back(entry.path());
  std::sort(pages.begin(), pages.end());
  return pages;
}

// The command lines of a page's ```sh blocks: continued lines joined, the
// bodies of here-documents left out.
std::vector<std::string> ShellLines(const std::string& page) {
  std::vector<std::string> lines;
  size_t at = 0;
  while ((at = page.find("```sh\n", at)) != std::string::npos) {
    const size_t start = at + 6;
    const size_t end = page.find("```", start);
    if (end == std::string::npos) break;
    std::istringstream block(page.substr(start, end - start));
    std::string line, joined, hereEnd;
    while (std::getline(block, line)) {
      if (!hereEnd.empty()) {
        if (line == hereEnd) hereEnd.clear();
        continue;
      }
      if (!line.empty() && line.back() == '\\') {
        joined += line.substr(0, line.size() - 1);
        continue;
      }
      joined += line;
      const std::smatch here = [&] {
        std::smatch m;
        std::regex_search(joined, m, std::regex("<<-?'?([A-Za-z_]+)'?"));
        return m;
      }();
      if (!here.empty()) hereEnd = here[1];
      lines.push_back(joined);
      joined.clear();
    }
    at = end + 3;
  }
  return lines;
}

// Shell words, quotes taken off, up to a comment; "&&", "|" and ";" stand as
// words of their own.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  char quote = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quote) {
      if (c == quote)
        quote = 0;
      else
        word += c;
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
      inWord = true;
    } else if (c == ' ' || c == '\t') {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else if (c == '#' && !inWord) {
      break;
    } else if (c == ';' || c == '|' || (c == '&' && i + 1 < line.size() && line[i + 1] == '&')) {
      if (inWord) words.push_back(word);
      words.push_back(c == '&' ? "&&" : std::string(1, c));
      word.clear();
      inWord = false;
      if (c == '&') ++i;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

// What `gbx` says of `args`: empty when its parser takes them. The
// subcommands are registered as main.cpp does, with their checks and
// without their work.
std::string CheckGbx(const std::vector<std::string>& args) {
  CLI::App app{"gbx", "gbx"};
  app.require_subcommand(1);
  app.set_version_flag("--version", "gbx");
  AddNewCommand(app, CommandWork::CheckOnly);
  AddPackCommand(app, CommandWork::CheckOnly);
  AddInspectCommand(app, CommandWork::CheckOnly);
  AddRenderCommand(app, CommandWork::CheckOnly);
  AddInstallMovieCommand(app, CommandWork::CheckOnly);
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::Success&) {
    return "";  // --help, --version
  } catch (const CLI::ParseError& e) {
    return e.what();  // the render's --size among them
  }
  return "";
}

// The settings a script reads: the words NAME it holds as ${NAME or $NAME.
bool ScriptReads(const std::string& script, const std::string& name) {
  const std::string text = ReadAll(kSource / script);
  return text.find("${" + name) != std::string::npos ||
         std::regex_search(text, std::regex("\\$" + name + "\\b"));
}

// The names CMake knows as settings: option(NAME ...) and set(NAME ... CACHE).
const std::set<std::string>& CMakeSettings() {
  static const std::set<std::string> names = [] {
    std::set<std::string> found;
    const std::regex option("option\\(\\s*(GBX_[A-Z0-9_]+)");
    const std::regex cached("set\\(\\s*(GBX_[A-Z0-9_]+)[^)]*CACHE");
    for (auto it = fs::recursive_directory_iterator(kSource);
         it != fs::recursive_directory_iterator(); ++it) {
      const std::string name = it->path().filename().string();
      if (it->is_directory() && (name.rfind("build", 0) == 0 || name[0] == '.' || name == "out")) {
        it.disable_recursion_pending();
        continue;
      }
      if (name != "CMakeLists.txt" && it->path().extension() != ".cmake") continue;
      const std::string text = ReadAll(it->path());
      for (const std::regex& r : {option, cached})
        for (std::sregex_iterator m(text.begin(), text.end(), r), e; m != e; ++m)
          found.insert((*m)[1]);
    }
    return found;
  }();
  return names;
}

struct Counts {
  int gbx = 0;
  int gambolix = 0;
  int scripts = 0;
};

// What is wrong with one command (its words up to "&&", "|" or ";"); empty
// when nothing is. `counts` tallies what was checked.
std::string CheckCommand(std::vector<std::string> words, Counts& counts) {
  if (!words.empty() && words[0] == "sudo") words.erase(words.begin());
  std::vector<std::string> settings;  // NAME=value ahead of the program
  while (!words.empty() && std::regex_match(words[0], std::regex("[A-Z_][A-Z0-9_]*=.*"))) {
    settings.push_back(words[0].substr(0, words[0].find('=')));
    words.erase(words.begin());
  }
  if (words.empty()) return "";
  const std::string program = words[0];
  const std::vector<std::string> args(words.begin() + 1, words.end());
  const std::string base = fs::path(program).filename().string();
  if (base == "gbx") {
    ++counts.gbx;
    return CheckGbx(args);
  }
  if (base == "gambolix") {
    ++counts.gambolix;
    SaverOptions options;
    const auto parsed = ParseSaverCommandLine(args, nullptr, options);
    return parsed.Ok() ? "" : parsed.Message();
  }
  if (std::regex_match(program, std::regex("(scripts|bench|fuzz)/[a-z0-9_-]+\\.sh"))) {
    ++counts.scripts;
    if (access((kSource / program).c_str(), X_OK) != 0) return program + " is no runnable script";
    for (const std::string& name : settings)
      if (!ScriptReads(program, name)) return program + " reads no " + name;
    return "";
  }
  if (program == "cmake") {
    for (const std::string& arg : args) {
      std::smatch m;
      if (std::regex_match(arg, m, std::regex("-D(GBX_[A-Z0-9_]+)=.*")) &&
          !CMakeSettings().count(m[1]))
        return "the build has no setting " + std::string(m[1]);
    }
  }
  return "";
}

std::string CheckLine(const std::string& line, Counts& counts) {
  const std::vector<std::string> words = Words(line);
  std::vector<std::string> command;
  for (size_t i = 0; i <= words.size(); ++i) {
    if (i < words.size() && words[i] != "&&" && words[i] != "|" && words[i] != ";") {
      command.push_back(words[i]);
      continue;
    }
    const std::string error = CheckCommand(command, counts);
    if (!error.empty()) return error;
    command.clear();
  }
  return "";
}

TEST(DocsCommands, EveryCommandShownIsOneTheProgramsTake) {
  Counts counts;
  for (const fs::path& page : Pages()) {
    for (const std::string& line : ShellLines(ReadAll(page))) {
      const std::string error = CheckLine(line, counts);
      EXPECT_EQ(error, "") << page.filename() << ": " << line;
    }
  }
  // The pages show the two programs and the scripts at work; a block the
  // reader above no longer finds would pass unseen.
  EXPECT_GE(counts.gbx, 10);
  EXPECT_GE(counts.gambolix, 5);
  EXPECT_GE(counts.scripts, 8);
}

TEST(DocsCommands, TheCheckRefusesWhatThePagesMustNotShow) {
  const char* wrong[] = {
      "gbx render first.apj --bits 7 --out frames",    // no such depth
      "gbx render first.apj --size 640by480",          // no size
      "gbx pack manifest.json",                        // no output
      "gbx pakc manifest.json -o first.apj",           // no such subcommand
      "gbx render first.apj --frames 0 --out frames",  // not a count
      "gbx render first.apj --frames 10 --fps",        // nothing to write
      "gambolix --windw 800x600 first.apj",            // no such option
      "gambolix --backend gpu first.apj",              // no such back-end
      "cd build && gambolix --delay soon",             // after "&&" too
      "scripts/nothing.sh",                            // no such script
      "GBX_NOTHING=1 scripts/fuzz-smoke.sh",           // a setting it does not read
      "cmake -S . -B build -DGBX_NOTHING=ON",          // a setting CMake does not know
  };
  for (const char* line : wrong) {
    Counts counts;
    EXPECT_NE(CheckLine(line, counts), "") << line;
  }
  Counts counts;
  EXPECT_EQ(CheckLine("GBX_FUZZ_SECONDS=5 scripts/fuzz-smoke.sh # a comment", counts), "");
  EXPECT_EQ(CheckLine("cmake -S . -B b -DGBX_BENCH=ON && build/src/apps/gbx/gbx --help", counts),
            "");
  EXPECT_EQ(counts.scripts, 1);
  EXPECT_EQ(counts.gbx, 1);
}

TEST(DocsCommands, EveryLinkBetweenThePagesLeadsToAFile) {
  const std::regex link("\\]\\(([^)#]+)(#[^)]*)?\\)");
  int links = 0;
  for (const fs::path& page : Pages()) {
    const std::string text = ReadAll(page);
    for (std::sregex_iterator m(text.begin(), text.end(), link), e; m != e; ++m) {
      const std::string target = (*m)[1];
      if (target.find("://") != std::string::npos) continue;
      ++links;
      EXPECT_TRUE(fs::exists(page.parent_path() / target)) << page.filename() << ": " << target;
    }
  }
  EXPECT_GE(links, 6);
}

}  // namespace

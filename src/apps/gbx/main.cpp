// gbx: the tool for Gambolix movies. Each subcommand lives in its own file and
// is registered here. Exit statuses: 0 done, 1 the work failed (the message
// says why), 2 a usage error.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "apps/gbx/commands.h"
#include "apps/gbx/render_command.h"

namespace {

constexpr int kUsageStatus = 2;

// Letters to change, add or remove to turn `a` into `b`.
size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The subcommand the first argument names; when it names none, says so with
// the closest one and returns false.
[[nodiscard]] bool KnownSubcommand(CLI::App& app, const std::string& word) {
  std::string closest;
  size_t best = SIZE_MAX;
  for (const CLI::App* sub : app.get_subcommands({})) {
    if (sub->get_name() == word) return true;
    const size_t d = EditDistance(word, sub->get_name());
    if (d < best) {
      best = d;
      closest = sub->get_name();
    }
  }
  std::cerr << "gbx: there is no subcommand \"" << word << "\"";
  if (best <= 3) std::cerr << "; did you mean \"" << closest << "\"?";
  std::cerr << "\nRun gbx --help for the subcommands.\n";
  return false;
}

}  // namespace

// The subcommands catch their own errors; what can still escape is CLI11's
// complaint about our own option table, or memory running out: faults of the
// program, which the abort reports.
// NOLINTNEXTLINE(bugprone-exception-escape)
int main(int argc, char** argv) {
  CLI::App app{"gbx: make, inspect and render Gambolix movies", "gbx"};
  app.require_subcommand(1);
  app.set_version_flag("--version", std::string("gbx ") + GBX_VERSION);
  app.footer(
      "Exit status: 0 done, 1 the work failed (the message says why), 2 a usage error.\n"
      "Run gbx SUBCOMMAND --help for a subcommand's options.");
  AddNewCommand(app);
  AddPackCommand(app);
  AddInspectCommand(app);
  AddRenderCommand(app);
#ifndef _WIN32
  AddInstallMovieCommand(app);
#endif
  if (argc > 1 && argv[1][0] != '-' && !KnownSubcommand(app, argv[1])) return kUsageStatus;
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {
    return app.exit(e);  // --help
  } catch (const CLI::RuntimeError& e) {
    return e.get_exit_code();  // the subcommand has said what failed
  } catch (const CLI::ParseError& e) {
    const CLI::App* sub = nullptr;
    for (const CLI::App* s : app.get_subcommands()) sub = s;
    const std::string name = sub ? "gbx " + sub->get_name() : "gbx";
    std::cerr << name << ": " << e.what() << "\nRun " << name << " --help for the options.\n";
    return kUsageStatus;
  }
  return 0;
}

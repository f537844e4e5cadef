#pragma once
// The subcommands of `gbx`, each registered by a function in its own file.
namespace CLI {
class App;
}

// What a registered subcommand does once its command line is parsed: its
// work, or only the checks of its values (to check a command line shown in
// the docs). The parsed values live as long as the callback: it is kept
// either way.
enum class CommandWork { Run, CheckOnly };

// `gbx pack MANIFEST -o OUT [--files | --package]` (pack_command.cpp).
void AddPackCommand(CLI::App& app, CommandWork work = CommandWork::Run);
// `gbx inspect FILE [--extract DIR]` (inspect_command.cpp).
void AddInspectCommand(CLI::App& app, CommandWork work = CommandWork::Run);
// `gbx new DIR` (new_command.cpp).
void AddNewCommand(CLI::App& app, CommandWork work = CommandWork::Run);
// `gbx install-movie FILE [--force]` (install_movie_command.cpp; not on Windows,
// whose saver has no movie library).
void AddInstallMovieCommand(CLI::App& app, CommandWork work = CommandWork::Run);

#pragma once
// The subcommands of `gbx`, each registered by a function in its own file.
namespace CLI {
class App;
}

// `gbx pack MANIFEST -o OUT [--files | --package]` (pack_command.cpp).
void AddPackCommand(CLI::App& app);
// `gbx inspect FILE [--extract DIR]` (inspect_command.cpp).
void AddInspectCommand(CLI::App& app);
// `gbx new DIR` (new_command.cpp).
void AddNewCommand(CLI::App& app);

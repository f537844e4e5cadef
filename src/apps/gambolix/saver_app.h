#pragma once
// Runs the saver as its command line asks: the show through the saver window
// procedure on the SDL front-end, or the configuration dialog.
#include <string>

#include "apps/gambolix/command_line.h"

// `saverPath` is the saver's own path (the project is found from it unless
// the options name one). Result: the process's exit status: the show's exit
// code, or 1 when the window or the display cannot be had.
[[nodiscard]] int RunSaver(const SaverOptions& options, const std::string& saverPath);

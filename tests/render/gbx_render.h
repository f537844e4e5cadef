#pragma once
// What the render suites share: the built tool run on a command line, and the
// small movies that exercise every way a show draws.
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "shell/show_fixture.h"

namespace gbx_render {

inline const std::string kGbx = std::string(GBX_BINARY_DIR) + "/src/apps/gbx/gbx";
inline const std::string kDemo = std::string(GBX_BINARY_DIR) + "/demo/demo.apj";

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs `gbx render` with `args`; its exit status, standard error in `err`.
inline int Gbx(const std::string& args, const show_fixture::TempDir& dir, std::string& err) {
  const std::string errFile = dir.File("stderr.txt");
  const std::string command = kGbx + " render " + args + " 2>" + errFile;
  const int status = std::system(command.c_str());
  err = ReadAll(errFile);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Writes stars.apj (single star pixels on the screen, spinning actors),
// stamps.apj (show type 6, stamps left on the backdrop) and xor.apj (XOR
// paint over a colour) into `dir`.
inline void WriteDrawingMovies(const show_fixture::TempDir& dir) {
  show_fixture::ProjectRecipe stars;
  stars.backdropMode = 0;
  stars.actorCount = 5;
  stars.spinRate = 7;
  stars.patterned = true;
  show_fixture::ProjectRecipe stamps;
  stamps.showType = 6;
  stamps.actorCount = 4;
  stamps.patterned = true;
  show_fixture::ProjectRecipe xorPaint;
  xorPaint.xorMode = 1;
  xorPaint.backdropMode = 2;
  xorPaint.colour = 0x00C08040;
  xorPaint.patterned = true;
  dir.Write("stars.apj", show_fixture::ProjectBytes(stars));
  dir.Write("stamps.apj", show_fixture::ProjectBytes(stamps));
  dir.Write("xor.apj", show_fixture::ProjectBytes(xorPaint));
}

}  // namespace gbx_render

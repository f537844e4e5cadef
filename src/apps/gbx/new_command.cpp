// `gbx new DIR`: a starter movie to change and pack: two actors (a ball of
// two frames and a kite, PNG pictures with transparency), a backdrop, a
// sound for each actor that appears, and the manifest that ties them together.
#include <CLI/CLI.hpp>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "apps/gbx/commands.h"
#include "apps/gbx/png_writer.h"

namespace {

namespace fs = std::filesystem;

// The same manifest as the first movie of docs/making-movies.md.
constexpr const char* kManifest = R"({
  "sounds": { "effect2": "pop.wav" },
  "backdrop": "backdrop.png",
  "preview": "backdrop.png",
  "show": { "showType": 4, "actorCount": 8, "sizePercent": 100, "speed": 5,
            "speedVariation": 30, "direction": 0, "directionVariation": 40,
            "turnRate": 3, "lifetime": 100, "resetInterval": 100, "startDelay": 10,
            "backdropMode": 3 },
  "actors": [
    { "name": "ball", "keyColour": "#FF00FF", "frames": ["ball1.png", "ball2.png"] },
    { "name": "kite", "keyColour": "#FF00FF", "frames": ["kite.png"] }
  ]
}
)";

constexpr double kPi = 3.14159265358979323846;

// An empty alpha array marks an opaque picture; Put and WritePng both go by that. A transparent
// picture starts with every opacity at 0, so just the pixels that Put touches become visible.
RgbPicture Blank(int32_t w, int32_t h, bool transparent) {
  RgbPicture p;
  p.width = w;
  p.height = h;
  p.rgb.assign(size_t(w) * h * 3, 0);
  if (transparent) p.alpha.assign(size_t(w) * h, 0);
  return p;
}

// Does no range check: the caller keeps x and y inside the picture. At width 64, the point (2, 1)
// is pixel 66 and fills bytes 198 to 200.
void Put(RgbPicture& p, int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b) {
  const size_t at = size_t(y) * size_t(p.width) + size_t(x);
  p.rgb[at * 3] = r;
  p.rgb[at * 3 + 1] = g;
  p.rgb[at * 3 + 2] = b;
  if (!p.alpha.empty()) p.alpha[at] = 255;
}

// An orange ball, squashed to `squash` of its height (the second frame of a
// bounce), with a light spot.
RgbPicture Ball(double squash) {
  RgbPicture p = Blank(64, 64, true);
  // The centre follows from the radius so that both frames rest on y = 63: a squash of 1.0 gives
  // ry 28 and cy 35, a squash of 0.8 gives ry 22.4 and cy 40.6. Only the top of the ball moves.
  const double rx = 28, ry = 28 * squash, cx = 32, cy = 63 - ry;
  for (int32_t y = 0; y < 64; ++y) {
    for (int32_t x = 0; x < 64; ++x) {
      // The 0.5 samples the middle of each pixel, and dividing by the radii turns the ellipse into
      // a unit circle.
      const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
      if (dx * dx + dy * dy > 1) continue;
      // The spot's centre lies up and to the left, at (-0.35, -0.35) of the unit circle. With
      // light at most 1, green reaches 250 and blue 220, so both fit a byte.
      const double spot = std::hypot(dx + 0.35, dy + 0.35);
      const double light = spot < 0.3 ? 1.0 - spot : 0.0;
      Put(p, x, y, 255, uint8_t(150 + 100 * light), uint8_t(20 + 200 * light));
    }
  }
  return p;
}

// A sky-blue kite: a diamond with a darker cross.
RgbPicture Kite() {
  RgbPicture p = Blank(48, 48, true);
  for (int32_t y = 0; y < 48; ++y) {
    for (int32_t x = 0; x < 48; ++x) {
      // The sum of the two distances gives a diamond; the limit of 22 around 24 keeps its corners
      // at 2 and 46, inside the 48 pixels.
      const int32_t d = std::abs(x - 24) + std::abs(y - 24);
      if (d > 22) continue;
      const bool cross = x == 24 || y == 24;
      Put(p, x, y, 0, cross ? 110 : 191, cross ? 220 : 255);
    }
  }
  return p;
}

// Dusk over the sea: the sky from deep blue to rose, the sea darker below.
RgbPicture Backdrop() {
  RgbPicture p = Blank(640, 480, false);
  for (int32_t y = 0; y < 480; ++y) {
    for (int32_t x = 0; x < 640; ++x) {
      if (y < 320) {
        const double t = y / 320.0;
        Put(p, x, y, uint8_t(20 + 200 * t), uint8_t(30 + 90 * t), uint8_t(90 + 60 * t));
      } else {
        const double t = (y - 320) / 160.0;
        // The sine is shifted into 0 to 1. At wave 0 and t near 1, green is still about 20 and
        // blue about 50, so the casts to uint8_t never meet a negative value.
        const double wave = 0.5 + 0.5 * std::sin(x * 0.05 + y * 0.4);
        Put(p, x, y, uint8_t(10 + 20 * wave), uint8_t(40 + 30 * wave - 20 * t),
            uint8_t(90 + 40 * wave - 40 * t));
      }
    }
  }
  return p;
}

// The appear sound: a short falling tone, 16-bit mono at 22050 Hz, as a wave file.
std::vector<uint8_t> Pop() {
  constexpr int kRate = 22050;
  // 15 hundredths of a second; the integer division gives 3307 samples.
  constexpr int kSamples = kRate * 15 / 100;
  std::vector<uint8_t> wav;
  wav.reserve(44 + size_t(kSamples) * 2);
  // Bytes are pushed lowest first, as a wave file needs, whatever the byte order of the machine.
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) wav.push_back(uint8_t(v >> (8 * i)));
  };
  auto u16 = [&](uint16_t v) {
    wav.push_back(uint8_t(v));
    wav.push_back(uint8_t(v >> 8));
  };
  auto text = [&](const char* t) {
    for (int i = 0; i < 4; ++i) wav.push_back(uint8_t(t[i]));
  };
  text("RIFF");
  // This size counts what follows the field itself: 36 more header bytes and 6614 of samples make
  // 6650, in a file of 6658 bytes.
  u32(36 + kSamples * 2);
  text("WAVE");
  text("fmt ");
  // The format chunk: 16 bytes long, plain PCM, one channel, then the rate, the bytes per second,
  // the bytes per sample and the bits per sample. These must agree with the samples pushed below.
  u32(16);
  u16(1);
  u16(1);
  u32(kRate);
  u32(kRate * 2);
  u16(2);
  u16(16);
  text("data");
  u32(kSamples * 2);
  double phase = 0;
  for (int i = 0; i < kSamples; ++i) {
    const double t = double(i) / kSamples;
    // The pitch falls from 660 towards 330 Hz, so the phase is summed step by step; this keeps the
    // wave continuous while the frequency changes. The volume fades in a straight line from 12000,
    // well within 16 bits.
    phase += 2 * kPi * (660 - 330 * t) / kRate;
    u16(uint16_t(int16_t(12000 * (1 - t) * std::sin(phase))));
  }
  return wav;
}

// Looks for every name before it writes the first file, so a folder that already holds one of them
// is left as it was. A file added to the starter must be added to `names` too, or this check
// passes over it. Returns the exit status, 0 or 1.
int MakeStarter(const std::string& dir) {
  const std::vector<std::string> names = {"manifest.json", "ball1.png",    "ball2.png",
                                          "kite.png",      "backdrop.png", "pop.wav"};
  std::error_code ec;
  for (const std::string& name : names) {
    // symlink_status does not follow links, so a link whose target is missing also counts as being
    // there.
    if (fs::exists(fs::symlink_status(fs::path(dir) / name, ec))) {
      std::cerr << "gbx new: " << (fs::path(dir) / name).string()
                << " is there already: nothing was written\n";
      return 1;
    }
  }
  fs::create_directories(dir, ec);
  // The return value of create_directories is no help here, since it is false for a folder that
  // exists already; the error code and is_directory decide instead.
  if (ec || !fs::is_directory(dir)) {
    std::cerr << "gbx new: cannot make " << dir << (ec ? ": " + ec.message() : "") << "\n";
    return 1;
  }
  const std::pair<const char*, RgbPicture> pictures[] = {{"ball1.png", Ball(1.0)},
                                                         {"ball2.png", Ball(0.8)},
                                                         {"kite.png", Kite()},
                                                         {"backdrop.png", Backdrop()}};
  for (const auto& [name, picture] : pictures) {
    if (const Status written = WritePng((fs::path(dir) / name).string(), picture); !written.Ok()) {
      std::cerr << "gbx new: " << written.Message() << "\n";
      return 1;
    }
  }
  const std::vector<uint8_t> pop = Pop();
  std::ofstream wav(fs::path(dir) / "pop.wav", std::ios::binary);
  wav.write(reinterpret_cast<const char*>(pop.data()), std::streamsize(pop.size()));
  std::ofstream manifest(fs::path(dir) / "manifest.json", std::ios::binary);
  manifest << kManifest;
  // Closing flushes the buffers, so a write that fails late, as on a full disk, shows in the
  // stream states tested next.
  wav.close();
  manifest.close();
  if (!wav || !manifest) {
    std::cerr << "gbx new: cannot write into " << dir << "\n";
    return 1;
  }
  const std::string m = (fs::path(dir) / "manifest.json").string();
  std::cout << "gbx new: wrote " << m << " with two actors, a backdrop and a sound.\n"
            << "Make the movie and play it:\n"
            << "  gbx pack " << m << " -o movie.apj\n"
            << "  gambolix --window 800x600 movie.apj\n"
            << "  gbx install-movie movie.apj    # into the saver's movie library\n";
  return 0;
}

}  // namespace

void AddNewCommand(CLI::App& app, CommandWork work) {
  // The option is bound to this string and filled when the command line is parsed, after this
  // function has returned; the callback's copy of the pointer keeps it alive until then.
  auto dir = std::make_shared<std::string>();
  CLI::App* cmd = app.add_subcommand(
      "new", "Write a starter movie (a manifest, two actors, a backdrop, a sound) into DIR");
  cmd->add_option("dir", *dir, "The folder to write into (made when missing)")->required();
  cmd->callback([dir, work]() {
    if (work == CommandWork::CheckOnly) return;
    const int status = MakeStarter(*dir);
    // The exception carries the exit status out of CLI11's parsing.
    if (status != 0) throw CLI::RuntimeError(status);
  });
}

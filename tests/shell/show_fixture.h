#pragma once
// Small project files built in the test, and a headless front-end that drives
// the engine through the window procedure the way the desktop does.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/actors/actor_instance.h"
#include "engine/core/services.h"
#include "engine/shell/saver_proc.h"
#include "engine/shell/viewer.h"
#include "platform/headless/headless_audio.h"
#include "platform/headless/headless_host.h"
#include "platform/headless/headless_presenter.h"
#include "platform/headless/headless_window.h"
#include "platform/posix/posix_files.h"

namespace show_fixture {

class Bytes {
 public:
  Bytes& U16(uint16_t v) {
    data.push_back(uint8_t(v));
    data.push_back(uint8_t(v >> 8));
    return *this;
  }
  Bytes& I32(int32_t v) {
    for (int i = 0; i < 4; ++i) data.push_back(uint8_t(uint32_t(v) >> (8 * i)));
    return *this;
  }
  Bytes& Str(const std::string& s) {
    I32(int32_t(s.size()));
    data.insert(data.end(), s.begin(), s.end());
    return *this;
  }
  Bytes& Raw(const std::vector<uint8_t>& v) {
    data.insert(data.end(), v.begin(), v.end());
    return *this;
  }
  std::vector<uint8_t> data;
};

// A 24-bit BMP file of `w` x `h`: a solid square of (r, g, b) inside a white
// (transparent) border of one pixel.
inline std::vector<uint8_t> SquareBmp(int32_t w, int32_t h, uint8_t r, uint8_t g, uint8_t b) {
  const int32_t rowBytes = (w * 3 + 3) & ~3;
  Bytes bmp;
  bmp.U16(0x4D42).I32(14 + 40 + rowBytes * h).U16(0).U16(0).I32(54);
  bmp.I32(40).I32(w).I32(h).U16(1).U16(24).I32(0).I32(rowBytes * h).I32(0).I32(0).I32(0).I32(0);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const bool border = x == 0 || y == 0 || x == w - 1 || y == h - 1;
      bmp.data.push_back(border ? 255 : b);
      bmp.data.push_back(border ? 255 : g);
      bmp.data.push_back(border ? 255 : r);
    }
    for (int32_t p = w * 3; p < rowBytes; ++p) bmp.data.push_back(0);
  }
  return bmp.data;
}

// A 24-bit BMP file of `w` x `h` that no turn, mirror or flip leaves alone:
// colours graded across and down, and a transparent (white) triangle in its
// top-left corner. `seed` varies the colours.
inline std::vector<uint8_t> PatternBmp(int32_t w, int32_t h, int32_t seed) {
  const int32_t rowBytes = (w * 3 + 3) & ~3;
  Bytes bmp;
  bmp.U16(0x4D42).I32(14 + 40 + rowBytes * h).U16(0).U16(0).I32(54);
  bmp.I32(40).I32(w).I32(h).U16(1).U16(24).I32(0).I32(rowBytes * h).I32(0).I32(0).I32(0).I32(0);
  for (int32_t row = 0; row < h; ++row) {
    const int32_t y = h - 1 - row;  // rows are stored bottom row first
    for (int32_t x = 0; x < w; ++x) {
      const bool clear = x * h + y * w < w * h / 2;
      bmp.data.push_back(clear ? 255 : uint8_t((x * 255 / w + seed * 40) & 0xFF));
      bmp.data.push_back(clear ? 255 : uint8_t((y * 255 / h + seed * 90) & 0xFF));
      bmp.data.push_back(clear ? 255 : uint8_t(60 + seed * 50));
    }
    for (int32_t p = w * 3; p < rowBytes; ++p) bmp.data.push_back(0);
  }
  return bmp.data;
}

// What a test project holds; the defaults give a small, calm show.
struct ProjectRecipe {
  int32_t xorMode = 0;
  bool previewPicture = false;
  int32_t actorCount = 3;
  int32_t showType = 0;
  int32_t backdropMode = 2;
  int32_t colour = 0x00402010;
  int32_t speed = 20;
  int32_t startDelay = 0;
  int32_t actors = 1;  // actors in the list
  int32_t framesPerActor = 2;
  // Frames of PatternBmp (20 x 14) rather than solid squares.
  bool patterned = false;
  int32_t rotate = 0;
  int32_t sizePercent = 100;
  // The rest of the show parameters; the defaults keep the show calm.
  int32_t direction = 45;
  int32_t actorBias = 0;
  int32_t lifetime = 100;
  int32_t resetInterval = 100;
  int32_t sizeVariation = 0;
  int32_t directionVariation = 0;
  int32_t speedVariation = 0;
  int32_t turnRate = 0;
  int32_t spinRate = 0;
  int32_t pauseChance = 0;
  int32_t reverseChance = 0;
  int32_t randomActorChoice = 0;
  int32_t doubleSpeed = 0;
  int32_t faceTravel = 0;
  // An embedded backdrop picture (a BMP file's bytes); empty for none.
  std::vector<uint8_t> backdrop;
};

// A show with every parameter doing something: actors that die and come
// back, a cast reset, turning, spinning, pausing, reversing, weighted choice.
inline ProjectRecipe LivelyShow(int32_t showType, int32_t backdropMode) {
  ProjectRecipe p;
  p.showType = showType;
  p.backdropMode = backdropMode;
  p.actorCount = 8;
  p.actors = 3;
  p.framesPerActor = 3;
  p.patterned = true;
  p.startDelay = 3;
  p.speed = 6;
  p.direction = 30;
  p.actorBias = 20;
  p.lifetime = 20;
  p.resetInterval = 1;
  p.sizeVariation = 30;
  p.directionVariation = 40;
  p.speedVariation = 20;
  p.turnRate = 3;
  p.spinRate = 5;
  p.pauseChance = 2;
  p.reverseChance = 30;
  p.randomActorChoice = 1;
  p.faceTravel = 1;
  p.colour = 0x00603018;
  p.backdrop = PatternBmp(64, 48, 7);
  return p;
}

inline std::vector<uint8_t> ProjectBytes(const ProjectRecipe& project) {
  Bytes p;
  p.U16(0x1234).U16(1).U16(1);
  p.I32(1).I32(project.xorMode);
  p.Str("").Str("").Str("").Str("");
  p.I32(0);  // no loop
  p.I32(0);  // no sounds
  if (project.backdrop.empty()) {
    p.Str("");
    p.I32(0);  // no backdrop
  } else {
    p.Str("backdrop").I32(1).I32(0).I32(0).Raw(project.backdrop);
  }
  p.Str("preview");
  if (project.previewPicture) {
    p.I32(0).I32(0).Raw(SquareBmp(40, 30, 200, 40, 40));
  } else {
    p.I32(1);
  }
  const int32_t params[22] = {
      project.actorCount, project.sizePercent,    project.direction,
      project.actorBias,  project.lifetime,       project.resetInterval,
      project.startDelay, project.sizeVariation,  project.directionVariation,
      project.speed,      project.speedVariation, project.turnRate,
      project.spinRate,   project.pauseChance,    project.reverseChance,
      project.showType,   project.backdropMode,   project.randomActorChoice,
      project.colour,     project.doubleSpeed,    project.rotate,
      project.faceTravel};
  for (int32_t v : params) p.I32(v);
  p.I32(project.actors);
  for (int32_t a = 0; a < project.actors; ++a) {
    p.U16(0x1234).U16(1).U16(2);
    p.I32(project.framesPerActor).I32(0).I32(0);
    p.I32(255).I32(255).I32(255).I32(0);
    p.Str("actor" + std::to_string(a));
    for (int32_t f = 0; f < project.framesPerActor; ++f) {
      p.Str("frame" + std::to_string(f));
      p.Raw(project.patterned ? PatternBmp(20, 14, a * 3 + f)
                              : SquareBmp(16, 12, uint8_t(60 + 80 * a), uint8_t(200 - 60 * f), 90));
    }
  }
  return p.data;
}

// A private directory for one test's files, removed with it.
class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/gbx-shell-XXXXXX";
    const char* made = mkdtemp(pattern);
    path = made ? made : "";
  }
  ~TempDir() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
  std::string File(const std::string& name) const { return path + "/" + name; }
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream out(File(name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  std::string path;
};

// The headless screen, also noting every rectangle shown and where from.
class RecordingPresenter : public HeadlessPresenter {
 public:
  using HeadlessPresenter::HeadlessPresenter;
  struct Shown {
    const Image* picture;
    Rect source;
  };
  void Present(const Image& picture, const Rect& source, int32_t x, int32_t y) override {
    shown.push_back(Shown{&picture, source});
    HeadlessPresenter::Present(picture, source, x, y);
  }
  std::vector<Shown> shown;
};

// One saver run through the headless front-end, as a fresh process runs it.
struct SaverRun {
  explicit SaverRun(std::vector<std::string> args, int32_t width = 320, int32_t height = 240)
      : window(std::move(args), width, height), presenter(width, height) {
    host.screen = ScreenInfo{width, height, 32, false};
    platform.window = &window;
    platform.presenter = &presenter;
    platform.audio = &audio;
    platform.files = &files;
  }

  // Runs the saver until its window is gone; the program's exit code.
  int32_t Go() { return RunScreenSaver(session); }
  // The engine while the window exists.
  Viewer* viewer() const { return session.pTheViewer.get(); }

  HeadlessHost host;
  HeadlessAudio audio;
  HeadlessWindow window;
  RecordingPresenter presenter;
  PosixFiles files;
  Platform platform{host};
  SaverSession session{platform};
};

}  // namespace show_fixture

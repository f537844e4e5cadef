#pragma once
// A show's sound set-up in a scratch area: $TMPDIR and the current directory
// point at two fresh folders, so that tests can see every file written. The
// files go through the real POSIX file system, as the saver's do.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/core/services.h"
#include "engine/platform/platform.h"
#include "engine/platform/saver_window.h"
#include "engine/project/project_content.h"
#include "engine/shell/viewer.h"
#include "engine/sound/pending_sounds.h"
#include "engine/sound/show_sounds.h"
#include "platform/headless/headless_audio.h"
#include "platform/headless/headless_host.h"
#include "platform/posix/posix_files.h"
#include "project/faulty_files.h"

namespace fs = std::filesystem;

// The saver's queue as far as sound needs it.
class QueueWindow : public SaverWindow {
 public:
  void Post(const WindowMessage& m) override { queue.push_back(m); }
  bool Peek(WindowMessage& m) override {
    if (queue.empty()) return false;
    m = queue.front();
    queue.pop_front();
    return true;
  }
  std::deque<WindowMessage> queue;
};

class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/gbx-sound-test-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    root = name;
    tmp = root / "tmp";
    cwd = root / "cwd";
    fs::create_directory(tmp);
    fs::create_directory(cwd);
    if (const char* old = getenv("TMPDIR")) oldTmpdir = old;
    setenv("TMPDIR", tmp.c_str(), 1);
    oldCwd = fs::current_path();
    fs::current_path(cwd);
  }
  void TearDown() override {
    viewer.reset();
    fs::current_path(oldCwd);
    if (oldTmpdir)
      setenv("TMPDIR", oldTmpdir->c_str(), 1);
    else
      unsetenv("TMPDIR");
    fs::remove_all(root);
  }

  // The viewer is made after the audio settings, which it reads when built.
  Viewer& MakeViewer(bool withWindow = true, FileSystem* onFiles = nullptr) {
    viewer.reset();  // before the platform it refers to
    platform = std::make_unique<Platform>(Platform{host, withWindow ? &window : nullptr, nullptr,
                                                   nullptr, &audio, onFiles ? onFiles : &files});
    viewer = std::make_unique<Viewer>(*platform, services);
    viewer->bSoundEnabled = 1;
    return *viewer;
  }

  // The show's sound steps, as Initialise, each frame and Deinitialise run
  // them.
  static bool WriteAndStartSounds(Viewer& v) {
    return v.sounds.WriteAndStartSounds(v.project, v.bSoundEnabled != 0);
  }
  static void PlaySounds(Viewer& v) { v.sounds.PlaySounds(v.pendingSounds, v.project); }
  static void StopAndRemoveSounds(Viewer& v) { v.sounds.StopAndRemoveSounds(); }
  static fs::path SoundDirectory(const Viewer& v) { return v.sounds.SoundDirectory(); }
  static void RequestAllEffects(Viewer& v) {
    v.pendingSounds.bBounceSoundPending = 1;
    v.pendingSounds.bAppearSoundPending = 1;
    v.pendingSounds.bExitSoundPending = 1;
  }
  static bool AnyEffectPending(const Viewer& v) {
    const PendingSounds& p = v.pendingSounds;
    return p.bBounceSoundPending || p.bAppearSoundPending || p.bExitSoundPending;
  }

  // Sound buffer `k` of `n` bytes with a pattern that tells the buffers apart.
  static std::vector<uint8_t> Bytes(int k, size_t n) {
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(k * 37 + i * 11);
    return b;
  }
  void SetSound(int k, const std::vector<uint8_t>& bytes) {
    viewer->project.apSoundData[k] = std::make_unique<uint8_t[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), viewer->project.apSoundData[k].get());
    viewer->project.anSoundSize[k] = int32_t(bytes.size());
  }
  void SetAllSounds(const char* track, size_t n = 300) {
    std::snprintf(viewer->project.szBackgroundTrack, kPathBytes, "%s", track);
    for (int k = 0; k < 4; ++k) SetSound(k, Bytes(k, n + k));
  }

  // Every path below `dir`, relative to it.
  static std::set<std::string> Tree(const fs::path& dir) {
    std::set<std::string> out;
    // The front-end's lock (it says the folder is in use) is none of the show's.
    for (const auto& e : fs::recursive_directory_iterator(dir))
      if (e.path().filename() != kPrivateFolderLock)
        out.insert(fs::relative(e.path(), dir).string());
    return out;
  }
  static std::vector<uint8_t> ReadFile(const fs::path& p) {
    std::vector<uint8_t> out;
    if (FILE* f = std::fopen(p.c_str(), "rb")) {
      int c;
      while ((c = std::fgetc(f)) != EOF) out.push_back(uint8_t(c));
      std::fclose(f);
    }
    return out;
  }

  // Delivers the waiting notices the way the window procedure does.
  int PumpNotices() {
    int n = 0;
    WindowMessage m;
    while (window.Peek(m)) n += viewer->music.NotifyProc(m) ? 1 : 0;
    return n;
  }

  HeadlessHost host;
  // The run's message boxes and exit request; it outlives every viewer.
  Services services{host};
  HeadlessAudio audio;
  QueueWindow window;
  PosixFiles files;
  // The same, with a disk that fills or folders that cannot be made.
  FaultyFiles faulty{files};
  std::unique_ptr<Platform> platform;
  std::unique_ptr<Viewer> viewer;
  fs::path root, tmp, cwd, oldCwd;
  std::optional<std::string> oldTmpdir;
};

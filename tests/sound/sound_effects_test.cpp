#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <set>

#include "sound_fixture.h"

namespace {

TEST_F(SoundTest, SoundOffWritesAndPlaysNothing) {
  Viewer& v = MakeViewer();
  audio.calls.clear();  // the device count asked when the player was built
  SetAllSounds("theme.mid");
  v.bSoundEnabled = 0;
  EXPECT_TRUE(WriteAndStartSounds(v));
  for (int k = 0; k < 4; ++k) EXPECT_EQ(v.project.apSoundData[k], nullptr) << k;
  RequestAllEffects(v);
  PlaySounds(v);
  EXPECT_FALSE(AnyEffectPending(v));
  StopAndRemoveSounds(v);
  EXPECT_TRUE(audio.calls.empty());
  EXPECT_TRUE(Tree(tmp).empty());
  EXPECT_TRUE(Tree(cwd).empty());
}

TEST_F(SoundTest, TrackKindFollowsTheExtension) {
  // The choice rests on a final .wav in either letter case. A bare "wav" has no dot, and in the
  // last case the .wav belongs to a folder name, so both are treated as MIDI.
  struct Case {
    const char* track;
    bool wave;
  } cases[] = {
      {"Music.WAV", true}, {"C:\\sounds\\loop.wav", true}, {"theme", false}, {"theme.mid", false},
      {"wav", false},      {"C:\\x.wav\\theme", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.track);
    audio.calls.clear();
    Viewer& v = MakeViewer();
    SetAllSounds(c.track);
    ASSERT_TRUE(WriteAndStartSounds(v));
    const fs::path dir = SoundDirectory(v);
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.parent_path(), tmp);
    EXPECT_TRUE(Tree(cwd).empty());
    const auto waves = audio.CallsOf(AudioCallKind::PlayWave);
    const auto opens = audio.CallsOf(AudioCallKind::OpenSequence);
    if (c.wave) {
      // The effects are dropped even though the project has them.
      for (int k = 1; k <= 3; ++k) EXPECT_EQ(v.project.apSoundData[k], nullptr) << k;
      EXPECT_EQ(Tree(dir), (std::set<std::string>{"temp1.wav"}));
      EXPECT_EQ(ReadFile(dir / "temp1.wav"), Bytes(0, 300));
      ASSERT_EQ(waves.size(), 1u);
      EXPECT_EQ(waves[0].path, (dir / "temp1.wav").string());
      EXPECT_EQ(waves[0].fileBytes, 300);  // written before it was started
      EXPECT_FALSE(waves[0].loop);
      EXPECT_TRUE(opens.empty());
    } else {
      EXPECT_EQ(Tree(dir),
                (std::set<std::string>{"temp1.mid", "temp2.wav", "temp3.wav", "temp4.wav"}));
      // Slot k goes to temp(k + 1). Length and pattern both differ by slot: slot 2 has 302 bytes
      // starting with 74 (2 * 37), so swapped files would show.
      for (int k = 0; k < 4; ++k) {
        const char* name = k == 0   ? "temp1.mid"
                           : k == 1 ? "temp2.wav"
                           : k == 2 ? "temp3.wav"
                                    : "temp4.wav";
        EXPECT_EQ(ReadFile(dir / name), Bytes(k, 300 + k)) << name;
      }
      EXPECT_TRUE(waves.empty());
      ASSERT_EQ(opens.size(), 1u);
      EXPECT_EQ(opens[0].path, (dir / "temp1.mid").string());
      EXPECT_EQ(opens[0].fileBytes, 300);
      const auto plays = audio.CallsOf(AudioCallKind::PlaySequence);
      ASSERT_EQ(plays.size(), 1u);
      EXPECT_EQ(plays[0].device, opens[0].device);
      EXPECT_EQ(plays[0].fromMs, std::nullopt);
      EXPECT_EQ(plays[0].toMs, std::nullopt);
      // Asked for even without looping, because the end notice is what makes the player close the
      // device.
      EXPECT_TRUE(plays[0].notify);
    }
    StopAndRemoveSounds(v);
    EXPECT_FALSE(fs::exists(dir));
    EXPECT_TRUE(Tree(tmp).empty());
  }
}

TEST_F(SoundTest, LoopingWaveTrackLoopsAndIsStoppedAtTheEnd) {
  Viewer& v = MakeViewer();
  SetAllSounds("Music.WAV");
  v.project.bLoopBackgroundTrack = 1;
  ASSERT_TRUE(WriteAndStartSounds(v));
  ASSERT_EQ(audio.CallsOf(AudioCallKind::PlayWave).size(), 1u);
  // A wave track is looped by the backend from a single PlayWave call, with no notices or repeat
  // plays.
  EXPECT_TRUE(audio.waveLooping);
  StopAndRemoveSounds(v);
  EXPECT_TRUE(audio.wave.empty());
  EXPECT_TRUE(Tree(tmp).empty());
}

TEST_F(SoundTest, MidiTrackRepeatsOnlyWhenLooping) {
  for (int loop = 0; loop <= 1; ++loop) {
    SCOPED_TRACE(loop);
    audio.calls.clear();
    Viewer& v = MakeViewer();
    SetAllSounds("theme");
    v.project.bLoopBackgroundTrack = loop;
    ASSERT_TRUE(WriteAndStartSounds(v));
    for (int end = 0; end < 3; ++end) {
      // A looping track gives a notice at all three ends. Without looping, the first notice closes
      // the device, so the second and third FinishSequence find nothing to end and return false.
      EXPECT_EQ(audio.FinishSequence(), loop || end == 0);
      PumpNotices();
    }
    const auto plays = audio.CallsOf(AudioCallKind::PlaySequence);
    const auto closes = audio.CallsOf(AudioCallKind::CloseSequence);
    if (loop) {
      ASSERT_EQ(plays.size(), 4u);
      for (size_t i = 1; i < plays.size(); ++i) {
        // Every repeat starts again from the beginning, to the end.
        EXPECT_EQ(plays[i].fromMs, std::optional<uint32_t>(0)) << i;
        EXPECT_EQ(plays[i].toMs, std::nullopt) << i;
        EXPECT_TRUE(plays[i].notify) << i;
      }
      EXPECT_TRUE(closes.empty());
      EXPECT_TRUE(audio.sequencePlaying);
    } else {
      EXPECT_EQ(plays.size(), 1u);
      ASSERT_EQ(closes.size(), 1u);
      EXPECT_TRUE(closes[0].wait);
      EXPECT_EQ(audio.openDevice, 0u);
      EXPECT_EQ(v.music.nDeviceId, 0u);
    }
    StopAndRemoveSounds(v);
    EXPECT_TRUE(Tree(tmp).empty());
  }
}

TEST_F(SoundTest, EffectsPlayInBounceAppearExitOrder) {
  Viewer& v = MakeViewer();
  SetAllSounds("theme.mid");
  ASSERT_TRUE(WriteAndStartSounds(v));
  const fs::path dir = SoundDirectory(v);
  RequestAllEffects(v);
  PlaySounds(v);
  auto waves = audio.CallsOf(AudioCallKind::PlayWave);
  // Bounce, appear and exit use slots 1, 2 and 3, hence temp2 to temp4. One call starts all three,
  // each replacing the wave before it.
  ASSERT_EQ(waves.size(), 3u);
  EXPECT_EQ(waves[0].path, (dir / "temp2.wav").string());
  EXPECT_EQ(waves[1].path, (dir / "temp3.wav").string());
  EXPECT_EQ(waves[2].path, (dir / "temp4.wav").string());
  for (const auto& w : waves) EXPECT_FALSE(w.loop);
  EXPECT_EQ(audio.wave, (dir / "temp4.wav").string());  // the last one is heard
  EXPECT_FALSE(AnyEffectPending(v));

  // Without the appear sound its request is consumed silently.
  v.project.apSoundData[2].reset();
  // The log still holds the three earlier waves, so the exit sound alone must become the fourth.
  v.pendingSounds.bAppearSoundPending = v.pendingSounds.bExitSoundPending = 1;
  PlaySounds(v);
  waves = audio.CallsOf(AudioCallKind::PlayWave);
  ASSERT_EQ(waves.size(), 4u);
  EXPECT_EQ(waves[3].path, (dir / "temp4.wav").string());
  EXPECT_FALSE(AnyEffectPending(v));
  PlaySounds(v);  // nothing requested, nothing played
  EXPECT_EQ(audio.CallsOf(AudioCallKind::PlayWave).size(), 4u);
}

// A show quietened stops its track for good (no end-of-play notice starts it
// again), stops what sounds, and plays no effect after; its files go at the
// end as ever.
TEST_F(SoundTest, QuietenedShowStopsTrackAndEffects) {
  for (const char* track : {"theme.mid", "Music.WAV"}) {
    SCOPED_TRACE(track);
    audio.calls.clear();
    Viewer& v = MakeViewer();
    SetAllSounds(track);
    v.project.bLoopBackgroundTrack = 1;
    ASSERT_TRUE(WriteAndStartSounds(v));
    const bool midi = audio.sequencePlaying;
    EXPECT_TRUE(midi || !audio.wave.empty());
    v.Quieten();
    EXPECT_FALSE(audio.sequencePlaying);
    EXPECT_EQ(audio.openDevice, 0u);
    EXPECT_TRUE(audio.wave.empty());
    EXPECT_FALSE(audio.FinishSequence());
    PumpNotices();
    RequestAllEffects(v);
    PlaySounds(v);
    EXPECT_FALSE(AnyEffectPending(v));
    EXPECT_EQ(audio.CallsOf(AudioCallKind::PlayWave).size(), midi ? 0u : 1u);
    EXPECT_EQ(audio.CallsOf(AudioCallKind::PlaySequence).size(), midi ? 1u : 0u);
    StopAndRemoveSounds(v);
    EXPECT_TRUE(Tree(tmp).empty());
  }
}

TEST_F(SoundTest, ShortWriteShowsTheShortfallAndRequestsTheEnd) {
  // The figure in the text is the missing size in k, rounded down: 3000 bytes with 1500 free lack
  // 1500, giving 1k; 999 with nothing free gives 0k; 2500 with no folder gives 2k. The wording
  // tells a track from an effect.
  struct Case {
    const char* track;  // null: no background track
    size_t size;
    std::optional<uint64_t> freeBytes;
    bool noFolder;  // no private folder can be made
    const char* text;
  } cases[] = {
      {"theme.mid", 3000, 1500, false,
       "Insufficent disk space for Gambolix screensaver to re-save background soundtrack; "
       "please free at least 1k\n"},
      {nullptr, 999, 0, false,
       "Insufficent disk space for Gambolix screensaver to re-save a .wav soundtrack; "
       "please free at least 0k\n"},
      // A file that cannot be created counts as nothing written.
      {"Music.wav", 2500, std::nullopt, true,
       "Insufficent disk space for Gambolix screensaver to re-save background soundtrack; "
       "please free at least 2k\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The services, host and audio objects belong to the fixture and outlive the viewer, so
    // leftovers from the previous case could satisfy the checks below or add a second box.
    services.ClearExitRequest();
    host.boxes.clear();
    audio.calls.clear();
    host.freeSpace = c.freeBytes;
    faulty.refuseFolders = c.noFolder;
    Viewer& v = MakeViewer(true, &faulty);
    if (c.track) {
      std::snprintf(v.project.szBackgroundTrack, kPathBytes, "%s", c.track);
      SetSound(0, Bytes(0, c.size));
    }
    SetSound(1, Bytes(1, c.size));
    EXPECT_FALSE(WriteAndStartSounds(v));
    // In the first case the effect would not fit either, yet one box appears: writing stops at the
    // first shortfall.
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].kind, BoxKind::Information);
    EXPECT_EQ(host.boxes[0].title, "Information");
    EXPECT_EQ(host.boxes[0].text, c.text);
    EXPECT_TRUE(services.ExitPending());
    EXPECT_EQ(services.PendingExitCode(), ExitCode::Normal);
    // Nothing was started, and what had been written is gone.
    EXPECT_TRUE(audio.CallsOf(AudioCallKind::PlayWave).empty());
    EXPECT_TRUE(audio.CallsOf(AudioCallKind::OpenSequence).empty());
    EXPECT_TRUE(SoundDirectory(v).empty());
    EXPECT_TRUE(Tree(tmp).empty());
  }
}

// A TMPDIR that names no folder is passed over for /tmp: the show keeps its
// sounds, and their folder goes with it.
TEST_F(SoundTest, MissingTmpdirFallsBackToTmp) {
  setenv("TMPDIR", (root / "missing").c_str(), 1);
  Viewer& v = MakeViewer();
  SetAllSounds("theme");
  EXPECT_TRUE(WriteAndStartSounds(v));
  EXPECT_TRUE(host.boxes.empty());
  const fs::path folder = SoundDirectory(v);
  EXPECT_EQ(folder.parent_path(), fs::path("/tmp"));
  EXPECT_EQ(ReadFile(folder / "temp2.wav"), Bytes(1, 301));
  // This folder lies outside root, so the fixture's TearDown would not remove it.
  StopAndRemoveSounds(v);
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_FALSE(fs::exists(root / "missing"));
}

TEST_F(SoundTest, UsersFilesOfTheSameNamesAreLeftAlone) {
  // The current directory gets files under names the show uses itself, so a write or removal there
  // by mistake would change them.
  for (const char* name : {"temp1.mid", "temp2.wav"}) {
    FILE* f = std::fopen((cwd / name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("mine", f);
    std::fclose(f);
  }
  Viewer& v = MakeViewer();
  SetAllSounds("theme");
  ASSERT_TRUE(WriteAndStartSounds(v));
  struct stat st;
  ASSERT_EQ(stat(SoundDirectory(v).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);  // private to the user
  ASSERT_EQ(stat((SoundDirectory(v) / "temp1.mid").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  StopAndRemoveSounds(v);
  StopAndRemoveSounds(v);  // a second shut-down finds nothing more to do
  EXPECT_EQ(Tree(cwd), (std::set<std::string>{"temp1.mid", "temp2.wav"}));
  EXPECT_EQ(ReadFile(cwd / "temp1.mid"), (std::vector<uint8_t>{'m', 'i', 'n', 'e'}));
  EXPECT_TRUE(Tree(tmp).empty());
}

TEST_F(SoundTest, TwoShowsKeepTheirOwnDirectories) {
  Viewer& first = MakeViewer();
  SetAllSounds("theme");
  ASSERT_TRUE(WriteAndStartSounds(first));
  // A second run beside the first, with services of its own.
  Services secondServices(host);
  // Built by hand because MakeViewer would first destroy the viewer that `first` refers to. Both
  // shows share one platform, and with it one file system object.
  Viewer second(*platform, secondServices);
  second.bSoundEnabled = 1;
  std::snprintf(second.project.szBackgroundTrack, kPathBytes, "x.wav");
  second.project.apSoundData[0] = std::make_unique<uint8_t[]>(4);
  second.project.anSoundSize[0] = 4;
  ASSERT_TRUE(WriteAndStartSounds(second));
  ASSERT_NE(SoundDirectory(first), SoundDirectory(second));
  StopAndRemoveSounds(second);
  EXPECT_EQ(Tree(tmp).size(), 5u);  // the first show's directory and its four files
  // What a signal handler does: everything still written goes.
  RemovePrivateFiles();
  EXPECT_TRUE(Tree(tmp).empty());
}

TEST_F(SoundTest, TerminationSignalRemovesTheFiles) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(sig);
    // The signal ends the process that receives it, so a child takes it. Its files land in the
    // same tmp that the parent checks.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      Viewer& v = MakeViewer();
      SetAllSounds("theme");
      InstallPrivateFilesCleanup();
      // Leaving through _exit skips the exit handlers inherited from the test program. Status 3
      // means the set-up failed, 4 that the signal did not kill the child; five entries are the
      // folder and its four files.
      if (!WriteAndStartSounds(v) || Tree(tmp).size() != 5) _exit(3);
      raise(sig);
      _exit(4);  // the signal should have ended the process
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The clean-up must let the signal take its usual effect: a handler that simply called exit
    // would remove the files but hide the cause of death from the parent.
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_TRUE(Tree(tmp).empty());
  }
}

TEST_F(SoundTest, PendingExitStillRemovesTheFilesAtProcessEnd) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Viewer& v = MakeViewer();
    SetAllSounds("theme");
    if (!WriteAndStartSounds(v) || Tree(tmp).size() != 5) _exit(3);
    services.ExitWithCode(ExitCode::Normal);
    // This runs exit handlers and static destructors but does not destroy the fixture, so the
    // viewer's destructor cannot do the removal. It has to come from something that runs at
    // process end.
    std::exit(0);  // a front-end that ends without shutting the show down
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(Tree(tmp).empty());
}

}  // namespace

namespace {

// Makes `path` a folder holding `file`, with a lock file when `locked`.
void MakeLeftFolder(const fs::path& path, bool withLock) {
  fs::create_directories(path / "sub");
  std::FILE* f = std::fopen((path / "sub" / "temp2.wav").c_str(), "wb");
  if (f) std::fclose(f);
  if (withLock) {
    // Closed at once, so the lock file exists but nobody holds it, as after a show that was
    // killed.
    f = std::fopen((path / kPrivateFolderLock).c_str(), "wb");
    if (f) std::fclose(f);
  }
}

}  // namespace

// Folders of shows that were killed outright go at the next start; those of
// living shows, fresh ones without a lock yet, other names and links stay.
TEST_F(SoundTest, StaleFoldersOfDeadShowsAreRemovedAtStart) {
  // Two of these are stale: dead01 has a lock nobody holds, and old001 has none but is two hours
  // old. new001 also has none but is fresh, so its show may still be starting. toolongname exceeds
  // the six characters the others have after the prefix.
  MakeLeftFolder(tmp / "gambolix-dead01", true);
  MakeLeftFolder(tmp / "gambolix-old001", false);
  const auto twoHoursAgo = fs::file_time_type::clock::now() - std::chrono::hours(2);
  // Set last, because creating entries inside the folder updates its modification time.
  fs::last_write_time(tmp / "gambolix-old001", twoHoursAgo);
  MakeLeftFolder(tmp / "gambolix-new001", false);
  MakeLeftFolder(tmp / "gambolix-toolongname", true);
  MakeLeftFolder(root / "elsewhere", true);
  // The target has an unheld lock and would look stale if the link were followed.
  fs::create_directory_symlink(root / "elsewhere", tmp / "gambolix-link01");

  // A living show in another process, holding its folder's lock.
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    PosixFiles own;
    const std::string folder = own.MakePrivateFolder(kPrivateFolderPrefix);
    // Sent after the folder is made, so the parent's blocking read keeps the sweep from starting
    // too early.
    const char ok = folder.empty() ? 'n' : 'y';
    if (write(ready[1], &ok, 1) != 1) _exit(3);
    char c;
    // Nothing is written to this pipe, so the child stays blocked, holding its lock, until it is
    // killed.
    if (read(release[0], &c, 1) != 1) _exit(4);
    _exit(0);
  }
  char ok = 0;
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, 'y');
  // And one of this process's own.
  Viewer& v = MakeViewer();
  SetAllSounds("theme");
  ASSERT_TRUE(WriteAndStartSounds(v));
  const std::string mine = SoundDirectory(v).filename().string();

  EXPECT_EQ(RemoveStalePrivateFolders(kPrivateFolderPrefix), 2);
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(tmp)) left.insert(e.path().filename().string());
  EXPECT_EQ(left.count("gambolix-dead01"), 0u);
  EXPECT_EQ(left.count("gambolix-old001"), 0u);
  EXPECT_EQ(left.count("gambolix-new001"), 1u);
  EXPECT_EQ(left.count("gambolix-toolongname"), 1u);
  EXPECT_EQ(left.count("gambolix-link01"), 1u);
  EXPECT_EQ(left.count(mine), 1u);
  EXPECT_EQ(left.size(), 5u);  // the living child's folder is the fifth
  EXPECT_TRUE(fs::exists(root / "elsewhere" / "sub" / "temp2.wav"));

  // Once the child has gone, its folder is stale too (it was killed: no
  // clean-up of its own ran).
  kill(child, SIGKILL);
  int status = 0;
  // The child's lock goes when its process ends, so a sweep before this wait returns could still
  // find the folder in use.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // One, not two: this process's own show still holds its lock, and new001 is still fresh.
  EXPECT_EQ(RemoveStalePrivateFolders(kPrivateFolderPrefix), 1);
  StopAndRemoveSounds(v);
  close(ready[0]);
  close(ready[1]);
  close(release[0]);
  close(release[1]);
}

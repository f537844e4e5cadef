// The sounds of a whole show through the headless front-end: written when the
// show starts, the track repeated through notices taken by the timing loop,
// and everything removed when the show ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "platform/posix/posix_files.h"
#include "project/fixture_writer.h"
#include "shell/show_fixture.h"

namespace {

namespace fs = std::filesystem;

std::set<std::string> Tree(const fs::path& dir) {
  std::set<std::string> out;
  // The front-end's lock (it says the folder is in use) is none of the show's.
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.path().filename() != kPrivateFolderLock) out.insert(fs::relative(e.path(), dir).string());
  return out;
}

class ShowSoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp = fs::path(dir.path) / "tmp";
    cwd = fs::path(dir.path) / "cwd";
    fs::create_directory(tmp);
    fs::create_directory(cwd);
    if (const char* old = getenv("TMPDIR")) oldTmpdir = old;
    setenv("TMPDIR", tmp.c_str(), 1);
    oldCwd = fs::current_path();
    fs::current_path(cwd);
  }
  void TearDown() override {
    fs::current_path(oldCwd);
    if (oldTmpdir)
      setenv("TMPDIR", oldTmpdir->c_str(), 1);
    else
      unsetenv("TMPDIR");
  }
  show_fixture::TempDir dir;
  fs::path tmp, cwd, oldCwd;
  std::optional<std::string> oldTmpdir;
};

TEST_F(ShowSoundTest, LoopingTrackRepeatsThroughTheQueueAndNothingIsLeft) {
  fixture::Project p;
  p.loop = 1;
  for (int k = 0; k < 4; ++k) p.slots[k] = fixture::Bytes(size_t(100 + k), uint8_t(k));
  p.params[fixture::kActorCount] = 1;
  p.params[fixture::kSizePercent] = 100;
  p.params[fixture::kLifetime] = 100;
  p.params[fixture::kResetInterval] = 100;
  p.params[fixture::kSpeed] = 20;
  p.params[fixture::kBackdropMode] = 2;
  p.actors.push_back(fixture::SimpleActor("fish", 2, 0xC04020));
  dir.Write("sea.apj", fixture::ProjectBytes(p));

  for (const char* setting : {"Y", "N"}) {
    SCOPED_TRACE(setting);
    show_fixture::SaverRun run({dir.File("sea.scr"), "/s"});
    run.host.profile[{"EnableSound", "SoundsOn"}] = setting;
    const bool on = setting[0] == 'Y';
    std::set<std::string> during;
    int passes = 0;
    run.window.onIdlePass = [&](HeadlessWindow& w) {
      ++passes;
      if (passes == 1) during = Tree(tmp);
      if (passes <= 2) {
        EXPECT_EQ(run.audio.FinishSequence(), on);  // the track ends
      }
      if (passes == 3) w.Post({SaverMessage::Close, 0, 0});
    };
    EXPECT_EQ(run.Go(), 0);
    EXPECT_TRUE(run.host.boxes.empty());
    const auto plays = run.audio.CallsOf(AudioCallKind::PlaySequence);
    if (on) {
      ASSERT_EQ(during.size(), 5u);  // the directory and its four files
      const std::string sub = *during.begin();
      EXPECT_EQ(sub.rfind("gambolix-", 0), 0u) << sub;
      EXPECT_EQ(during, (std::set<std::string>{sub, sub + "/temp1.mid", sub + "/temp2.wav",
                                               sub + "/temp3.wav", sub + "/temp4.wav"}));
      ASSERT_EQ(plays.size(), 3u);  // the first play and two repeats from the start
      EXPECT_EQ(plays[1].fromMs, std::optional<uint32_t>(0));
      EXPECT_EQ(plays[2].fromMs, std::optional<uint32_t>(0));
      EXPECT_FALSE(run.audio.CallsOf(AudioCallKind::StopSequence).empty());
    } else {
      EXPECT_TRUE(during.empty());
      EXPECT_TRUE(plays.empty());
      EXPECT_TRUE(run.audio.CallsOf(AudioCallKind::PlayWave).empty());
    }
    EXPECT_TRUE(Tree(tmp).empty());
    EXPECT_TRUE(Tree(cwd).empty());
  }
}

// A show made anew (a session that moves on) keeps its own track: the end of
// the replaced show's track, noticed only after the new show has started,
// neither stops nor restarts the new one.
TEST_F(ShowSoundTest, ReplacedShowsTrackEndLeavesTheNewTrackPlaying) {
  fixture::Project p;
  for (int k = 0; k < 4; ++k) p.slots[k] = fixture::Bytes(size_t(100 + k), uint8_t(k));
  p.params[fixture::kActorCount] = 1;
  p.params[fixture::kSpeed] = 20;
  p.params[fixture::kBackdropMode] = 2;
  p.actors.push_back(fixture::SimpleActor("fish", 2, 0xC04020));
  dir.Write("first.apj", fixture::ProjectBytes(p));
  dir.Write("second.apj", fixture::ProjectBytes(p));

  show_fixture::SaverRun run({dir.File("saver.scr"), "/s"});
  run.host.profile[{"EnableSound", "SoundsOn"}] = "Y";
  run.session.projectPath = dir.File("first.apj");
  uint32_t firstDevice = 0, secondDevice = 0;
  bool secondPlaying = false;
  run.window.onIdlePass = [&](HeadlessWindow& w) {
    if (w.nIdlePasses == 2) {
      firstDevice = run.audio.openDevice;
      run.session.projectPath = dir.File("second.apj");
      w.Post({SaverMessage::Create, 0, 0});
      // The first track ends now: its notice waits behind the Create.
      EXPECT_TRUE(run.audio.FinishSequence());
    }
    if (w.nIdlePasses == 4) {
      secondDevice = run.viewer() ? run.viewer()->music.nDeviceId : 0;
      secondPlaying = run.audio.sequencePlaying && run.audio.openDevice == secondDevice;
      w.Post({SaverMessage::Close, 0, 0});
    }
  };
  EXPECT_EQ(run.Go(), 0);
  ASSERT_NE(firstDevice, 0u);
  ASSERT_NE(secondDevice, 0u);
  EXPECT_NE(secondDevice, firstDevice);
  EXPECT_TRUE(secondPlaying);
  // Two plays: one for each show, none restarted by the stale notice.
  EXPECT_EQ(run.audio.CallsOf(AudioCallKind::PlaySequence).size(), 2u);
  EXPECT_TRUE(Tree(tmp).empty());
}

}  // namespace

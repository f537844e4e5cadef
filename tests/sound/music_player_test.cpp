/*
 * Checks the MIDI player's life cycle against a fake audio device that records its calls and can
 * be told to fail. A play ends when the test calls FinishSequence, and PumpNotices then hands the
 * queued notice to the player, which repeats the range or closes the device. The tests read both
 * the player's own fields and the recorded calls, so the two views of the open device must agree.
 */
#include "engine/sound/music_player.h"

#include "sound_fixture.h"

namespace {

using MusicPlayerTest = SoundTest;

TEST_F(MusicPlayerTest, CountedRepeatsPlayTheRangeThenClose) {
  Viewer& v = MakeViewer();
  MusicPlayer& m = v.music;
  ASSERT_EQ(m.hNotifyWnd, &window);
  audio.requireFiles = false;
  ASSERT_TRUE(m.Open("song.mid"));
  // The count is of repeats after the first play, so 2 gives three plays. The third notice finds
  // no repeats left and closes the device, after which FinishSequence returns false and ends the
  // loop below.
  ASSERT_TRUE(m.Play(2, 500, 1500));
  EXPECT_TRUE(m.bPlaying);
  while (audio.FinishSequence()) PumpNotices();
  const auto plays = audio.CallsOf(AudioCallKind::PlaySequence);
  ASSERT_EQ(plays.size(), 3u);  // the first play and two repeats
  for (const auto& p : plays) {
    EXPECT_EQ(p.fromMs, std::optional<uint32_t>(500));
    EXPECT_EQ(p.toMs, std::optional<uint32_t>(1500));
  }
  EXPECT_EQ(m.nDeviceId, 0u);
  EXPECT_FALSE(m.bPlaying);
  EXPECT_EQ(audio.openDevice, 0u);
  // Other messages are not the player's.
  EXPECT_FALSE(m.NotifyProc(WindowMessage{SaverMessage::Timer}));
}

TEST_F(MusicPlayerTest, WithoutMidiOutputNoNoticeIsAskedFor) {
  struct Case {
    // A failed query counts as no devices, even with 2 present.
    int32_t devices;
    bool failQuery;
  } cases[] = {{0, false}, {2, true}};
  audio.requireFiles = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.devices);
    // Calls add up across rounds, so without this the index 0 below would find the first round's
    // play again.
    audio.calls.clear();
    // Must be set before MakeViewer, because the player counts the devices when it is built.
    audio.midiDevices = c.devices;
    audio.failMapperQuery = c.failQuery;
    Viewer& v = MakeViewer();
    EXPECT_EQ(v.music.nMidiDevices, 0);
    EXPECT_EQ(v.music.hNotifyWnd, nullptr);
    EXPECT_FALSE(services.ExitPending());
    audio.midiDevices = 1;  // let the open succeed: only the notice is missing
    ASSERT_TRUE(v.music.Open("a.mid"));
    ASSERT_TRUE(v.music.Play(-1, 0, kTrackEnd));
    EXPECT_FALSE(audio.CallsOf(AudioCallKind::PlaySequence)[0].notify);
    EXPECT_FALSE(audio.FinishSequence());  // never repeated
    EXPECT_TRUE(window.queue.empty());
  }
}

TEST_F(MusicPlayerTest, MidiOutputWithoutAWindowRequestsTheEnd) {
  MakeViewer(false);
  EXPECT_TRUE(services.ExitPending());
  EXPECT_EQ(services.PendingExitCode(), ExitCode::MusicWindow);
  EXPECT_EQ(ToInt(services.PendingExitCode()), 401);
}

TEST_F(MusicPlayerTest, FailuresCloseTheDeviceWithoutWaiting) {
  audio.requireFiles = false;
  Viewer& v = MakeViewer();
  MusicPlayer& m = v.music;

  audio.failOpen = true;
  EXPECT_FALSE(m.Open("a.mid"));
  EXPECT_TRUE(audio.CallsOf(AudioCallKind::CloseSequence).empty());  // nothing was open
  audio.failOpen = false;

  audio.failLength = true;
  EXPECT_FALSE(m.Open("a.mid"));
  audio.failLength = false;
  // The log is not cleared in this test, so each later failure adds one entry and the newest index
  // is the one to check.
  auto closes = audio.CallsOf(AudioCallKind::CloseSequence);
  ASSERT_EQ(closes.size(), 1u);
  EXPECT_FALSE(closes[0].wait);
  EXPECT_EQ(m.nDeviceId, 0u);

  ASSERT_TRUE(m.Open("a.mid"));
  audio.failPlay = true;
  EXPECT_FALSE(m.Play(0, 0, kTrackEnd));
  audio.failPlay = false;
  closes = audio.CallsOf(AudioCallKind::CloseSequence);
  ASSERT_EQ(closes.size(), 2u);
  EXPECT_FALSE(closes[1].wait);
  EXPECT_FALSE(m.bPlaying);

  // The failed play closed the device, so it has to be opened again.
  ASSERT_TRUE(m.Open("a.mid"));
  ASSERT_TRUE(m.Play(0, 0, kTrackEnd));
  audio.failStop = true;
  // A stop that fails closes the device, whereas one that succeeds leaves it open for another
  // play.
  m.Stop();
  closes = audio.CallsOf(AudioCallKind::CloseSequence);
  ASSERT_EQ(closes.size(), 3u);
  EXPECT_FALSE(closes[2].wait);
  EXPECT_EQ(audio.openDevice, 0u);
}

TEST_F(MusicPlayerTest, ReopeningClosesTheOldDeviceAndStopKeepsItOpen) {
  audio.requireFiles = false;
  Viewer& v = MakeViewer();
  MusicPlayer& m = v.music;
  ASSERT_TRUE(m.Open("a.mid"));
  ASSERT_TRUE(m.Play(-1, 0, kTrackEnd));
  // Kept because the next Open overwrites nDeviceId.
  const uint32_t first = m.nDeviceId;
  ASSERT_TRUE(m.Open("b.mid"));
  auto closes = audio.CallsOf(AudioCallKind::CloseSequence);
  ASSERT_EQ(closes.size(), 1u);
  EXPECT_EQ(closes[0].device, first);
  EXPECT_TRUE(closes[0].wait);
  ASSERT_TRUE(m.Play(-1, 0, kTrackEnd));
  m.Stop();
  EXPECT_FALSE(m.bPlaying);
  EXPECT_EQ(audio.openDevice, m.nDeviceId);  // closed only when the player goes
  EXPECT_FALSE(audio.FinishSequence());      // a stopped play sends no notice
  // Copied before the reset, which destroys the viewer and leaves v and m dangling.
  const uint32_t second = m.nDeviceId;
  viewer.reset();
  closes = audio.CallsOf(AudioCallKind::CloseSequence);
  ASSERT_EQ(closes.size(), 2u);
  EXPECT_EQ(closes[1].device, second);
  EXPECT_TRUE(closes[1].wait);
}

}  // namespace

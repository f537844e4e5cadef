// The saver's life through the headless front-end: command lines, the preview
// test, the project path, loading failures and the closing rules.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "project/fixture_writer.h"
#include "shell/show_fixture.h"

using namespace show_fixture;

namespace {

// Message boxes end their text with a newline, so it belongs to the string that the whole-text
// comparisons below expect.
constexpr const char* kLoadFailed =
    "Errors occurred while loading the screensaver file: program will terminate\n";

class LifecycleTest : public ::testing::Test {
 protected:
  TempDir dir;
};

TEST_F(LifecycleTest, ShortCommandLinesEndWithCodeZeroAndShowNothing) {
  // A path alone, an argument of one character and an empty one: none has a second character to
  // choose a mode by. The project is valid, so a start made by mistake would show as a draw or a
  // timer, not stop at a load error.
  const std::vector<std::vector<std::string>> lines = {
      {dir.File("sea.scr")}, {dir.File("sea.scr"), "/"}, {dir.File("sea.scr"), ""}};
  dir.Write("sea.apj", ProjectBytes({}));
  for (const auto& line : lines) {
    SaverRun run(line);
    EXPECT_EQ(run.Go(), 0);
    EXPECT_TRUE(run.host.boxes.empty());
    EXPECT_EQ(run.window.nPictureDraws + run.window.nSaverBitmapDraws, 0);
    EXPECT_EQ(run.window.nTimersStarted, 0u) << "nothing may start";
    EXPECT_EQ(run.viewer(), nullptr);
  }
}

// The first character does not matter, as "xp" shows, and case does, so "/P" runs the full show
// just as "/s" does.
TEST_F(LifecycleTest, OnlyLowerCasePAsSecondCharacterSelectsThePreview) {
  struct Case {
    const char* arg;
    int32_t preview;
  } cases[] = {{"/p", 1}, {"-p", 1}, {"xp", 1}, {"/P", 0}, {"/s", 0}, {"/c", 0}};
  dir.Write("sea.apj", ProjectBytes({}));
  for (const Case& c : cases) {
    SaverRun run({dir.File("sea.scr"), c.arg, "12345"});
    int32_t passes = 0, preview = -1;
    // The mode has to be read during an idle pass, because the viewer exists only while the window
    // does. Starting from -1 makes a run without any idle pass fail instead of passing as mode 0.
    run.window.onIdlePass = [&](HeadlessWindow& w) {
      preview = run.viewer()->process.bPreviewMode;
      if (++passes == 2) w.Post({SaverMessage::Close, 0, 0});
    };
    EXPECT_EQ(run.Go(), 0) << c.arg;
    EXPECT_EQ(preview, c.preview) << c.arg;
    // The preview paints the window and starts nothing; the show starts its
    // timer and paints nothing into the window itself.
    EXPECT_EQ(run.window.nSaverBitmapDraws, c.preview) << c.arg;
    EXPECT_EQ(run.window.nTimersStarted, size_t(1 - c.preview)) << c.arg;
    EXPECT_TRUE(run.host.boxes.empty()) << c.arg;
  }
}

// The rule counts characters and does not look for a dot: "a.sc" loses ".sc" and becomes "a" +
// "apj". Fewer than three characters are refused, and so is a path of 255; 254 (250 + 4) still
// passes.
TEST(ProjectPathTest, ExactlyTheLastThreeCharactersAreReplaced) {
  struct Case {
    std::string saver;
    bool ok;
    std::string project;
  } cases[] = {
      {"C:\\Savers\\Sea.scr", true, "C:\\Savers\\Sea.apj"},
      {"a.sc", true, "aapj"},
      {"/x/demo.apj", true, "/x/demo.apj"},
      {"abc", true, "apj"},
      {"ab", false, ""},
      {std::string(251, 'a') + ".scr", false, ""},  // 255 characters
      {std::string(250, 'a') + ".scr", true, std::string(250, 'a') + ".apj"},
  };
  for (const Case& c : cases) {
    std::string project;
    EXPECT_EQ(ProjectPathForSaver(c.saver, project), c.ok) << c.saver.size();
    if (c.ok) {
      EXPECT_EQ(project, c.project);
    }
  }
}

TEST_F(LifecycleTest, TwoLetterExtensionLosesItsDotToo) {
  dir.Write("aapj", ProjectBytes({}));
  SaverRun run({dir.File("a.sc"), "/p"});
  EXPECT_EQ(run.Go(), 0);
  EXPECT_TRUE(run.host.boxes.empty());
  EXPECT_EQ(run.window.nSaverBitmapDraws, 1);
}

TEST_F(LifecycleTest, OverlongSaverPathIsRefusedWithABox) {
  SaverRun run({"/" + std::string(300, 'a') + ".scr", "/s"});
  EXPECT_EQ(run.Go(), 0);
  // The path has 1 + 300 + 4 = 305 characters, more than ProjectPathForSaver accepts. Exactly one
  // box comes up, so the load box does not follow as it does for a missing project.
  ASSERT_EQ(run.host.boxes.size(), 1u);
  EXPECT_EQ(run.host.boxes[0].title, "Error");
}

// The reason comes first, with the path, then the load box; the show ends on
// an error although the code it asks for is 0.
TEST_F(LifecycleTest, MissingProjectShowsWhyThenTheLoadBoxAndEndsOnAnError) {
  SaverRun run({dir.File("none.scr"), "/s"});
  EXPECT_EQ(run.Go(), 0);
  EXPECT_TRUE(run.session.services.Failed());
  ASSERT_EQ(run.host.boxes.size(), 2u);
  EXPECT_EQ(run.host.boxes[0].kind, BoxKind::Error);
  EXPECT_EQ(run.host.boxes[0].title, "Error");
  EXPECT_EQ(run.host.boxes[0].text,
            "Cannot open the screensaver file: No such file or directory (" + dir.File("none.apj") +
                ")\n");
  EXPECT_EQ(run.host.boxes[1].text, kLoadFailed);
  EXPECT_EQ(run.window.nTimersStarted, 0u);
}

TEST_F(LifecycleTest, DamagedProjectShowsTheReasonWithDetailThenTheLoadBox) {
  std::vector<uint8_t> bytes = ProjectBytes({});
  // U16 stores the low byte first, so 0x1234 lies in the file as 34 12 and byte 0 is its low half.
  // The file still opens, so the reason shown comes from the format check and not from the system.
  bytes[0] = 0x35;  // magic 0x1235
  dir.Write("bad.apj", bytes);
  SaverRun run({dir.File("bad.scr"), "/s"});
  EXPECT_EQ(run.Go(), 0);
  ASSERT_EQ(run.host.boxes.size(), 2u);
  EXPECT_EQ(run.host.boxes[0].text,
            "File is not valid Gambolix file (" + dir.File("bad.apj") + ")\n");
  EXPECT_EQ(run.host.boxes[1].text, kLoadFailed);
}

// The cursor moves once the saver has taken its input snapshot.
class FidgetingHost : public HeadlessHost {
 public:
  // Reports the true position for the first movesAfter calls, then one a pixel further right. With
  // movesAfter = 2, calls 1 and 2 agree and call 3 differs; with the default 0 even the first is
  // shifted.
  CursorPos Cursor() override {
    ++calls;
    return calls > movesAfter ? CursorPos{cursor.x + 1, cursor.y} : cursor;
  }
  int calls = 0;
  int movesAfter = 0;
};

TEST_F(LifecycleTest, InputWhileFramesArePreparedEndsWithZeroAndNoBox) {
  ProjectRecipe project;
  project.actors = 2;
  project.framesPerActor = 3;
  dir.Write("sea.apj", ProjectBytes(project));
  SaverRun run({dir.File("sea.scr"), "/s"});
  // The session inside SaverRun is tied to its own plain host, so a second platform and session
  // are built around this one, borrowing the window, audio and files. The screen is copied because
  // SaverRun's constructor sets it only on its own host.
  FidgetingHost host;
  host.screen = run.host.screen;
  // One call at window creation, one for the snapshot; the first frame's
  // check sees the movement.
  host.movesAfter = 2;
  Platform platform{host};
  platform.window = &run.window;
  platform.audio = &run.audio;
  platform.files = &run.files;
  SaverSession session(platform);
  // A stale request must not survive as the result.
  session.services.ExitWithCode(ExitCode::BlitFailed);
  session.services.ClearExitRequest();
  EXPECT_EQ(RunScreenSaver(session), 0);
  // The input itself asked for the end, with code 0.
  EXPECT_TRUE(session.services.ExitPending());
  // Normal is also what PendingExitCode gives when nobody has asked for an exit, so this check
  // means little without the pending flag tested before it.
  EXPECT_EQ(session.services.PendingExitCode(), ExitCode::Normal);
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_GE(host.calls, 3);
  EXPECT_EQ(run.window.nTimersStarted, 0u);
}

TEST_F(LifecycleTest, PreviewRepaintsOnEveryEraseAndNeverCloses) {
  ProjectRecipe project;
  project.previewPicture = true;
  dir.Write("sea.apj", ProjectBytes(project));
  SaverRun run({dir.File("sea.scr"), "/p", "77"}, 152, 112);
  int32_t passes = 0;
  run.window.onIdlePass = [&](HeadlessWindow& w) {
    ++passes;
    // If one of these inputs closed the preview, the loop would stop before pass 3 and the pass
    // count checked below would fall short.
    if (passes == 1) {
      // Input that would end a full-screen show.
      w.Post({SaverMessage::KeyDown, 0, 0});
      w.Post({SaverMessage::MouseButton, 0, 0});
      w.Post({SaverMessage::MouseMove, 100, 100});
      w.Post({SaverMessage::ActivateApp, 0, 0});
      w.Post({SaverMessage::EraseBackground, 0, 0});
      w.Post({SaverMessage::EraseBackground, 0, 0});
    } else if (passes == 3) {
      w.Post({SaverMessage::Close, 0, 0});
    }
  };
  EXPECT_EQ(run.Go(), 0);
  EXPECT_EQ(passes, 3) << "only the framework's close ends the preview";
  // One draw comes with the start and one with each of the two erase messages: 1 + 2 = 3.
  EXPECT_EQ(run.window.nPictureDraws, 3);
  EXPECT_EQ(run.window.nSaverBitmapDraws, 0);
  // The 40 x 30 preview picture (a red square in a white border) fills the
  // 152 x 112 window.
  const uint8_t* centre = run.window.preview.PixelAt(76, 56);
  // Pixels are stored blue, green, red, so index 2 holds the square's red value of 200. The
  // corners checked below fall in the white border, as one picture pixel covers about 152 / 40 =
  // 3.8 window pixels.
  EXPECT_EQ(centre[2], 200);
  EXPECT_EQ(centre[1], 40);
  EXPECT_EQ(centre[0], 40);
  EXPECT_EQ(run.window.preview.PixelAt(0, 0)[0], 255);
  EXPECT_EQ(run.window.preview.PixelAt(151, 111)[0], 255);
}

TEST_F(LifecycleTest, DefaultHandlingClosesTheShowOnInput) {
  // From the starting cursor (50, 40), a move to (53, 41) is 3 + 1 = 4 pixels and keeps the show
  // alive, while (55, 40) is 5 and ends it. For ActivateApp the first number tells loss (0) from
  // gain (1).
  struct Case {
    const char* what;
    WindowMessage input;
    bool closes;
  } cases[] = {
      {"key", {SaverMessage::KeyDown, 0, 0}, true},
      {"button", {SaverMessage::MouseButton, 0, 0}, true},
      {"activation lost", {SaverMessage::ActivateApp, 0, 0}, true},
      {"activation gained", {SaverMessage::ActivateApp, 1, 0}, false},
      {"mouse 3+1", {SaverMessage::MouseMove, 53, 41}, false},
      {"mouse 2+2", {SaverMessage::MouseMove, 48, 42}, false},
      {"mouse 5+0", {SaverMessage::MouseMove, 55, 40}, true},
      {"mouse 0-10", {SaverMessage::MouseMove, 50, 30}, true},
      {"timer", {SaverMessage::Timer, 116, 0}, false},
  };
  dir.Write("sea.apj", ProjectBytes({}));
  for (const Case& c : cases) {
    SaverRun run({dir.File("sea.scr"), "/s"});
    run.host.cursor = CursorPos{50, 40};
    int32_t passes = 0;
    run.window.onIdlePass = [&](HeadlessWindow& w) {
      ++passes;
      // An input that closes the show stops the loop before a third pass, so the count stays at 2;
      // otherwise the Close of pass 5 ends the run. The pass count thus tells which message did
      // it.
      if (passes == 2) w.Post(c.input);
      if (passes == 5) w.Post({SaverMessage::Close, 0, 0});
    };
    EXPECT_EQ(run.Go(), 0) << c.what;
    EXPECT_EQ(passes, c.closes ? 2 : 5) << c.what;
    EXPECT_TRUE(run.window.quit) << c.what;
    EXPECT_TRUE(run.window.timers.empty()) << c.what << ": timer left running";
  }
}

TEST_F(LifecycleTest, MouseBookkeepingPausesTheShowAfterALaterMove) {
  dir.Write("sea.apj", ProjectBytes({}));
  SaverRun run({dir.File("sea.scr"), "/s"});
  run.host.cursor = CursorPos{50, 40};
  std::vector<int32_t> moved;
  int32_t passes = 0;
  run.window.onIdlePass = [&](HeadlessWindow& w) {
    ++passes;
    // The flag is noted before this pass posts its own move, so a move shows one entry later. From
    // the first move at (48, 40), the second is 2 + 1 = 3 away and the third 4 + 2 = 6, which sets
    // the flag from the fourth entry on.
    moved.push_back(run.viewer() ? run.viewer()->input.bMouseMoved : -1);
    // Small moves stay below the closing threshold from the creation cursor,
    // but the third one is more than 4 pixels from the first.
    if (passes == 1) w.Post({SaverMessage::MouseMove, 48, 40});
    if (passes == 2) w.Post({SaverMessage::MouseMove, 50, 41});
    if (passes == 3) w.Post({SaverMessage::MouseMove, 52, 42});
    if (passes == 5) w.Post({SaverMessage::Close, 0, 0});
  };
  EXPECT_EQ(run.Go(), 0);
  EXPECT_EQ(moved, (std::vector<int32_t>{0, 0, 0, 1, 1}));
}

TEST_F(LifecycleTest, PendingExitEndsTheLoopAndTheProgramWithItsCode) {
  dir.Write("sea.apj", ProjectBytes({}));
  SaverRun run({dir.File("sea.scr"), "/s"});
  int32_t passes = 0;
  run.window.onIdlePass = [&](HeadlessWindow&) {
    // No Close is posted here: the pending request alone has to stop the loop, and before another
    // pass, or the count would go beyond 3.
    if (++passes == 3) run.session.services.ExitWithCode(ExitCode::BlitFailed);
  };
  EXPECT_EQ(run.Go(), 14);
  EXPECT_EQ(passes, 3);
  EXPECT_EQ(run.viewer(), nullptr) << "the show is torn down";
  // The request outlives the show that made it.
  EXPECT_TRUE(run.session.services.ExitPending());
  EXPECT_EQ(run.session.services.PendingExitCode(), ExitCode::BlitFailed);
  EXPECT_TRUE(run.window.quit);
  EXPECT_EQ(run.window.quitCode, 14);
}

}  // namespace

namespace {

TEST(InputSnapshotTest, OnlyNewKeyStatesAndAnyCursorChangeCount) {
  // A key counts when its new state is not zero and differs from the snapshot: 0 to 1 does, 1 to 0
  // and an unchanged -32768 do not. The cursor has no tolerance here, unlike mouse moves in a
  // running show.
  struct Case {
    const char* what;
    int scan;
    int16_t before, after;
    CursorPos cursorAfter;
    bool touched;
  } cases[] = {
      {"nothing", 30, 0, 0, {10, 10}, false},
      {"key pressed", 30, 0, 1, {10, 10}, true},
      {"key held since the snapshot", 30, -32768, -32768, {10, 10}, false},
      {"key released", 30, 1, 0, {10, 10}, false},
      {"key state changed", 0, 1, -32767, {10, 10}, true},
      {"scan code 255 is not sampled", 255, 0, 1, {10, 10}, false},
      {"cursor moved one pixel", 30, 0, 0, {10, 11}, true},
  };
  for (const Case& c : cases) {
    HeadlessHost host;
    Platform platform{host};
    Services services(host);
    Viewer viewer(platform, services);
    host.cursor = CursorPos{10, 10};
    host.keyStates[c.scan] = c.before;
    viewer.SnapshotInput();
    host.keyStates[c.scan] = c.after;
    host.cursor = c.cursorAfter;
    EXPECT_EQ(viewer.InputSinceSnapshot(), c.touched) << c.what;
    // InputSinceSnapshot is more than a query: when it finds input it also requests the exit, so
    // calling it just to look can end the show.
    EXPECT_EQ(services.ExitPending(), c.touched) << c.what;
    if (c.touched) {
      EXPECT_EQ(services.PendingExitCode(), ExitCode::Normal) << c.what;
    }
  }
}

}  // namespace

namespace {

TEST(PreviewBitmapTest, ProjectWithoutPreviewPictureStretchesTheSaverBitmap) {
  TempDir dir;
  dir.Write("sea.apj", ProjectBytes({}));
  // A 2 x 2 bitmap: one colour per quadrant once stretched.
  Image bitmap;
  EXPECT_TRUE(bitmap.Create(24, 2, 2));
  const uint8_t colours[4][3] = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {100, 110, 120}};
  for (int i = 0; i < 4; ++i) std::memcpy(bitmap.PixelAt(i % 2, i / 2), colours[i], 3);
  SaverRun run({dir.File("sea.scr"), "/p"}, 152, 112);
  run.window.saverBitmap = &bitmap;
  run.window.onIdlePass = [](HeadlessWindow& w) { w.Post({SaverMessage::Close, 0, 0}); };
  EXPECT_EQ(run.Go(), 0);
  EXPECT_EQ(run.window.nSaverBitmapDraws, 1);
  const int32_t probes[4][2] = {{0, 0}, {151, 0}, {0, 111}, {151, 111}};
  for (int i = 0; i < 4; ++i) {
    const uint8_t* p = run.window.preview.PixelAt(probes[i][0], probes[i][1]);
    EXPECT_EQ(std::vector<uint8_t>(p, p + 3), std::vector<uint8_t>(colours[i], colours[i] + 3))
        << i;
  }
}

// An error box fails the show even where the show plays on after it (a
// stored picture that cannot be read) and the user's key ends it: the saver
// ends with status 1 and names the box. A notice (an actor stored twice) is
// no failure.
TEST_F(LifecycleTest, ErrorBoxFailsTheShowThatPlaysOnAfterIt) {
  fixture::Project damaged;
  damaged.backdropPresent = 1;
  damaged.backdrop = fixture::SolidBmp24(8, 6, 0x102030);
  damaged.backdrop[0] = 'X';  // not "BM"
  damaged.actors = {fixture::SimpleActor("eel", 1, 0x40)};
  damaged.params[fixture::kActorCount] = 1;
  dir.Write("damaged.apj", fixture::ProjectBytes(damaged));
  fixture::Project twice;
  twice.actors = {fixture::SimpleActor("eel", 1, 0x40), fixture::SimpleActor("eel", 1, 0x50)};
  twice.params[fixture::kActorCount] = 1;
  dir.Write("twice.apj", fixture::ProjectBytes(twice));
  struct Case {
    const char* saver;
    BoxKind box;
    const char* end;  // the line; empty: the show ended normally
  } cases[] = {
      {"damaged.scr", BoxKind::Error,
       "the show ended on an error: Invalid BMP File (wrong header) (EmbeddedBackdropResource)"},
      {"twice.scr", BoxKind::Information, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.saver);
    SaverRun run({dir.File(c.saver), "/s"});
    int64_t frames = 0;
    run.window.onIdlePass = [&frames](HeadlessWindow& w) {
      if (++frames == 5) w.Post({SaverMessage::KeyDown, 0, 0});
    };
    EXPECT_EQ(run.Go(), 0);
    EXPECT_EQ(frames, 5) << "the show played until the key";
    ASSERT_EQ(run.host.boxes.size(), 1u);
    EXPECT_EQ(run.host.boxes[0].kind, c.box);
    EXPECT_EQ(ShowEndLine(run.session), c.end);
    EXPECT_EQ(ProcessStatus(run.session), *c.end ? kStatusShowFailed : 0);
  }
}

// The refusals that ask for code 0 after their message still end the show on
// an error: no room to unpack a package, no room for the show's sounds.
TEST_F(LifecycleTest, RefusalsForWantOfRoomEndOnAnError) {
  fixture::Project withSound;
  withSound.slots[1] = fixture::Bytes(4000, 7);  // an effect of 4000 bytes
  withSound.actors = {fixture::SimpleActor("eel", 1, 0x40)};
  withSound.params[fixture::kActorCount] = 1;
  withSound.params[fixture::kSpeed] = 3;
  ASSERT_TRUE(fixture::WritePackage(dir.File("pkg.apj"),
                                    {{"GBXxxx.apj", fixture::ProjectBytes(withSound)}}, 1 << 30));
  dir.Write("sounds.apj", fixture::ProjectBytes(withSound));
  struct Case {
    const char* saver;
    uint64_t freeBytes;
    const char* message;
  } cases[] = {
      {"pkg.scr", 1 << 20, "There is not enough free disc space"},
      {"sounds.scr", 1000, "Insufficent disk space"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.saver);
    SaverRun run({dir.File(c.saver), "/s"});
    run.host.profile[{"EnableSound", "SoundsOn"}] = "Y";
    run.host.freeSpace = c.freeBytes;
    EXPECT_EQ(run.Go(), 0);  // the code they ask for
    ASSERT_FALSE(run.host.boxes.empty());
    EXPECT_EQ(run.host.boxes[0].text.rfind(c.message, 0), 0u) << run.host.boxes[0].text;
    EXPECT_TRUE(run.session.services.Failed());
    EXPECT_EQ(ProcessStatus(run.session), kStatusShowFailed);
    // The line names the message, not the code of 0 it asked for.
    EXPECT_EQ(
        ShowEndLine(run.session).rfind("the show ended on an error: " + std::string(c.message), 0),
        0u)
        << ShowEndLine(run.session);
  }
  // A show that ended on the user's input ends normally.
  SaverRun normal({dir.File("sounds.scr"), "/s"});
  normal.window.onIdlePass = [](HeadlessWindow& w) { w.Post({SaverMessage::KeyDown, 0, 0}); };
  EXPECT_EQ(normal.Go(), 0);
  EXPECT_FALSE(normal.session.services.Failed());
  EXPECT_EQ(ProcessStatus(normal.session), 0);
  EXPECT_EQ(ShowEndLine(normal.session), "");
}

// Shows side by side on one thread (one per monitor) each draw what they
// would alone, and input on one ends them all; a replaced show (a second
// Create while the loop runs) carries on in the same loop.
TEST_F(LifecycleTest, ShowsSideBySideDrawAsAloneAndEndTogether) {
  ProjectRecipe project;
  project.actors = 2;
  project.framesPerActor = 2;
  project.patterned = true;
  dir.Write("sea.apj", ProjectBytes(project));
  constexpr int32_t kFrames = 9;
  SaverRun alone({dir.File("sea.scr"), "/s"}, 200, 150);
  alone.window.onIdlePass = [&](HeadlessWindow& w) {
    if (w.nIdlePasses == kFrames) w.Post({SaverMessage::Close, 0, 0});
  };
  EXPECT_EQ(alone.Go(), 0);

  SaverRun left({dir.File("sea.scr"), "/s"}, 200, 150);
  SaverRun right({dir.File("sea.scr"), "/s"}, 320, 240);
  int64_t rightPasses = 0;
  left.window.onIdlePass = [&](HeadlessWindow& w) {
    if (w.nIdlePasses == kFrames) w.Post({SaverMessage::KeyDown, 0, 0});
  };
  right.window.onIdlePass = [&](HeadlessWindow& w) {
    rightPasses = w.nIdlePasses;
    // Half-way, the right show is made anew, as a session that moves on does.
    if (w.nIdlePasses == 3) w.Post({SaverMessage::Create, 0, 0});
  };
  EXPECT_EQ(RunScreenSavers({&left.session, &right.session}), 0);
  EXPECT_TRUE(left.window.quit);
  EXPECT_TRUE(right.window.quit);
  EXPECT_FALSE(left.session.services.Failed());
  EXPECT_FALSE(right.session.services.Failed());
  // The right show ran as long as the left one, and was ended by its input.
  EXPECT_EQ(rightPasses, kFrames);
  const Image& a = alone.presenter.screen;
  const Image& b = left.presenter.screen;
  ASSERT_EQ(a.pixels.Bytes(), b.pixels.Bytes());
  EXPECT_EQ(std::memcmp(a.pixels.Data(), b.pixels.Data(), a.pixels.Bytes()), 0);
}

// A show that cannot start ends the shows beside it, and says why.
TEST_F(LifecycleTest, ShowsSideBySideEndWhenOneCannotStart) {
  dir.Write("sea.apj", ProjectBytes({}));
  SaverRun good({dir.File("sea.scr"), "/s"});
  SaverRun missing({dir.File("gone.scr"), "/s"});
  EXPECT_EQ(RunScreenSavers({&good.session, &missing.session}), 0);
  EXPECT_TRUE(missing.session.services.Failed());
  EXPECT_FALSE(good.session.services.Failed());
  EXPECT_EQ(good.viewer(), nullptr);
  EXPECT_TRUE(good.window.quit);

  // The failing one first: the show after it is not started at all.
  SaverRun later({dir.File("sea.scr"), "/s"});
  SaverRun first({dir.File("gone.scr"), "/s"});
  EXPECT_EQ(RunScreenSavers({&first.session, &later.session}), 0);
  EXPECT_TRUE(first.session.services.Failed());
  EXPECT_FALSE(later.session.services.Failed());
  // A started show is torn down at the end, which quits its window.
  EXPECT_FALSE(later.window.quit) << "the show after the failed one was started";
}

// A session that moves on: after some frames the front-end names the next
// movie and posts Create. The second movie is what is shown from then on,
// exactly as it shows alone, and nothing of the first is left: its sound
// files, its unpacked package, its timer.
TEST_F(LifecycleTest, SessionMovesOnToTheNextMovie) {
  fixture::Project first;
  first.slots[1] = fixture::Bytes(4000, 7);  // an effect, written to the show's folder
  first.actors = {fixture::SimpleActor("eel", 1, 0x40)};
  first.params[fixture::kActorCount] = 1;
  first.params[fixture::kSpeed] = 3;
  ASSERT_TRUE(fixture::WritePackage(dir.File("first.apj"),
                                    {{"GBXxxx.apj", fixture::ProjectBytes(first)}}, 1 << 20));
  ProjectRecipe second;
  second.actors = 2;
  second.patterned = true;
  second.colour = 0x00103070;
  dir.Write("second.apj", ProjectBytes(second));
  constexpr int64_t kFrames = 6;

  SaverRun alone({dir.File("saver.scr"), "/s"});
  alone.session.projectPath = dir.File("second.apj");
  alone.window.onIdlePass = [&](HeadlessWindow& w) {
    if (w.nIdlePasses == kFrames) w.Post({SaverMessage::Close, 0, 0});
  };
  EXPECT_EQ(alone.Go(), 0);

  SaverRun run({dir.File("saver.scr"), "/s"});
  run.host.profile[{"EnableSound", "SoundsOn"}] = "Y";
  run.session.projectPath = dir.File("first.apj");
  std::string soundFolder;
  std::vector<std::string> unpacked;
  size_t timersWhileSecond = 0;
  std::string playing;
  run.window.onIdlePass = [&](HeadlessWindow& w) {
    Viewer* viewer = run.viewer();
    if (w.nIdlePasses == 3 && viewer) {
      soundFolder = viewer->sounds.SoundDirectory();
      unpacked = viewer->project.unpacked.written;
      if (!viewer->project.unpacked.folder.empty())
        unpacked.push_back(viewer->project.unpacked.folder);
      run.session.projectPath = dir.File("second.apj");
      w.Post({SaverMessage::Create, 0, 0});
    }
    if (w.nIdlePasses == 4 && viewer) {
      playing = viewer->project.szProjectPath;
      timersWhileSecond = w.timers.size();
    }
    if (w.nIdlePasses == 3 + kFrames) w.Post({SaverMessage::Close, 0, 0});
  };
  EXPECT_EQ(run.Go(), 0);
  EXPECT_FALSE(run.session.services.Failed());
  ASSERT_FALSE(soundFolder.empty()) << "the first show wrote no sound";
  EXPECT_FALSE(std::filesystem::exists(soundFolder));
  for (const std::string& path : unpacked) EXPECT_FALSE(std::filesystem::exists(path)) << path;
  EXPECT_EQ(playing, dir.File("second.apj"));
  EXPECT_EQ(timersWhileSecond, 1u);
  const Image& a = alone.presenter.screen;
  const Image& b = run.presenter.screen;
  ASSERT_EQ(a.pixels.Bytes(), b.pixels.Bytes());
  EXPECT_EQ(std::memcmp(a.pixels.Data(), b.pixels.Data(), a.pixels.Bytes()), 0);
}

}  // namespace

/*
 * Tests the engine's core helpers: message boxes, failure and exit requests, tracing, file
 * extensions, random numbers, coordinate mapping and conversion to integers. The Services tests
 * share a fixture in which a headless host collects the boxes, so they can be inspected
 * afterwards. The other tests need no fixture and call their helper directly, mostly with exact
 * expected numbers, so a change in rounding or in the random sequence shows up here.
 */
#include "engine/core/services.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/exit_codes.h"
#include "engine/core/file_names.h"
#include "engine/core/numeric.h"
#include "engine/core/random.h"
#include "engine/core/rect.h"
#include "platform/headless/headless_host.h"

namespace {

class ServicesTest : public ::testing::Test {
 protected:
  // The host must stay declared before services: members are built in declaration order, and
  // services is constructed from it. Each test gets a fresh pair, so no box or request carries
  // over.
  HeadlessHost host;
  Services services{host};
};

TEST_F(ServicesTest, ErrorBoxFormatsTextWithAndWithoutDetail) {
  // The return value is the condition that was passed in. A detail is added in parentheses after
  // the text, and a newline ends the text with or without one.
  EXPECT_TRUE(services.ErrorBox(true, "Invalid BMP File (too short)", "frog.bmp"));
  EXPECT_TRUE(services.InfoBox(true, "Just this"));
  ASSERT_EQ(host.boxes.size(), 2u);
  EXPECT_EQ(host.boxes[0].kind, BoxKind::Error);
  EXPECT_EQ(host.boxes[0].title, "Error");
  EXPECT_EQ(host.boxes[0].text, "Invalid BMP File (too short) (frog.bmp)\n");
  EXPECT_EQ(host.boxes[1].kind, BoxKind::Information);
  EXPECT_EQ(host.boxes[1].title, "Information");
  EXPECT_EQ(host.boxes[1].text, "Just this\n");
}

// An error box fails the run and its text is kept, as one line, for the
// line that ends it; later boxes and notices keep the first; forgetting the
// request forgets it too.
TEST_F(ServicesTest, ErrorBoxFailsTheRunAndKeepsTheFirstMessage) {
  EXPECT_TRUE(services.InfoBox(true, "Actor eel has already been loaded"));
  EXPECT_FALSE(services.Failed());
  EXPECT_EQ(services.FailureMessage(), "");
  // The inner newline becomes a space in the kept message and the detail stays on it, so the
  // result fits on one line.
  services.ErrorBox(true, "This project was created by a later edition,\nsee", "a.apj");
  services.ErrorBox(true, "Errors occurred while loading");
  services.MarkFailed("no room\n");
  EXPECT_TRUE(services.Failed());
  EXPECT_FALSE(services.ExitPending());  // the box alone does not end the show
  EXPECT_EQ(services.FailureMessage(), "This project was created by a later edition, see (a.apj)");
  services.ClearExitRequest();
  EXPECT_FALSE(services.Failed());
  // After the clearing there is no first message to protect, so this one is kept, without its
  // final newline.
  services.MarkFailed("no room for the sounds\n");
  EXPECT_EQ(services.FailureMessage(), "no room for the sounds");
}

TEST_F(ServicesTest, FalseConditionShowsNothing) {
  EXPECT_FALSE(services.ErrorBox(false, "never"));
  EXPECT_FALSE(services.InfoBox(false, "never", "x"));
  EXPECT_TRUE(host.boxes.empty());
}

TEST_F(ServicesTest, LaterExitRequestReplacesTheCode) {
  // Each run has its own request: another run's is untouched.
  Services other(host);
  EXPECT_FALSE(services.ExitPending());
  EXPECT_EQ(services.PendingExitCode(), ExitCode::Normal);
  // Two requests in a row: the second code is the one that stays pending, unlike failure messages,
  // where the first is kept.
  services.ExitWithCode(ExitCode::BlitFailed);
  services.ExitWithCode(ExitCode::NoDesktop);
  EXPECT_TRUE(services.ExitPending());
  EXPECT_EQ(services.PendingExitCode(), ExitCode::NoDesktop);
  EXPECT_EQ(ToInt(services.PendingExitCode()), 1313);
  EXPECT_FALSE(other.ExitPending());
  services.ClearExitRequest();
  EXPECT_FALSE(services.ExitPending());
  EXPECT_EQ(services.PendingExitCode(), ExitCode::Normal);
}

TEST_F(ServicesTest, TraceLinesReachTheSink) {
  std::vector<std::string> lines;
  services.DebugLog("before any sink");  // nowhere to go: dropped
  services.traceSink = [&](const char* text) { lines.push_back(text); };
  services.DebugLog("Loading actor 2");
  services.ExitWithCode(ExitCode::BlitFailed);  // an exit request is traced too
  // Trace text arrives unchanged, with no newline added; the one after the exit code belongs to
  // that message.
  EXPECT_EQ(lines, (std::vector<std::string>{"Loading actor 2", "Exiting with code 14\n"}));
  EXPECT_TRUE(host.boxes.empty());
}

// The extension follows the last dot of the last path part, with either slash as separator, and
// keeps its case. A dot that starts the name does not count, while a trailing dot gives an empty
// extension rather than null.
TEST(FileExtensionTest, Cases) {
  struct Case {
    const char* path;
    const char* extension;  // null: none
  } cases[] = {
      {"theme.mid", "mid"},     {"Music.WAV", "WAV"},    {"C:\\dir.x\\theme", nullptr},
      {"dir.x/theme", nullptr}, {".hidden", nullptr},    {"a.b.wav", "wav"},
      {"noext", nullptr},       {"C:\\a\\b.mid", "mid"}, {"trailing.", ""},
  };
  for (const Case& c : cases) {
    const char* got = FileExtension(c.path);
    if (!c.extension) {
      EXPECT_EQ(got, nullptr) << c.path;
    } else {
      ASSERT_NE(got, nullptr) << c.path;
      EXPECT_STREQ(got, c.extension) << c.path;
    }
  }
  EXPECT_EQ(FileExtension(nullptr), nullptr);
}

// These are the first values of rand() in the Microsoft C runtime for seeds 1 and 0.
TEST(RandomTest, MatchesTheRuntimeLibrarySequence) {
  RandomGenerator g;  // starts from 1, as an unseeded rand() does
  EXPECT_EQ(g.Next(), 41);
  EXPECT_EQ(g.Next(), 18467);
  EXPECT_EQ(g.Next(), 6334);
  g.Seed(0);
  EXPECT_EQ(g.Next(), 38);
  EXPECT_EQ(g.Next(), 7719);
}

// Both axes scale by 0.128 (1024 / 8000 and 768 / 6000). Half a pixel is added before the fraction
// is cut off.
TEST(CoordMappingTest, MapsWorldToScreenWithTruncation) {
  CoordMapping m;
  m.Set(rcWorld, Rect{0, 0, 1024, 768});
  EXPECT_EQ(m.MapPoint(0, 0), (Point{0, 0}));
  EXPECT_EQ(m.MapPoint(8000, 6000), (Point{1024, 768}));
  // 4000 * 0.128 + 0.5 = 512.5 -> 512; 3 * 0.128 + 0.5 = 0.884 -> 0
  EXPECT_EQ(m.MapPoint(4000, 3), (Point{512, 0}));
  // Negative positions truncate toward zero, not down.
  EXPECT_EQ(m.MapPoint(-10, -10), (Point{0, 0}));
  // -20 * 0.128 + 0.5 = -2.06, cut to -2; rounding down would give -3.
  EXPECT_EQ(m.MapPoint(-20, -20), (Point{-2, -2}));
  EXPECT_EQ(m.PixelsToWorldX(100), 781);  // 781.25
  EXPECT_DOUBLE_EQ(m.PixelsToWorldXd(100), 781.25);
  EXPECT_EQ(m.PixelsToWorldY(100), 781);
  CoordMapping back;
  back.Set(rcWorld, Rect{0, 0, 1024, 768});
  // MapRect also goes from world to screen, so the screen's own size shrinks: 1024 * 0.128 + 0.5 =
  // 131.57 gives 131, and 768 gives 98.
  EXPECT_EQ(back.MapRect(Rect{0, 0, 1024, 768}), (Rect{0, 0, 131, 98}));
}

}  // namespace

namespace {

// Converting a double that is NaN or out of range is undefined in C++, so the helper has to settle
// those cases itself: the nearest limit, or 0 for NaN.
TEST(TruncToIntTest, TruncatesTowardZeroWithinTheInt32Range) {
  struct Case {
    double value;
    int32_t expected;
  } cases[] = {
      {2.9, 2},
      {-2.9, -2},
      {0.0, 0},
      {1e300, INT32_MAX},
      {-1e300, INT32_MIN},
      {std::nan(""), 0},
      {2147483646.5, 2147483646},
  };
  for (const Case& c : cases) EXPECT_EQ(TruncToInt(c.value), c.expected) << c.value;
}

TEST(CoordMappingTest, FarOutsidePositionsStayInRange) {
  CoordMapping m;
  m.Set(rcWorld, Rect{0, 0, 1024, 768});
  // 1e15 * 0.128 is far beyond 32 bits, so each axis stops at the limit on its own side instead of
  // wrapping.
  EXPECT_EQ(m.MapPoint(1e15, -1e15), (Point{INT32_MAX, INT32_MIN}));
  EXPECT_EQ(m.PixelsToWorldX(INT32_MAX), INT32_MAX);
}

}  // namespace

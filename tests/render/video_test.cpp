// `gbx render --video`: the files it writes, read back with FFmpeg's own
// tools, against the frames and the trace that the plain render writes for
// the same show.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "apps/gbx/png_writer.h"
#include "apps/gbx/video_render.h"
#include "platform/headless/sound_font.h"
#include "platform/sdl/midi_length.h"
#include "render/gbx_render.h"
#include "shell/show_fixture.h"
#include "status_assert.h"

using namespace show_fixture;
using namespace gbx_render;
namespace fs = std::filesystem;

namespace {

#ifdef GBX_HAVE_FFMPEG
// What a command prints on standard output, and whether it ran.
bool Output(const std::string& command, std::string& out) {
  // Emptied first because callers reuse one string for several commands; what is left afterwards
  // is this command's output alone.
  out.clear();
  // The command goes through the shell, so callers can chain with && and redirect. Only standard
  // output arrives here; standard error goes where the test's own goes unless the command
  // redirects it.
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return false;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  // pclose gives the shell's wait status, zero only for a normal exit with code 0. In a chain
  // joined by && one failing step therefore makes the result false, though text already read stays
  // in `out`.
  return pclose(pipe) == 0;
}

bool HaveFfmpeg() {
  std::string out;
  return Output("ffmpeg -version 2>/dev/null && ffprobe -version 2>/dev/null", out);
}

// The first video stream's "width,height,rate,frames" as ffprobe counts them.
std::string Probe(const std::string& file) {
  std::string out;
  // -count_frames makes ffprobe decode the stream and count, so the number does not rest on what
  // the file's header says. The result of the run is not checked here: a failed probe shows up as
  // text that does not match the expected one. The trailing newline and comma are trimmed before
  // the comparison.
  Output(
      "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
      "stream=width,height,avg_frame_rate,nb_read_frames -of csv=p=0 '" +
          file + "'",
      out);
  while (!out.empty() && (out.back() == '\n' || out.back() == ',')) out.pop_back();
  return out;
}

// The sound track decoded to 48 kHz stereo, the two sides averaged.
std::vector<float> Sound(const std::string& file) {
  std::string raw;
  // -ac 1 mixes down to one channel, so the output is one float per sample and sample i lies at i
  // / 48000 seconds.
  Output("ffmpeg -v error -i '" + file + "' -vn -ac 1 -ar 48000 -f f32le -", raw);
  std::vector<float> samples(raw.size() / sizeof(float));
  std::memcpy(samples.data(), raw.data(), samples.size() * sizeof(float));
  return samples;
}

// Root mean square over the half-open window, 0.5 to 1.5 s being samples 24000 to 71999. The end
// is clamped to the track, and an empty window gives 0, the same as silence, so a quiet result
// means something only where the track is known to reach. `fromSeconds` must not be negative,
// since it is cast to an unsigned index.
double Rms(const std::vector<float>& s, double fromSeconds, double toSeconds) {
  const size_t a = size_t(fromSeconds * 48000), b = std::min(s.size(), size_t(toSeconds * 48000));
  double sum = 0;
  for (size_t i = a; i < b; ++i) sum += double(s[i]) * s[i];
  return b > a ? std::sqrt(sum / double(b - a)) : 0;
}
#endif

class VideoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kGbx)) << kGbx;
#ifdef GBX_HAVE_FFMPEG
    // A build with FFmpeg does not imply that the command line tools are installed. Skipping in
    // SetUp keeps the test body from running.
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg and ffprobe are not installed: no file is read back";
#endif
  }
  TempDir dir;
};

#ifndef GBX_HAVE_FFMPEG

TEST_F(VideoTest, WithoutFfmpegTheVideoIsRefused) {
  std::string err;
  EXPECT_EQ(Gbx(kDemo + " --video " + dir.File("a.webm"), dir, err), 2);
  EXPECT_NE(err.find("built without FFmpeg"), std::string::npos) << err;
}

#else

// Every frame of a lossless file is the frame the plain render writes.
TEST_F(VideoTest, ApngFramesAreTheRenderedFrames) {
  std::string err;
  // At 60 frames a second the file's frame k is the show's frame k, so the two runs can be
  // compared number by number.
  const std::string show = kDemo + " --size 96x72 --frames 120";
  ASSERT_EQ(Gbx(show + " --out " + dir.File("frames"), dir, err), 0) << err;
  ASSERT_EQ(Gbx(show + " --video " + dir.File("a.apng"), dir, err), 0) << err;
  EXPECT_EQ(Probe(dir.File("a.apng")), "96,72,60/1,120");
  std::string raw;
  ASSERT_TRUE(
      Output("ffmpeg -v error -i '" + dir.File("a.apng") + "' -f rawvideo -pix_fmt rgb24 -", raw));
  const size_t frameBytes = 96 * 72 * 3;
  // Checked before the loop, which indexes `raw` by frame: 96 x 72 x 3 is 20736 bytes a frame, and
  // rgb24 raw video has no padding between rows or frames.
  ASSERT_EQ(raw.size(), frameBytes * 120);
  for (int k = 0; k < 120; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "frames/frame%05d.png", k);
    RgbPicture png;
    ASSERT_TRUE(Succeeded(ReadPng(dir.File(name), png)));
    ASSERT_EQ(std::memcmp(raw.data() + frameBytes * size_t(k), png.rgb.data(), frameBytes), 0)
        << "frame " << k;
  }
}

TEST_F(VideoTest, FilesHaveTheCountSizeAndRateAskedFor) {
  struct Case {
    const char* file;
    const char* options;
    const char* probed;  // width, height, rate, frames
  };
  // --frames counts frames of the file, not of the show: 12 at 25 a second stay 12. --seconds is
  // multiplied by the file's rate, so 1.5 s at 20 gives 30, and 0.5 s of GIF at its default 50
  // gives 25.
  const Case cases[] = {
      {"a.webm", "--frames 30", "160,120,60/1,30"},
      {"b.webm", "--seconds 1.5 --video-fps 20", "160,120,20/1,30"},
      {"c.gif", "--seconds 0.5", "160,120,50/1,25"},
      {"d.gif", "--frames 12 --video-fps 25", "160,120,25/1,12"},
      {"e.mp4", "--frames 24 --video-fps 24", "160,120,24/1,24"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string err;
    ASSERT_EQ(
        Gbx(kDemo + " --size 160x120 " + c.options + " --video " + dir.File(c.file), dir, err), 0)
        << err;
    EXPECT_EQ(Probe(dir.File(c.file)), c.probed);
  }
}

// The sound track lasts as long as the frames, and is heard where the trace
// shows an actor appear (the starter movie's one sound, and no music) and
// silent where nothing sounds.
TEST_F(VideoTest, SoundIsHeardWhereTheShowPlaysIt) {
  std::string out;
  ASSERT_TRUE(Output(kGbx + " new " + dir.File("movie") + " >/dev/null 2>&1 && " + kGbx + " pack " +
                         dir.File("movie/manifest.json") + " -o " + dir.File("movie.apj") +
                         " >/dev/null 2>&1",
                     out));
  std::string err;
  const std::string show = dir.File("movie.apj") + " --size 64x48 --frames 120";
  // The trace and the video come from separate runs, so the checks below rely on both playing the
  // same show.
  ASSERT_EQ(Gbx(show + " --trace " + dir.File("trace.jsonl"), dir, err), 0) << err;
  ASSERT_EQ(Gbx(show + " --video " + dir.File("a.webm"), dir, err), 0) << err;
  ASSERT_EQ(Gbx(show + " --no-sound --video " + dir.File("quiet.webm"), dir, err), 0) << err;

  // The frames where an instance goes from waiting (4) to active (2).
  std::vector<int> appears;
  std::ifstream trace(dir.File("trace.jsonl"));
  std::vector<std::string> before;
  int frame = 0;
  for (std::string line; std::getline(trace, line); ++frame) {
    std::vector<std::string> states;
    for (size_t at = 0; (at = line.find("\"state\":", at)) != std::string::npos; at += 8)
      states.push_back(line.substr(at + 8, 1));
    // Instances are matched by their position in the line. The first line has nothing before it,
    // so an instance already active there is not counted as appearing.
    for (size_t i = 0; i < states.size() && i < before.size(); ++i)
      if (before[i] == "4" && states[i] == "2") appears.push_back(frame);
    before = states;
  }
  ASSERT_FALSE(appears.empty());
  // These bounds keep the silent windows below from being empty. From frame 2 on, the lead-in
  // lasts at least 0.033 - 0.01 s; before frame 60, the tail starts before 1.25 s of the 2 s.
  ASSERT_GT(appears.front(), 1);
  ASSERT_LT(appears.back(), 60);

  const std::vector<float> sound = Sound(dir.File("a.webm"));
  EXPECT_NEAR(double(sound.size()) / 48000, 2.0, 0.025);
  const double first = appears.front() / 60.0, last = appears.back() / 60.0;
  EXPECT_LT(Rms(sound, 0, first - 0.01), 1e-3) << "before the first sound";
  EXPECT_GT(Rms(sound, first, first + 0.1), 0.02) << "at the first sound";
  // The sound lasts 0.15 s.
  EXPECT_LT(Rms(sound, last + 0.25, 2.0), 1e-3) << "after the last sound";
  EXPECT_TRUE(Output("ffprobe -v error -select_streams a -show_entries stream=index -of csv=p=0 '" +
                         dir.File("quiet.webm") + "'",
                     out));
  // ffprobe prints one line per audio stream, so no output means the file has no sound track at
  // all, not merely a silent one.
  EXPECT_EQ(out, "") << "--no-sound";
}

// A looping track starts again at its last event, as the saver's sequencer
// plays it, not seconds later where FluidSynth would say it has ended.
TEST_F(VideoTest, MusicRepeatsFromItsLastEvent) {
  if (!fs::exists(kSaverSoundFont)) GTEST_SKIP() << "no SoundFont at " << kSaverSoundFont;
  const std::string track = std::string(GBX_BINARY_DIR) + "/demo/assets/lagoon.mid";
  const std::optional<uint32_t> lengthMs = MidiFileLengthMs(track);
  ASSERT_TRUE(lengthMs.has_value());
  std::string out;
  ASSERT_TRUE(Output(kGbx + " new " + dir.File("movie") + " >/dev/null 2>&1", out));
  fs::copy_file(track, dir.File("movie/lagoon.mid"));
  std::string manifest = ReadAll(dir.File("movie/manifest.json"));
  const std::string sounds = R"("sounds": { "effect2": "pop.wav" })";
  // The replacement needs this exact text: with npos, replace would throw. The swap also removes
  // the effect, leaving the music as the sound to be measured.
  ASSERT_NE(manifest.find(sounds), std::string::npos);
  manifest.replace(manifest.find(sounds), sounds.size(),
                   R"("sounds": { "backgroundTrack": "lagoon.mid" }, "loopBackgroundTrack": true)");
  // The temporary stream is closed at the end of this statement, so the manifest is fully written
  // before the pack command reads it.
  std::ofstream(dir.File("movie/manifest.json")) << manifest;
  ASSERT_TRUE(Output(kGbx + " pack " + dir.File("movie/manifest.json") + " -o " +
                         dir.File("movie.apj") + " >/dev/null 2>&1",
                     out));
  const double end = *lengthMs / 1000.0;
  std::string err;
  // The 1.5 s past the track's last event leave room for the second window, which ends at 1.2 s
  // past it.
  ASSERT_EQ(Gbx(dir.File("movie.apj") + " --size 32x24 --video-fps 10 --seconds " +
                    std::to_string(end + 1.5) + " --video " + dir.File("a.webm"),
                dir, err),
            0)
      << err;
  const std::vector<float> sound = Sound(dir.File("a.webm"));
  EXPECT_GT(Rms(sound, 0.5, 1.5), 3e-3) << "the first play";
  EXPECT_GT(Rms(sound, end + 0.2, end + 1.2), 3e-3) << "the second play";
}

TEST_F(VideoTest, LoopEndsWhereTheShowStandsAsAtItsStart) {
  // No actors: the show stands still from its first frame on.
  ProjectRecipe still;
  still.actorCount = 0;
  dir.Write("still.apj", ProjectBytes(still));
  std::string err;
  EXPECT_EQ(Gbx(dir.File("still.apj") + " --size 64x48 --frames 20 --loop --video " +
                    dir.File("still.gif"),
                dir, err),
            0)
      << err;
  EXPECT_EQ(Probe(dir.File("still.gif")), "64,48,50/1,20");
  // The demo's fish wander at random and never come back.
  EXPECT_EQ(
      Gbx(kDemo + " --size 64x48 --frames 30 --loop --video " + dir.File("demo.gif"), dir, err), 1);
  EXPECT_NE(err.find("cannot loop"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(dir.File("demo.gif")));
}

TEST_F(VideoTest, UnusableVideoOptionsAreRefused) {
  struct Case {
    const char* options;
    const char* says;
  };
  // GIF stores frame delays in hundredths of a second, hence the rule about 100: 25 a second is a
  // delay of 4 and 50 a delay of 2, while 60 has no whole delay.
  const Case cases[] = {
      {"--video a.avi", "--video writes .webm, .mp4, .gif or .apng"},
      {"--video a.gif --video-fps 60", "must divide 100"},
      {"--video a.mp4 --size 65x48", "even width and height"},
      {"--video a.webm --out frames", "--video writes the show alone"},
      {"--video a.webm --every 2", "--every picks frame files"},
      {"--out frames --loop", "belong to --video"},
      {"--video a.webm --frames 5 --seconds 1", "excludes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    std::string err;
    EXPECT_EQ(Gbx(kDemo + " " + c.options, dir, err), 2);
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
  }
}

#endif

// A file's frame shows the show's frame nearest its time; the show's frames
// come one saver period (16667 us) apart.
TEST(ShowFrameAtTest, PicksTheShowFrameNearestTheFileFrame) {
  struct Case {
    int32_t index, fps, frame;
  };
  // Frame 3 at 25 a second lies at 120000 us, 7.2 periods, so 7; frame 5 at 50 lies at 100000 us,
  // 5.9999 periods, so 6 where truncation would give 5. At 120 a second, frame 1 falls just under
  // half a period and stays at 0.
  const Case cases[] = {{0, 60, 0}, {1, 60, 1},  {59, 60, 59}, {600, 60, 600},
                        {1, 30, 2}, {3, 25, 7},  {1, 50, 1},   {2, 50, 2},
                        {5, 50, 6}, {1, 120, 0}, {3, 120, 1},  {1, 1, 60}};
  for (const Case& c : cases)
    EXPECT_EQ(ShowFrameAt(c.index, c.fps), c.frame) << c.index << " at " << c.fps;
}

}  // namespace

#include "apps/gbx/video_render.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <functional>
#include <iostream>
#include <mutex>
#include <thread>
#include <vector>

#include "apps/gbx/headless_show.h"
#include "apps/gbx/render_monitors.h"
#include "apps/gbx/render_outputs.h"
#include "engine/core/file_names.h"
#include "engine/shell/frame_pacer.h"
#include "engine/shell/frame_rate_meter.h"
#include "platform/headless/atomic_file.h"
#include "platform/headless/headless_audio.h"
#include "platform/headless/sound_font.h"
#ifdef GBX_HAVE_FFMPEG
#include "apps/gbx/sound_track.h"
#include "apps/gbx/video_file.h"
extern "C" {
#include <libavutil/log.h>
}
#endif

int32_t ShowFrameAt(int32_t index, int32_t fps) {
  const int64_t period = int64_t(fps) * kDefaultFrameDelayMicros;
  return int32_t((2 * int64_t(index) * 1000000 + period) / (2 * period));
}

#ifndef GBX_HAVE_FFMPEG

int RunVideoRender(const RenderOptions&, VideoRenderTimes*) {
  return RenderUsage("this gbx is built without FFmpeg, which --video writes through");
}

#else

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The file's kind by its name's ending, in any case.
bool KindOf(const std::string& path, VideoKind& kind) {
  const char* ending = FileExtension(path.c_str());
  if (!ending) return false;
  const std::pair<const char*, VideoKind> kinds[] = {{"webm", VideoKind::WebM},
                                                     {"mp4", VideoKind::Mp4},
                                                     {"gif", VideoKind::Gif},
                                                     {"apng", VideoKind::Apng}};
  for (const auto& [name, k] : kinds) {
    if (EqualsIgnoringCase(ending, name)) {
      kind = k;
      return true;
    }
  }
  return false;
}

// What one play of the show hands on: file frame `index` and its picture.
// (The sink may keep the picture, moved from.)
using FrameSink = std::function<Status(int32_t index, RgbPicture& picture)>;
// And the sound of a stretch, as stereo pairs.
using SoundSink = std::function<Status(const float* pairs, int64_t count)>;

struct Pass {
  int32_t frames = 0;  // file frames
  int32_t fps = 60;
  SoundTrack* track = nullptr;  // null: no sound wanted (the show's calls go nowhere)
  FrameSink onFrame;
  SoundSink onSound;
  // Called with the state of every show frame at a file frame, for the loop.
  std::function<void(int32_t index, const Viewer* viewer)> onState;
};

// Plays the show once for `pass`; 0, or the status to end with (said).
int PlayPass(const RenderOptions& o, const Pass& pass, VideoRenderTimes& times) {
  HeadlessAudio silent;
  Audio& audio = pass.track ? static_cast<Audio&>(*pass.track) : silent;
  HeadlessShow show(o, audio);
  if (const Status prepared = show.Prepare(); !prepared.Ok()) {
    std::cerr << "gbx render: " << prepared.Message() << "\n";
    return kRenderFailedStatus;
  }
  // The show plays until the sound of the file's last frame is known.
  const int64_t totalSamples = int64_t(pass.frames) * kSoundRate / pass.fps;
  const int64_t lastMicros = int64_t(pass.frames) * 1000000 / pass.fps;
  int32_t showFrames =
      int32_t((lastMicros + kDefaultFrameDelayMicros - 1) / kDefaultFrameDelayMicros);
  showFrames = std::max(showFrames, ShowFrameAt(pass.frames - 1, pass.fps) + 1);

  const bool progress = o.progress && pass.frames > kLongRender && isatty(2);
  FrameRateMeter meter;
  int32_t next = 0;   // the next file frame
  int64_t mixed = 0;  // sound samples handed on
  std::vector<float> pairs;
  Status failed = Status::Success();
  Clock::time_point start = Clock::now();
  double encoding = 0;
  show.Play(showFrames, [&](int32_t frame) {
    meter.Frame(int64_t(frame) * kDefaultFrameDelayMicros);
    while (next < pass.frames && ShowFrameAt(next, pass.fps) == frame && failed.Ok()) {
      if (pass.onState) pass.onState(next, show.ShowViewer());
      if (pass.onFrame) {
        RgbPicture picture = show.Screen();
        if (o.showFps) StampFrameRate(picture, meter.Rate(), show.scale);
        const Clock::time_point encode = Clock::now();
        failed = pass.onFrame(next, picture);
        encoding += Since(encode);
      }
      ++next;
      if (progress) ShowProgress(next, pass.frames);
    }
    // The next frame drawn is frame + 1.
    if (o.loseSurfacesAt > 0 && frame + 1 == o.loseSurfacesAt) show.device.LoseAll();
    if (pass.track && failed.Ok()) {
      // Everything heard before the next frame has been started by now.
      const int64_t nextMicros = int64_t(frame + 1) * kDefaultFrameDelayMicros;
      pass.track->SetTime(nextMicros);
      const int64_t upTo = std::min(totalSamples, nextMicros * kSoundRate / 1000000);
      if (upTo > mixed) {
        pairs.assign(size_t(upTo - mixed) * 2, 0.0f);
        pass.track->MixInto(mixed, upTo, pairs.data());
        const Clock::time_point encode = Clock::now();
        failed = pass.onSound(pairs.data(), upTo - mixed);
        encoding += Since(encode);
        mixed = upTo;
      }
    }
    return failed.Ok();
  });
  // The time in the sinks is the encoder's, or waiting for it.
  times.showSeconds += Since(start) - encoding;
  times.sinkSeconds += encoding;
  if (!failed.Ok()) {
    std::cerr << "gbx render: " << failed.Message() << "\n";
    return kRenderFailedStatus;
  }
  if (show.session.services.Failed()) {
    std::cerr << "gbx render: " << ShowEndLine(show.session) << "\n";
    return kRenderFailedStatus;
  }
  if (next < pass.frames) {
    std::cerr << "gbx render: the show ended after " << next << " of " << pass.frames
              << " frames\n";
    return kRenderFailedStatus;
  }
  return 0;
}

// The longest clip of at most `frames` frames after which the show stands as
// at its first frame (the picture and every actor's state), or 0; `status`
// is that of the play.
int32_t LoopLength(const RenderOptions& o, int32_t frames, int32_t fps, VideoRenderTimes& times,
                   int& status) {
  RgbPicture first;
  std::string firstState;
  bool stateMatches = false;
  int32_t length = 0;
  Pass pass;
  // One frame more than the clip: the one it would loop back to.
  pass.frames = frames + 1;
  pass.fps = fps;
  pass.onState = [&](int32_t index, const Viewer* viewer) {
    const std::string state = TraceLine(0, viewer, 0);
    if (index == 0) firstState = state;
    stateMatches = index > 0 && state == firstState;
  };
  pass.onFrame = [&](int32_t index, RgbPicture& picture) {
    if (index == 0) first = picture;
    if (stateMatches && picture.rgb == first.rgb) length = index;
    return Status::Success();
  };
  status = PlayPass(o, pass, times);
  return length;
}

// The encoders on a thread of their own, a few frames behind the show, so
// that the show plays while the last frames are encoded. The frames and the
// sound reach the file in the order they were handed in.
class FileWriter {
 public:
  explicit FileWriter(VideoFile& file) : file_(file), thread_([this] { Run(); }) {}
  ~FileWriter() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closing_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  // Queues a frame or a stretch of sound, waiting while the queue is full;
  // the first failure of the encoders so far.
  [[nodiscard]] Status Frame(RgbPicture& picture) { return Queue(Job{std::move(picture), {}}); }
  [[nodiscard]] Status Sound(const float* pairs, int64_t count) {
    return Queue(Job{{}, std::vector<float>(pairs, pairs + count * 2)});
  }
  // Waits until everything queued is written: the first failure, if any.
  [[nodiscard]] Status Drain() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return jobs_.empty() && !busy_; });
    return failure_;
  }
  // The time the encoders spent.
  [[nodiscard]] double BusySeconds() const { return busySeconds_; }

 private:
  struct Job {
    RgbPicture picture;        // a frame, when it has a width
    std::vector<float> pairs;  // else sound
  };
  static constexpr size_t kQueued = 3;

  Status Queue(Job job) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return jobs_.size() < kQueued || !failure_.Ok(); });
    if (!failure_.Ok()) return failure_;
    jobs_.push_back(std::move(job));
    changed_.notify_all();
    return Status::Success();
  }

  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return !jobs_.empty() || closing_; });
      if (jobs_.empty()) return;
      Job job = std::move(jobs_.front());
      jobs_.pop_front();
      busy_ = true;
      lock.unlock();
      const Clock::time_point start = Clock::now();
      Status done = Status::Success();
      if (failureSeen_) {
        // After a failure the rest is dropped.
      } else if (job.picture.width > 0) {
        done = file_.AddFrame(job.picture);
      } else {
        done = file_.AddSound(job.pairs.data(), int64_t(job.pairs.size() / 2));
      }
      busySeconds_ += Since(start);
      lock.lock();
      busy_ = false;
      if (!done.Ok() && failure_.Ok()) {
        failure_ = done;
        failureSeen_ = true;
      }
      changed_.notify_all();
    }
  }

  VideoFile& file_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Job> jobs_;
  bool busy_ = false;
  bool closing_ = false;
  bool failureSeen_ = false;  // the writer's own copy, read without the lock
  Status failure_ = Status::Success();
  double busySeconds_ = 0;
  std::thread thread_;  // last: it starts once the rest is there
};

}  // namespace

int RunVideoRender(const RenderOptions& o, VideoRenderTimes* timesOut) {
  VideoRenderTimes ownTimes;
  VideoRenderTimes& times = timesOut ? *timesOut : ownTimes;
  const Clock::time_point began = Clock::now();
  struct WallClock {
    VideoRenderTimes& times;
    Clock::time_point began;
    ~WallClock() { times.wallSeconds = Since(began); }
  } wall{times, began};
  VideoFormat format;
  if (!KindOf(o.video, format.kind))
    return RenderUsage("--video writes .webm, .mp4, .gif or .apng, not " + o.video);
  if (o.preview) return RenderUsage("--video records the show, not the preview");
  if (o.width <= 0 || o.height <= 0 || o.width > 16384 || o.height > 16384)
    return RenderUsage("the size must be between 1x1 and 16384x16384");
  if (const std::string refusal = SharedOptionsRefusal(o); !refusal.empty())
    return RenderUsage(refusal);
  format.fps = o.videoFps > 0                  ? o.videoFps
               : format.kind == VideoKind::Gif ? 50
                                               : kDefaultFramesPerSecond;
  // A GIF counts its delays in hundredths of a second.
  if (format.kind == VideoKind::Gif && 100 % format.fps != 0)
    return RenderUsage(
        "a GIF's frames last whole hundredths of a second: --video-fps must divide "
        "100 (such as 50, 25, 20 or 10)");
  if (format.kind == VideoKind::Mp4 && (o.width % 2 != 0 || o.height % 2 != 0))
    return RenderUsage("an .mp4 (H.264 in 4:2:0) wants an even width and height");
  int32_t frames = o.frames;
  if (o.seconds > 0) {
    const double wanted = std::round(o.seconds * format.fps);
    if (wanted < 1 || wanted > 1e7) return RenderUsage("--seconds gives no frame or too many");
    frames = int32_t(wanted);
  }
  const std::vector<std::string> inputs = {o.project, o.desktop};
  if (const std::string* input = InputAt(o.video, inputs)) {
    std::cerr << "gbx render: the output " << o.video << " is the input " << *input << "\n";
    return kRenderUsageStatus;
  }
  format.width = o.width;
  format.height = o.height;
  format.sound = o.sound && (format.kind == VideoKind::WebM || format.kind == VideoKind::Mp4);
  av_log_set_level(AV_LOG_ERROR);

  if (o.loop) {
    int status = 0;
    const int32_t length = LoopLength(o, frames, format.fps, times, status);
    if (status != 0) return status;
    if (length == 0) {
      std::cerr << "gbx render: the show never comes back to its first frame within " << frames
                << " frames, so the clip cannot loop (a show whose actors move at random never "
                   "repeats); leave out --loop or ask for more frames\n";
      return kRenderFailedStatus;
    }
    if (length < frames)
      std::cerr << "gbx render: the show comes back to its first frame after " << length
                << " frames: the clip is " << length << " frames long\n";
    frames = length;
  }

  VideoFile file;
  if (VideoFile::NeedsPalettePass(format.kind)) {
    Pass palette;
    palette.frames = frames;
    palette.fps = format.fps;
    palette.onFrame = [&](int32_t, RgbPicture& picture) {
      const Clock::time_point start = Clock::now();
      Status added = file.AddPaletteFrame(picture, format);
      times.encoderSeconds += Since(start);
      return added;
    };
    if (const int status = PlayPass(o, palette, times); status != 0) return status;
  }

  AtomicFile out(o.video);
  if (const Status opened = out.Open(); !opened.Ok()) {
    std::cerr << "gbx render: " << opened.Message() << "\n";
    return kRenderFailedStatus;
  }
  if (const Status started = file.Open(out, format); !started.Ok()) {
    std::cerr << "gbx render: " << o.video << ": " << started.Message() << "\n";
    return kRenderFailedStatus;
  }
  SoundTrack track(kSaverSoundFont);
  Pass encode;
  encode.frames = frames;
  encode.fps = format.fps;
  encode.track = format.sound ? &track : nullptr;
  int status = 0;
  Status ended = Status::Success();
  {
    FileWriter writer(file);
    encode.onFrame = [&](int32_t, RgbPicture& picture) { return writer.Frame(picture); };
    encode.onSound = [&](const float* pairs, int64_t count) { return writer.Sound(pairs, count); };
    status = PlayPass(o, encode, times);
    const Clock::time_point drain = Clock::now();
    ended = writer.Drain();
    times.sinkSeconds += Since(drain);
    times.encoderSeconds += writer.BusySeconds();
  }
  if (status != 0) return status;
  const Clock::time_point finish = Clock::now();
  if (ended.Ok()) ended = file.Finish();
  if (ended.Ok()) ended = out.Commit();
  times.encoderSeconds += Since(finish);
  if (!ended.Ok()) {
    std::cerr << "gbx render: " << o.video << ": " << ended.Message() << "\n";
    return kRenderFailedStatus;
  }
  return 0;
}

#endif

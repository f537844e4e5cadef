#pragma once
// A video file written through FFmpeg: WebM (VP9 and Opus), MP4 (H.264 and
// AAC), GIF (a palette made from all the frames, dithered) and APNG
// (lossless), its bytes going to an AtomicFile, so that the target is
// replaced only once the file is whole.
#include <cstdint>
#include <memory>
#include <string>

#include "apps/gbx/png_writer.h"
#include "engine/core/status.h"

class AtomicFile;

enum class VideoKind { WebM, Mp4, Gif, Apng };

struct VideoFormat {
  VideoKind kind = VideoKind::WebM;
  int32_t width = 0;
  int32_t height = 0;
  int32_t fps = 60;
  bool sound = false;  // a stereo track at kSoundRate (WebM and MP4 only)
};

class VideoFile {
 public:
  VideoFile();
  ~VideoFile();
  VideoFile(const VideoFile&) = delete;
  VideoFile& operator=(const VideoFile&) = delete;

  // A GIF's palette is made from every frame before any is written: each is
  // handed to AddPaletteFrame first, in a pass of its own.
  [[nodiscard]] static bool NeedsPalettePass(VideoKind kind) { return kind == VideoKind::Gif; }
  [[nodiscard]] Status AddPaletteFrame(const RgbPicture& picture, const VideoFormat& format);

  // Starts the file in `out` (opened); a failure says why.
  [[nodiscard]] Status Open(AtomicFile& out, const VideoFormat& format);
  // The next frame, of the format's size.
  [[nodiscard]] Status AddFrame(const RgbPicture& picture);
  // The next `count` stereo pairs of the sound track.
  [[nodiscard]] Status AddSound(const float* pairs, int64_t count);
  // Flushes the encoders and ends the file (the AtomicFile is left to commit).
  [[nodiscard]] Status Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

#pragma once
// `gbx render MOVIE --video FILE`: the show as one video file, its frames
// taken from the show's by time (the show paced as the saver paces it), its
// sound the show's own, mixed as the saver would play it.
#include <cstdint>
#include <string>

#include "apps/gbx/render_command.h"

// Where an export's time went, for the benchmark: playing the show (and
// mixing its sound) against encoding and writing the file.
struct VideoRenderTimes {
  double showSeconds = 0;
  double encoderSeconds = 0;
};

// Writes `options.video`; the statuses of RunRender. Without FFmpeg in the
// build it is refused with a message (status 2). `times`, when given, gets
// where the time went.
[[nodiscard]] int RunVideoRender(const RenderOptions& options, VideoRenderTimes* times = nullptr);

// The show's frame on screen at frame `index` of a file of `fps` frames a
// second: the one shown nearest that time, the show's frames coming one a
// saver period apart.
[[nodiscard]] int32_t ShowFrameAt(int32_t index, int32_t fps);

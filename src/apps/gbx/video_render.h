#pragma once
// `gbx render MOVIE --video FILE`: the show as one video file, its frames
// taken from the show's by time (the show paced as the saver paces it), its
// sound the show's own, mixed as the saver would play it.
#include <cstdint>
#include <string>

#include "apps/gbx/render_command.h"

// Where an export's time went, for the benchmark. The encoders run on a
// thread of their own beside the show, so the parts overlap.
struct VideoRenderTimes {
  double wallSeconds = 0;     // the whole export
  double showSeconds = 0;     // playing the show, taking its frames and mixing its sound
  double encoderSeconds = 0;  // encoding (the GIF's palette too) and writing the file
  double sinkSeconds = 0;     // the show waiting for the encoders, or feeding a palette
};

// Writes `options.video`; the statuses of RunRender. Without FFmpeg in the
// build it is refused with a message (status 2). `times`, when given, gets
// where the time went.
[[nodiscard]] int RunVideoRender(const RenderOptions& options, VideoRenderTimes* times = nullptr);

// The show's frame on screen at frame `index` of a file of `fps` frames a
// second: the one shown nearest that time, the show's frames coming one a
// saver period apart.
[[nodiscard]] int32_t ShowFrameAt(int32_t index, int32_t fps);

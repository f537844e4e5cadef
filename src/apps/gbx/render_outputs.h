#pragma once
// What a render writes, one place for the plain render and the render of a
// layout of monitors: the frame files, the contact sheet of their
// thumbnails, and the trace, each refused where it would be one of the
// show's inputs and written so that a failure leaves no half file behind.
#include <cstdint>
#include <string>
#include <vector>

#include "apps/gbx/png_writer.h"
#include "apps/gbx/render_command.h"
#include "engine/core/status.h"
#include "platform/headless/atomic_file.h"

// Usage errors end with 2, as command-line tools do; a file that cannot be
// read or written, or a show that ends on an error, with 1.
inline constexpr int kRenderUsageStatus = 2;
inline constexpr int kRenderFailedStatus = 1;
// Frames above this count get a progress bar (when standard error is a
// terminal).
inline constexpr int32_t kLongRender = 50;

// A usage error: the reason and a hint at the help on standard error;
// kRenderUsageStatus.
int RenderUsage(const std::string& reason);

// Why the options a render of one screen and of a layout share cannot be
// played (the depth, the counts, the back-end), or empty when they can.
std::string SharedOptionsRefusal(const RenderOptions& options);
// Makes the folder for the frames and refuses a sheet or a trace that is one
// of the show's inputs, `inputs`, whatever its spelling: 0, or the status to
// end with, said on standard error.
[[nodiscard]] int PrepareOutputs(const RenderOptions& options,
                                 const std::vector<std::string>& inputs);

class RenderOutputs {
 public:
  // The outputs `options` names for a render of `total` frames; no output
  // may be one of `inputs`.
  RenderOutputs(const RenderOptions& options, int32_t total, std::vector<std::string> inputs);

  // Opens the trace, which grows in a temporary beside it and replaces the
  // file only at the end; a failure says why.
  [[nodiscard]] Status Open();
  // Whether frame `frame` is written as a picture (a trace alone needs none).
  [[nodiscard]] bool WantsPicture(int32_t frame) const;
  [[nodiscard]] bool Traces() { return trace_.Stream() != nullptr; }
  // Appends one line (with its newline) to the trace.
  void Trace(const std::string& line);
  // Writes frame `frame`'s file and keeps its thumbnail for the sheet.
  void Frame(int32_t frame, const RgbPicture& picture);
  // A write failed or an output was refused: the render is to stop.
  [[nodiscard]] bool Stopped() const { return writeFailed_ || refused_ || traceFailed_; }
  // The end: the frame files that were replaced said, the sheet written, the
  // trace committed. The status so far: 2 where an output was refused (the
  // sheet and the trace then are not written), 1 where a write failed, else 0.
  [[nodiscard]] int Finish();

 private:
  const RenderOptions& options_;
  std::vector<std::string> inputs_;
  AtomicFile trace_;
  int32_t columns_ = 1;
  int32_t thumbWidth_ = 256;
  std::vector<RgbPicture> sheetFrames_;
  bool writeFailed_ = false;
  bool traceFailed_ = false;
  bool refused_ = false;
  int32_t replaced_ = 0;  // frame files that were in the folder before
};

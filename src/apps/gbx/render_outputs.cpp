/*
 * Checks render options and writes a show's pictures and trace, for one screen or a layout of
 * monitors. PrepareOutputs comes before a RenderOutputs is built; then Open runs once, Trace and
 * Frame run as frames arrive, and Finish closes the run. Failures on the way are printed where
 * they occur or kept as flags, which Stopped reports to the playing loop and Finish turns into the
 * exit status.
 */
#include "apps/gbx/render_outputs.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "apps/gbx/render_monitors.h"

int RenderUsage(const std::string& reason) {
  std::cerr << "gbx render: " << reason << "\nRun gbx render --help for the options.\n";
  return kRenderUsageStatus;
}

std::string SharedOptionsRefusal(const RenderOptions& o) {
  if (o.bits != 8 && o.bits != 16 && o.bits != 24 && o.bits != 32)
    return "--bits must be 8, 16, 24 or 32";
  // The constructor divides by `every` and WantsPicture takes a remainder by it, so zero must be
  // turned away here.
  if (o.frames < 1 || o.every < 1) return "--frames and --every must be at least 1";
  // Only an explicit device choice is refused; ByDepth passes at 8 bits.
  if (o.backEnd == BackEndChoice::Device && o.bits == 8)
    return "--backend device draws at 16, 24 or 32 bits, not at 8";
  if (o.loseSurfacesAt < 0) return "--lose-surfaces-at wants a frame number";
  return std::string();
}

int PrepareOutputs(const RenderOptions& o, const std::vector<std::string>& inputs) {
  if (!o.outDir.empty()) {
    std::error_code ec;
    // A folder that already exists is no error, so a render can be repeated into it.
    std::filesystem::create_directories(o.outDir, ec);
    if (ec) {
      std::cerr << "gbx render: cannot make " << o.outDir << ": " << ec.message() << "\n";
      return kRenderFailedStatus;
    }
  }
  for (const std::string* output : {&o.sheet, &o.trace}) {
    if (const std::string* input = InputAt(*output, inputs)) {
      std::cerr << "gbx render: the output " << *output << " is the input " << *input << "\n";
      return kRenderUsageStatus;
    }
  }
  return 0;
}

RenderOutputs::RenderOutputs(const RenderOptions& options, int32_t total,
                             std::vector<std::string> inputs)
    : options_(options), inputs_(std::move(inputs)), trace_(options.trace) {
  // The sheet keeps thumbnails only, small enough that thousands fit: about
  // 4096 pixels across at most, 256 per thumbnail at most.
  const int32_t written = (total + options.every - 1) / options.every;
  while (int64_t(columns_) * columns_ < written) ++columns_;
  // For 1000 frames with `every` 1, the loop stops at 32 columns (31 x 31 = 961 is too few),
  // giving thumbnails 4096 / 32 = 128 wide.
  thumbWidth_ = std::clamp(4096 / columns_, 16, 256);
}

Status RenderOutputs::Open() { return options_.trace.empty() ? Status::Success() : trace_.Open(); }

bool RenderOutputs::WantsPicture(int32_t frame) const {
  // Frame 0 always qualifies; with `every` 3 it is 0, 3, 6, the same count the constructor rounds
  // up to.
  return frame % options_.every == 0 && (!options_.outDir.empty() || !options_.sheet.empty());
}

void RenderOutputs::Trace(const std::string& line) {
  if (!trace_.Stream()) return;
  // After the first failed write nothing more is sent, and the flag stays set for Finish.
  traceFailed_ = traceFailed_ || !trace_.Write(line.data(), line.size());
}

void RenderOutputs::Frame(int32_t frame, const RgbPicture& picture) {
  if (picture.width <= 0) return;
  if (!options_.outDir.empty()) {
    char name[32];
    // The number is the show's frame, not a running count: `every` 3 gives frame00000, frame00003.
    std::snprintf(name, sizeof name, "frame%05d.png", frame);
    const std::string path = (std::filesystem::path(options_.outDir) / name).string();
    // The folder is the user's to fill, but never over the show's inputs.
    std::error_code ec;
    if (const std::string* input = InputAt(path, inputs_)) {
      std::cerr << "gbx render: the output " << path << " is the input " << *input << "\n";
      refused_ = true;
    } else {
      // Looked up before the write, which would itself create the file; symlink_status also counts
      // a link whose target is gone.
      if (std::filesystem::exists(std::filesystem::symlink_status(path, ec))) ++replaced_;
      if (const Status wrote = WritePng(path, picture); !wrote.Ok()) {
        std::cerr << "gbx render: " << wrote.Message() << "\n";
        writeFailed_ = true;
      }
    }
  }
  if (!options_.sheet.empty()) sheetFrames_.push_back(Thumbnail(picture, thumbWidth_));
}

int RenderOutputs::Finish() {
  if (replaced_ > 0)
    std::cerr << "gbx render: replaced " << replaced_ << " frame file"
              << (replaced_ == 1 ? "" : "s") << " already in " << options_.outDir << "\n";
  // A refusal outranks a failed write in the status.
  if (refused_) return kRenderUsageStatus;
  if (!options_.sheet.empty() && !sheetFrames_.empty()) {
    const RgbPicture sheet = ContactSheet(sheetFrames_, columns_);
    if (const Status wrote = WritePng(options_.sheet, sheet); !wrote.Ok()) {
      std::cerr << "gbx render: " << wrote.Message() << "\n";
      writeFailed_ = true;
    }
  }
  if (trace_.Stream()) {
    // After a failed line the trace is not committed; a failed frame or sheet alone does not hold
    // it back.
    const Status wrote =
        traceFailed_ ? Status::Failure("cannot write " + options_.trace) : trace_.Commit();
    if (!wrote.Ok()) {
      std::cerr << "gbx render: " << wrote.Message() << "\n";
      writeFailed_ = true;
    }
  }
  return writeFailed_ ? kRenderFailedStatus : 0;
}

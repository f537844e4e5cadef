/*
 * Defines the "render" subcommand: it declares the options, checks how they combine, and plays a
 * show without a display while saving what it draws. The callback set by AddRenderCommand runs
 * after parsing and hands the filled options to RunRender, which passes layouts of monitors and
 * videos on to their own functions and plays a single screen itself. There the order matters:
 * output paths are checked first, then the show is prepared, the outputs are opened, frames are
 * played through a callback, and the outputs are finished. The helpers for the desktop picture,
 * trace lines, device pixels, label and progress bar have external linkage, so other sources can
 * call them. Results come back as exit statuses, where 0 is success.
 */
#include "apps/gbx/render_command.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "apps/gbx/headless_show.h"
#include "apps/gbx/png_writer.h"
#include "apps/gbx/render_monitors.h"
#include "apps/gbx/render_outputs.h"
#include "apps/gbx/video_render.h"
#include "engine/actors/actor_instance.h"
#include "engine/core/byte_stream.h"
#include "engine/core/services.h"
#include "engine/core/size_text.h"
#include "engine/imaging/image.h"
#include "engine/imaging/picture_fit.h"
#include "engine/imaging/text_label.h"
#include "engine/shell/frame_pacer.h"
#include "engine/shell/frame_rate_meter.h"
#include "engine/shell/saver_proc.h"
#include "engine/shell/viewer.h"
#include "platform/headless/atomic_file.h"
#ifndef _WIN32
#include "platform/posix/huge_pages.h"
#endif
#include "platform/headless/headless_audio.h"
#include "platform/headless/headless_device.h"
#include "platform/headless/headless_host.h"
#include "platform/headless/headless_presenter.h"
#include "platform/headless/headless_window.h"
#ifdef _WIN32
#include "platform/win32/win32_files.h"
#else
#include "platform/posix/posix_files.h"
#endif
#include "resources/saver_bitmap.h"

namespace {

// The largest frame count or interval (the counts are 32-bit).
constexpr int32_t kMaxCount = INT32_MAX;

}  // namespace

// The desktop picture as top-down blue-green-red pixels for the host.
Status LoadDesktop(const std::string& path, HeadlessHost& host) {
  // The reason of a failed PNG read is dropped on purpose, since the file may well be a BMP; only
  // when both attempts fail is one message given for the two.
  RgbPicture picture;
  if (!ReadPng(path, picture).Ok()) {
    // Not a PNG: try it as a BMP, the format of every picture of a movie.
    std::unique_ptr<FileStream> stream = FileStream::Open(path);
    if (!stream) {
      return Status::Failure("cannot open " + path);
    }
    Services services(host);
    if (std::unique_ptr<Image> frame = Image::LoadBmp(*stream, path.c_str(), services))
      picture = ToRgb(*frame);
    // One test covers both ways to fail: LoadBmp returned nothing, or ToRgb gave an empty picture
    // for a kind of image it does not convert.
    if (picture.width <= 0) {
      return Status::Failure(path + " is neither a PNG nor a readable BMP picture");
    }
  }
  host.desktopWidth = picture.width;
  host.desktopHeight = picture.height;
  host.desktopPixels.resize(picture.rgb.size());
  // Red and blue change places, as the picture is red first and the host wants blue first: 10, 20,
  // 30 becomes 30, 20, 10. Rows are packed without padding in both, so one running index is
  // enough. The bound i + 2 keeps the last access inside the buffer.
  for (size_t i = 0; i + 2 < picture.rgb.size(); i += 3) {
    host.desktopPixels[i + 0] = picture.rgb[i + 2];
    host.desktopPixels[i + 1] = picture.rgb[i + 1];
    host.desktopPixels[i + 2] = picture.rgb[i + 0];
  }
  return Status::Success();
}

// One trace line: the frame number and the state of every instance.
std::string TraceLine(int32_t frame, const Viewer* viewer, int32_t monitor) {
  // An ordered object keeps the keys in the order they are set, so traces of two runs can be
  // compared as text.
  nlohmann::ordered_json line;
  line["frame"] = frame;
  // Monitor 0 stands for a render of a single screen and leaves the key out; monitors of a layout
  // therefore need numbers from 1.
  if (monitor > 0) line["monitor"] = monitor;
  nlohmann::ordered_json instances = nlohmann::ordered_json::array();
  // Without a viewer the line still appears, with an empty instance list and no showType, so that
  // every traced frame has its line.
  if (viewer) {
    line["showType"] = viewer->show.nShowType;
    for (int32_t i = 0; i < viewer->cast.nActors; ++i) {
      const ActorInstance* actor = viewer->cast[i];
      // Empty slots are skipped, so "index" is the place in the cast and not in this list: with
      // slot 1 empty, the entries carry 0 and 2.
      if (!actor) continue;
      nlohmann::ordered_json a;
      a["index"] = i;
      a["state"] = static_cast<int32_t>(actor->nState);
      // An instance may have no motion. It then reports zeros, which keeps the same keys in every
      // entry but looks just like standing still at the origin.
      const Motion* m = actor->pMotion.get();
      a["x"] = m ? m->dX : 0.0;
      a["y"] = m ? m->dY : 0.0;
      a["heading"] = m ? m->dHeading : 0.0;
      a["speed"] = m ? m->dSpeed : 0.0;
      a["life"] = m ? m->nLife : 0;
      a["width"] = actor->nWidth;
      a["height"] = actor->nHeight;
      a["rotation"] = actor->dRotation;
      // -1 marks an instance that has no frame at present, since 0 could be a real frame index.
      a["frameIndex"] = actor->pFrame ? actor->pFrame->frameIndex : -1;
      a["drawItem"] = actor->nDrawItem;
      instances.push_back(std::move(a));
    }
  }
  line["instances"] = std::move(instances);
  // dump() without an indent gives a single line and no newline; the caller adds that.
  return line.dump();
}

// The visible screen of the device back-end.
RgbPicture DeviceScreen(const HeadlessDevice& device, int32_t width, int32_t height) {
  RgbPicture picture;
  picture.width = width;
  picture.height = height;
  // The cast comes first so that the whole product is computed in size_t rather than in 32 bits.
  picture.rgb.resize(size_t(width) * height * 3);
  uint8_t* p = picture.rgb.data();
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x, p += 3) {
      // The device keeps red in the lowest byte: 0x332211 is written as 11, 22, 33. Label colours
      // in StampFrameRate run the other way round, so the two loops cannot share their shifts.
      const uint32_t colour = device.ScreenPixel(x, y);
      p[0] = uint8_t(colour);
      p[1] = uint8_t(colour >> 8);
      p[2] = uint8_t(colour >> 16);
    }
  }
  return picture;
}

// The frame-rate label over the bottom-left corner of `picture`.
void StampFrameRate(RgbPicture& picture, double rate, int32_t scale) {
  // The label's scale follows from the picture's height and the show's scale. Rendering it first
  // gives the width and height needed to place it in the corner.
  const TextLabel label =
      RenderTextLabel(FrameRateText(rate), FrameRateLabelScale(picture.height, scale));
  const Rect at = FrameRateLabelRect(picture.width, picture.height, label.width, label.height);
  // The pixels are replaced, not blended, and nothing is clipped here, so the rectangle must lie
  // inside a picture whose `rgb` is already filled. Label coordinates start at the rectangle's own
  // corner.
  for (int32_t y = at.top; y < at.bottom; ++y) {
    for (int32_t x = at.left; x < at.right; ++x) {
      const uint32_t colour = label.At(x - at.left, y - at.top);
      uint8_t* p = picture.rgb.data() + (size_t(y) * size_t(picture.width) + size_t(x)) * 3;
      // Label colours hold red in bits 16 to 23: 0xFFCC00 is written as FF, CC, 00.
      p[0] = uint8_t(colour >> 16);
      p[1] = uint8_t(colour >> 8);
      p[2] = uint8_t(colour);
    }
  }
}

// A bar such as "[#####.....] 120/300" rewritten in place.
void ShowProgress(int32_t done, int32_t total) {
  constexpr int kBarWidth = 40;
  // 120 of 300 frames give 120 * 40 / 300 = 16 marks and 24 dots. The 64-bit product matters
  // because done * 40 would overflow 32 bits from about 53.7 million frames on. A total of 0 shows
  // a full bar instead of dividing by zero.
  const int filled = total > 0 ? int(int64_t(done) * kBarWidth / total) : kBarWidth;
  std::string bar(size_t(filled), '#');
  bar.append(size_t(kBarWidth - filled), '.');
  // The carriage return goes back to the start of the line, so each call draws over the last one.
  // The newline comes only with the final frame and lets later messages start on a fresh line.
  std::fprintf(stderr, "\r[%s] %d/%d", bar.c_str(), done, total);
  if (done == total) std::fputc('\n', stderr);
  std::fflush(stderr);
}

// The input that `output` is the same file as, or null.
const std::string* InputAt(const std::string& output, const std::vector<std::string>& inputs) {
  // The result points into `inputs`, so it is valid only while that vector lives and is not
  // changed. The first match wins.
  for (const std::string& input : inputs)
    if (SameFile(output, input)) return &input;
  return nullptr;
}

namespace {

// --backend by name, in any case: the help and the refusal speak of the
// names, not of the values they stand for.
CLI::Validator BackEndNames() {
  return CLI::Validator(
      [](std::string& value) {
        // The lower-case copy is used for comparing, while the message quotes what the user typed.
        // Taking unsigned char matters, as tolower is undefined for negative values.
        std::string name = value;
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        if (name != "memory" && name != "device") return "wants memory or device, not " + value;
        // Used with transform(), the validator rewrites the argument before it is converted: the
        // name becomes the number of the enum value as text, which CLI11 then parses into the
        // option. An empty return string means accepted; other text is the refusal.
        value = std::to_string(
            static_cast<int>(name == "memory" ? BackEndChoice::Memory : BackEndChoice::Device));
        return std::string();
      },
      "");
}

// --backdrop-fit by name, as the saver takes it.
CLI::Validator BackdropFitNames() {
  return CLI::Validator(
      [](std::string& value) {
        // The same scheme as BackEndNames, with ParseBackdropFit deciding which names exist, so
        // its message serves as the refusal.
        BackdropFit fit = BackdropFit::Stretch;
        if (const Status parsed = ParseBackdropFit(value, fit); !parsed.Ok())
          return parsed.Message();
        value = std::to_string(static_cast<int>(fit));
        return std::string();
      },
      "");
}

}  // namespace

int RunRender(const RenderOptions& o) {
#ifndef _WIN32
  // The screen-sized surfaces on huge pages where the system has them.
  InstallHugePageMemory();
#endif
  // Both branches come before the size test, so neither is held to the limits of --size here. If
  // both were set, the monitors would win; the command line refuses that pair earlier.
  if (!o.monitors.empty()) return RunMonitorsRender(o);
  if (!o.video.empty()) return RunVideoRender(o);
  if (o.width <= 0 || o.height <= 0 || o.width > 16384 || o.height > 16384)
    return RenderUsage("the size must be between 1x1 and 16384x16384");
  // An empty string means there is no objection; other text is the message shown as a usage error.
  if (const std::string refusal = SharedOptionsRefusal(o); !refusal.empty())
    return RenderUsage(refusal);
  // No output may be one of the show's inputs, whatever its spelling.
  const std::vector<std::string> inputs = {o.project, o.desktop};
  // The paths are dealt with before the show is loaded, so a refused output ends the command
  // before any frame is played.
  if (const int prepared = PrepareOutputs(o, inputs); prepared != 0) return prepared;

  // Declared ahead of the show that is given it, and therefore destroyed after it.
  HeadlessAudio audio;
  HeadlessShow show(o, audio);
  if (const Status prepared = show.Prepare(); !prepared.Ok()) {
    std::cerr << "gbx render: " << prepared.Message() << "\n";
    return kRenderFailedStatus;
  }

  // The preview is a single picture, so --frames has no say in it. The outputs and the player must
  // be given the same total.
  const int32_t total = o.preview ? 1 : o.frames;
  RenderOutputs outputs(o, total, inputs);
  if (const Status opened = outputs.Open(); !opened.Ok()) {
    std::cerr << "gbx render: " << opened.Message() << "\n";
    return kRenderFailedStatus;
  }

  // The bar is meant for a person watching: it needs a render longer than kLongRender and a
  // terminal on standard error, so redirected logs stay free of it.
  const bool progress = o.progress && !o.preview && o.frames > kLongRender && isatty(2);
  FrameRateMeter meter;
  // The callback runs after each frame is drawn, with frames counted from 0, and returning false
  // ends the show early. It borrows the locals by reference, which works because Play returns
  // before they go out of scope.
  show.Play(total, [&](int32_t frame) {
    // The show's own clock, not the machine's: frame k is shown at k saver
    // periods, so that the label is the same on every render.
    meter.Frame(int64_t(frame) * kDefaultFrameDelayMicros);
    // Every frame is traced, also those that --every leaves out as pictures.
    if (outputs.Traces()) outputs.Trace(TraceLine(frame, show.ShowViewer(), 0) + "\n");
    // The screen is copied only for frames that are wanted, which spares that work on the others.
    // The label goes onto this copy, so it never gets into the show's own surfaces.
    if (outputs.WantsPicture(frame)) {
      RgbPicture picture = show.Screen();
      if (o.showFps && !o.preview && picture.width > 0)
        StampFrameRate(picture, meter.Rate(), show.scale);
      outputs.Frame(frame, picture);
    }
    // The next frame drawn is frame + 1.
    if (o.loseSurfacesAt > 0 && frame + 1 == o.loseSurfacesAt) show.device.LoseAll();
    // `frame` starts at 0, so the number of frames done is one more; the last call reaches `total`
    // and ends the line.
    if (progress) ShowProgress(frame + 1, total);
    return !outputs.Stopped();
  });

  // Finish runs even if the show broke off, so the outputs are closed in every case. A usage
  // status is returned at once; otherwise a failure of the show takes precedence over the outputs'
  // own status.
  const int written = outputs.Finish();
  if (written == kRenderUsageStatus) return written;
  if (show.session.services.Failed()) {
    std::cerr << "gbx render: " << ShowEndLine(show.session) << "\n";
    return kRenderFailedStatus;
  }
  return written;
}

void AddRenderCommand(CLI::App& app, CommandWork work) {
  // CLI11 keeps references to these values and fills them while parsing, after this function has
  // returned. Shared ownership, with copies held by the callback, keeps them alive until then.
  auto options = std::make_shared<RenderOptions>();
  auto size = std::make_shared<std::string>("1024x768");
  auto scale = std::make_shared<std::string>("1");
  CLI::App* render = app.add_subcommand(
      "render", "Play a movie headless through the saver and write its frames as PNG files");
  render->add_option("project", options->project, "The project file (.apj) or package")->required();
  // The option handles kept here let the callback ask count(), which tells a value typed by the
  // user from the default.
  CLI::Option* sizeOption =
      render->add_option("--size", *size, "Screen size WxH")->default_val("1024x768");
  render
      ->add_option("--scale", *scale,
                   "Play on a screen N times smaller, each pixel an N x N block (1 to 8), or "
                   "auto: the largest N that keeps the height at least 1080")
      ->default_val("1")
      ->type_name("N|auto");
  // The empty description stops the validator from adding its own text to the help, where
  // type_name already lists the choices.
  render->add_option("--bits", options->bits, "Display depth: 8, 16, 24 or 32")
      ->default_val(32)
      ->check(CLI::IsMember({8, 16, 24, 32}).description(""))
      ->type_name("8|16|24|32");
  // Kept so that --seconds can exclude it: the length is given either in frames or in time.
  CLI::Option* framesOption =
      render->add_option("--frames", options->frames, "Frames to play (with --video: of the file)")
          ->default_val(100)
          ->check(CLI::Range(1, kMaxCount, "POSITIVE"));
  CLI::Option* everyOption = render->add_option("--every", options->every, "Write every K-th frame")
                                 ->default_val(1)
                                 ->check(CLI::Range(1, kMaxCount, "POSITIVE"));
  render->add_option("--out", options->outDir, "Folder for the frame PNGs");
  render->add_option("--sheet", options->sheet, "Contact sheet of the written frames (PNG)");
  render->add_option("--desktop", options->desktop,
                     "Picture (PNG or BMP) standing for the desktop (backdrop mode 1)");
  render->add_option("--trace", options->trace,
                     "JSON lines: every instance's state, one line per frame");
  render->add_flag("--preview", options->preview, "Render the preview picture instead");
  render->add_flag("--fps", options->showFps,
                   "Draw the frame-rate label in the corner of every written frame: the saver's "
                   "default rate, frames counted on the show's own clock");
  // Without this option the back-end keeps its initial value, because the validator only runs on
  // text the user gives.
  render
      ->add_option("--backend", options->backEnd,
                   "The display's back-end: memory or device (by default the device at 16 and "
                   "24 bits, memory at 8 and 32)")
      ->transform(BackEndNames())
      ->type_name("memory|device");
  render
      ->add_option("--backdrop-fit", options->backdropFit,
                   "How the backdrop picture meets the screen: stretch (each side scaled on its "
                   "own, the default), fill (uniform, the overflow cropped) or fit (uniform, "
                   "bars of the picture's edge colour)")
      ->transform(BackdropFitNames())
      ->type_name("stretch|fill|fit");
  render
      ->add_option("--lose-surfaces-at", options->loseSurfacesAt,
                   "Lose every device surface just before frame N is drawn, as a reset of the "
                   "device does (the show restores them)")
      ->check(CLI::Range(1, kMaxCount, "POSITIVE"));
  render
      ->add_option("--monitors", options->monitors,
                   "A layout of monitors WxH+X+Y,WxH+X+Y,... (X, Y may be negative): the frames "
                   "are its virtual screen, black where no monitor is, one show per monitor at "
                   "its own size")
      ->type_name("LAYOUT");
  render->add_flag("--span", options->span,
                   "With --monitors: one show over the layout's bounding box, each monitor "
                   "showing its part (on the memory back-end: one device surface cannot span "
                   "monitors)");
  CLI::Option* videoOption =
      render
          ->add_option("--video", options->video,
                       "Write the show as one video file: .webm (VP9 and Opus), .mp4 (H.264 and "
                       "AAC), .gif (a palette of its frames, dithered) or .apng (lossless), by "
                       "its name")
          ->type_name("FILE");
  // The check accepts only numbers above 0, so a value above 0 later on means that the option was
  // given.
  render
      ->add_option("--seconds", options->seconds,
                   "With --video: the file's length in seconds, in place of --frames")
      ->check(CLI::PositiveNumber.description(""))
      ->excludes(framesOption);
  render
      ->add_option("--video-fps", options->videoFps,
                   "With --video: the file's frames a second (by default the saver's 60, 50 for "
                   "a GIF); each is the show's frame on screen at its time")
      ->check(CLI::Range(1, 240, "1 to 240"));
  render->add_flag("--loop", options->loop,
                   "With --video: end the clip where it starts, at the last frame up to the "
                   "length asked for after which the show stands as at its first; refused when "
                   "the show never comes back");
  // The flag is negative and the option field positive, so it is parsed into its own variable and
  // turned round in the callback.
  auto noSound = std::make_shared<bool>(false);
  render->add_flag("--no-sound", *noSound,
                   "With --video: leave out the sound track (.gif and .apng carry none)");
  // The checks throw RuntimeError with the status from RenderUsage, which ends parsing with that
  // exit code. They run in order, so only the first conflict is reported.
  render->callback([options, size, sizeOption, scale, work, videoOption, everyOption, noSound]() {
    options->sound = !*noSound;
    // The size text always holds something because of its default, so only count() shows that
    // --size was really given along with a layout.
    if (!options->monitors.empty() && sizeOption->count() > 0)
      throw CLI::RuntimeError(RenderUsage("--monitors gives the screen's size: leave out --size"));
    if (options->span && options->monitors.empty())
      throw CLI::RuntimeError(
          RenderUsage("--span spans the monitors of --monitors: give a layout"));
    int32_t w = 0, h = 0;
    // The default text goes through the same parser, so width and height are set on every path
    // that gets past this point.
    if (!ParseSize(*size, w, h))
      throw CLI::RuntimeError(RenderUsage("--size wants WxH, such as 1024x768"));
    if (const Status parsed = ParseShowScale(*scale, options->scale); !parsed.Ok())
      throw CLI::RuntimeError(RenderUsage("--scale: " + parsed.Message()));
    options->width = w;
    options->height = h;
    // A render that writes nothing shows nobody anything: a usage error, and
    // one that a command line in the docs cannot hide.
    if (options->outDir.empty() && options->sheet.empty() && options->trace.empty() &&
        options->video.empty())
      throw CLI::RuntimeError(
          RenderUsage("nothing to write: give --out, --sheet, --trace or --video"));
    if (videoOption->count() > 0 && (!options->monitors.empty() || !options->outDir.empty() ||
                                     !options->sheet.empty() || !options->trace.empty()))
      throw CLI::RuntimeError(RenderUsage(
          "--video writes the show alone: leave out --out, --sheet, --trace and --monitors"));
    // --every also has a default, 1, so again count() decides: even a typed "--every 1" is refused
    // beside --video.
    if (videoOption->count() > 0 && everyOption->count() > 0)
      throw CLI::RuntimeError(
          RenderUsage("--every picks frame files; a video's frames are picked by --video-fps"));
    // The options that only make sense for a video are refused without one, rather than being
    // ignored. `sound` is true unless --no-sound was given.
    if (videoOption->count() == 0 &&
        (options->seconds > 0 || options->videoFps > 0 || options->loop || !options->sound))
      throw CLI::RuntimeError(
          RenderUsage("--seconds, --video-fps, --loop and --no-sound belong to --video"));
    // In this mode the command line has passed every check above, and the function leaves before
    // any file is opened or written.
    if (work == CommandWork::CheckOnly) return;
    const int status = RunRender(*options);
    // A status other than 0 becomes the exit code of the program through the exception; success
    // simply returns.
    if (status != 0) throw CLI::RuntimeError(status);
  });
}

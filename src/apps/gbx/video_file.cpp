/*
 * Encodes pictures and sound into a WebM, MP4, GIF or APNG file through FFmpeg, writing into an
 * AtomicFile. The order is Open, then AddFrame and AddSound as the show goes on, then Finish. A
 * GIF needs a pass before that: its pictures go through AddPaletteFrame, and Open turns what was
 * gathered into one palette for the whole video. Pictures are converted or filtered as the format
 * needs, and State::Encode then passes both pictures and sound through their encoder to the muxer.
 * All of them share one State, whose counters give frames and samples their times.
 */
#include "apps/gbx/video_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "apps/gbx/sound_track.h"
#include "platform/headless/atomic_file.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace {

constexpr int kIoBuffer = 1 << 16;

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// The AtomicFile's temporary as FFmpeg's output: written, and sought where
// a muxer goes back to fill in sizes.
int WriteOut(void* opaque, uint8_t* data, int size) {
  // FFmpeg expects the number of bytes taken or a negative error code; a short write counts as a
  // failure.
  return static_cast<AtomicFile*>(opaque)->Write(data, size_t(size)) ? size : AVERROR(EIO);
}

int64_t SeekOut(void* opaque, int64_t offset, int whence) {
  std::FILE* file = static_cast<AtomicFile*>(opaque)->Stream();
  // FFmpeg asks for the file's size this way. The position must be the same afterwards, or the
  // next write would land at the end.
  if (whence & AVSEEK_SIZE) {
    const off_t here = ftello(file);
    if (here < 0 || fseeko(file, 0, SEEK_END) != 0) return -1;
    const off_t size = ftello(file);
    return fseeko(file, here, SEEK_SET) == 0 ? int64_t(size) : -1;
  }
  // A flag for FFmpeg alone, which fseeko would not know.
  whence &= ~AVSEEK_FORCE;
  if (fseeko(file, off_t(offset), whence) != 0) return -1;
  return int64_t(ftello(file));
}

const char* MuxerOf(VideoKind kind) {
  switch (kind) {
    case VideoKind::WebM:
      return "webm";
    case VideoKind::Mp4:
      return "mp4";
    case VideoKind::Gif:
      return "gif";
    case VideoKind::Apng:
      return "apng";
  }
  // Reached just by a value outside the enum.
  return "webm";
}

// One filter graph: buffer sources by name, the description between them
// and one sink.
struct Graph {
  AVFilterGraph* graph = nullptr;
  // The graph owns its filters, so these pointers and `sink` are borrowed and end with it.
  std::vector<AVFilterContext*> sources;
  AVFilterContext* sink = nullptr;
  ~Graph() { avfilter_graph_free(&graph); }

  // `inputs`: "name=buffer arguments" for each source, linked to the labels
  // of `description` of that name; its output goes to the sink.
  [[nodiscard]] bool Make(const std::vector<std::pair<std::string, std::string>>& inputs,
                          const std::string& description) {
    graph = avfilter_graph_alloc();
    if (!graph) return false;
    // Has to be set before the first filter is created to take effect.
    graph->nb_threads = 1;
    AVFilterInOut* outs = nullptr;
    // Walked backwards because both the vector and the linked list grow at the front. So
    // sources[0] is the first of `inputs`, which the callers rely on.
    for (auto it = inputs.rbegin(); it != inputs.rend(); ++it) {
      AVFilterContext* source = nullptr;
      if (avfilter_graph_create_filter(&source, avfilter_get_by_name("buffer"), it->first.c_str(),
                                       it->second.c_str(), nullptr, graph) < 0)
        return false;
      sources.insert(sources.begin(), source);
      AVFilterInOut* out = avfilter_inout_alloc();
      if (!out) return false;
      // Copied with FFmpeg's allocator, since avfilter_inout_free frees the name.
      out->name = av_strdup(it->first.c_str());
      out->filter_ctx = source;
      out->pad_idx = 0;
      out->next = outs;
      outs = out;
    }
    if (avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr,
                                     nullptr, graph) < 0)
      return false;
    // The ends are named from outside the description: its open output "out" is the sink's input,
    // while the sources' outputs feed its open inputs.
    AVFilterInOut* in = avfilter_inout_alloc();
    if (!in) return false;
    in->name = av_strdup("out");
    in->filter_ctx = sink;
    in->pad_idx = 0;
    in->next = nullptr;
    const int parsed = avfilter_graph_parse_ptr(graph, description.c_str(), &in, &outs, nullptr);
    // Parsing takes the ends it has linked off both lists; what is left over is freed here,
    // whether it succeeded or not.
    avfilter_inout_free(&in);
    avfilter_inout_free(&outs);
    return parsed >= 0 && avfilter_graph_config(graph, nullptr) >= 0;
  }
};

// For 320 x 200 at 25 frames a second this gives
// "video_size=320x200:pix_fmt=N:time_base=1/25:pixel_aspect=1/1", N being the number of the
// format. With that time base a presentation time is simply a frame number.
std::string BufferArguments(int32_t width, int32_t height, int32_t fps, AVPixelFormat format) {
  return "video_size=" + std::to_string(width) + "x" + std::to_string(height) +
         ":pix_fmt=" + std::to_string(int(format)) + ":time_base=1/" + std::to_string(fps) +
         ":pixel_aspect=1/1";
}

// `picture` as a frame of rgb24 with presentation time `pts`.
AVFrame* RgbFrame(const RgbPicture& picture, int64_t pts) {
  AVFrame* frame = av_frame_alloc();
  if (!frame) return nullptr;
  frame->format = AV_PIX_FMT_RGB24;
  frame->width = picture.width;
  frame->height = picture.height;
  if (av_frame_get_buffer(frame, 0) < 0) {
    av_frame_free(&frame);
    return nullptr;
  }
  // The picture's rows are packed, 3 bytes a pixel, but FFmpeg may pad its own: 101 pixels are 303
  // bytes here and can be more in the frame. Hence the copy by row.
  const size_t row = size_t(picture.width) * 3;
  for (int32_t y = 0; y < picture.height; ++y)
    std::memcpy(frame->data[0] + size_t(y) * size_t(frame->linesize[0]),
                picture.rgb.data() + size_t(y) * row, row);
  frame->pts = pts;
  return frame;
}

}  // namespace

// All that lives from Open to Finish. The streams belong to the muxer; the other raw pointers are
// freed in the destructor, which accepts a State that was filled halfway.
struct VideoFile::State {
  VideoFormat format;
  AVFormatContext* muxer = nullptr;
  AVIOContext* io = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* videoStream = nullptr;
  AVStream* audioStream = nullptr;
  SwsContext* toYuv = nullptr;
  AVFrame* yuv = nullptr;
  AVPacket* packet = nullptr;
  // The number of the next picture. It counts the palette pass first and starts again at 0 in
  // Open.
  int64_t videoPts = 0;
  // The samples sent to the encoder so far, which is the time of the next sound frame.
  int64_t audioPts = 0;
  std::vector<float> pending;  // sound pairs not yet a whole encoder frame
  // A GIF: the palette graph, fed in the first pass, and its one picture.
  std::unique_ptr<Graph> paletteGraph;
  AVFrame* palette = nullptr;
  std::unique_ptr<Graph> useGraph;
  bool headerWritten = false;

  ~State() {
    if (muxer) {
      avformat_free_context(muxer);
    }
    if (io) {
      // The buffer is freed through the context, as FFmpeg may have replaced the one given to it
      // in Open. Freeing the context alone would leave the buffer behind.
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    sws_freeContext(toYuv);
    av_frame_free(&yuv);
    av_frame_free(&palette);
    av_packet_free(&packet);
  }

  // Sends `frame` (null: the end) to `codec` and writes what comes out.
  [[nodiscard]] Status Encode(AVCodecContext* codec, AVStream* stream, const AVFrame* frame) {
    int sent = avcodec_send_frame(codec, frame);
    // Ending an encoder that has already been ended is no error.
    if (sent < 0 && !(frame == nullptr && sent == AVERROR_EOF))
      return Status::Failure("the encoder refused a frame: " + AvError(sent));
    for (;;) {
      const int got = avcodec_receive_packet(codec, packet);
      // The encoder wants more input, or has handed out everything after the end. One frame can
      // yield no packet at all or several, as encoders may look ahead.
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) break;
      if (got < 0) return Status::Failure("the encoder failed: " + AvError(got));
      // Encoders count in frames or samples, while the muxer may have chosen another unit for the
      // stream. With a stream unit of 1/1000, frame 5 at 25 frames a second becomes 200.
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      // Takes over the packet's data and leaves the packet blank, ready for the next round. It
      // also puts sound and pictures in order of time.
      const int wrote = av_interleaved_write_frame(muxer, packet);
      if (wrote < 0) return Status::Failure("cannot write the video: " + AvError(wrote));
    }
    return Status::Success();
  }

  // The frames the GIF's filters hand out, encoded.
  [[nodiscard]] Status DrainGif() {
    AVFrame* out = av_frame_alloc();
    if (!out) return Status::Failure("out of memory for the video");
    Status status = Status::Success();
    while (status.Ok() && av_buffersink_get_frame(useGraph->sink, out) >= 0) {
      // Numbered afresh as they come out, in the encoder's unit of one frame.
      out->pts = videoPts++;
      status = Encode(video, videoStream, out);
      av_frame_unref(out);
    }
    av_frame_free(&out);
    return status;
  }
};

VideoFile::VideoFile() : state_(std::make_unique<State>()) {}
VideoFile::~VideoFile() = default;

Status VideoFile::AddPaletteFrame(const RgbPicture& picture, const VideoFormat& format) {
  State& s = *state_;
  if (!s.paletteGraph) {
    s.paletteGraph = std::make_unique<Graph>();
    if (!s.paletteGraph->Make(
            {{"in", BufferArguments(format.width, format.height, format.fps, AV_PIX_FMT_RGB24)}},
            "[in]palettegen=stats_mode=full[out]"))
      return Status::Failure("cannot set up FFmpeg's palettegen filter");
  }
  AVFrame* frame = RgbFrame(picture, s.videoPts++);
  if (!frame) return Status::Failure("out of memory for the video");
  // On success the filter takes the picture's data and leaves an empty frame; on failure the frame
  // is untouched. Freeing it afterwards is right either way.
  const int added = av_buffersrc_add_frame(s.paletteGraph->sources[0], frame);
  av_frame_free(&frame);
  if (added < 0) return Status::Failure("the palette filter refused a frame: " + AvError(added));
  return Status::Success();
}

// Sets up the whole chain: the GIF's filters, the muxer and its output, the encoders, the header
// and the colour conversion. `out` is kept by address, so it must stay alive until Finish has
// returned.
Status VideoFile::Open(AtomicFile& out, const VideoFormat& format) {
  State& s = *state_;
  s.format = format;
  s.videoPts = 0;
  if (format.kind == VideoKind::Gif) {
    // The palette, made at the end of the first pass.
    if (!s.paletteGraph) return Status::Failure("a GIF needs its palette pass first");
    // The null frame ends the input. palettegen gives out its palette only then, as it has to see
    // all the pictures first.
    if (av_buffersrc_add_frame(s.paletteGraph->sources[0], nullptr) < 0)
      return Status::Failure("the palette filter cannot end");
    s.palette = av_frame_alloc();
    if (!s.palette || av_buffersink_get_frame(s.paletteGraph->sink, s.palette) < 0)
      return Status::Failure("FFmpeg's palettegen made no palette");
    s.useGraph = std::make_unique<Graph>();
    const std::string paletteArguments = BufferArguments(
        s.palette->width, s.palette->height, format.fps, AVPixelFormat(s.palette->format));
    // Dithered onto the palette; only the pixels that change are matched
    // again, which keeps still parts still from frame to frame.
    if (!s.useGraph->Make(
            {{"in", BufferArguments(format.width, format.height, format.fps, AV_PIX_FMT_RGB24)},
             {"pal", paletteArguments}},
            "[in][pal]paletteuse=dither=sierra2_4a:diff_mode=rectangle[out]"))
      return Status::Failure("cannot set up FFmpeg's paletteuse filter");
    // The palette is sent once and its input ended, so the same palette serves for all the
    // pictures.
    if (av_buffersrc_add_frame(s.useGraph->sources[1], s.palette) < 0 ||
        av_buffersrc_add_frame(s.useGraph->sources[1], nullptr) < 0)
      return Status::Failure("the paletteuse filter refused the palette");
  }

  if (avformat_alloc_output_context2(&s.muxer, nullptr, MuxerOf(format.kind), nullptr) < 0 ||
      !s.muxer)
    return Status::Failure(std::string("this FFmpeg cannot write ") + MuxerOf(format.kind));
  auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBuffer));
  s.io =
      buffer ? avio_alloc_context(buffer, kIoBuffer, 1, &out, nullptr, WriteOut, SeekOut) : nullptr;
  if (!s.io) {
    // Until the context exists, the buffer has no other owner.
    av_free(buffer);
    return Status::Failure("out of memory for the video");
  }
  s.muxer->pb = s.io;
  s.packet = av_packet_alloc();
  if (!s.packet) return Status::Failure("out of memory for the video");

  const char* videoCodec = "libvpx-vp9";
  AVPixelFormat pixels = AV_PIX_FMT_YUV420P;
  if (format.kind == VideoKind::Mp4) videoCodec = "libx264";
  if (format.kind == VideoKind::Gif) {
    videoCodec = "gif";
    pixels = AV_PIX_FMT_PAL8;
  }
  if (format.kind == VideoKind::Apng) {
    videoCodec = "apng";
    pixels = AV_PIX_FMT_RGB24;
  }
  const AVCodec* codec = avcodec_find_encoder_by_name(videoCodec);
  if (!codec) return Status::Failure(std::string("this FFmpeg has no ") + videoCodec + " encoder");
  s.videoStream = avformat_new_stream(s.muxer, nullptr);
  s.video = avcodec_alloc_context3(codec);
  if (!s.videoStream || !s.video) return Status::Failure("out of memory for the video");
  s.video->width = format.width;
  s.video->height = format.height;
  s.video->pix_fmt = pixels;
  s.video->time_base = AVRational{1, format.fps};
  s.video->framerate = AVRational{format.fps, 1};
  s.video->sample_aspect_ratio = AVRational{1, 1};
  // hardware_concurrency may return 0 when it does not know, which counts as one core; 16 cores
  // give 8 threads.
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  s.video->thread_count = int(std::min(cores, 8u));
  AVDictionary* options = nullptr;
  if (format.kind == VideoKind::WebM) {
    // Constant quality, at the encoder's quick setting: about half the time
    // of its "good" one for a file some 15 % larger. Tiles and their rows
    // on every core.
    av_dict_set(&options, "crf", "32", 0);
    // With a bit rate of 0 the crf value alone sets the quality; otherwise the rate would act as a
    // ceiling.
    av_dict_set(&options, "b", "0", 0);
    av_dict_set(&options, "deadline", "realtime", 0);
    av_dict_set(&options, "cpu-used", "6", 0);
    av_dict_set(&options, "row-mt", "1", 0);
    av_dict_set(&options, "tile-columns", "2", 0);
  } else if (format.kind == VideoKind::Mp4) {
    av_dict_set(&options, "crf", "20", 0);
    av_dict_set(&options, "preset", "veryfast", 0);
  }
  // Some containers, MP4 among them, keep the codec's setup data in their header and not in the
  // stream. The encoder has to know before it is opened.
  if (s.muxer->oformat->flags & AVFMT_GLOBALHEADER) s.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  const int opened = avcodec_open2(s.video, codec, &options);
  av_dict_free(&options);
  if (opened < 0)
    return Status::Failure(std::string("cannot start the ") + videoCodec +
                           " encoder: " + AvError(opened));
  // Copied after opening, because the encoder creates its setup data then.
  if (avcodec_parameters_from_context(s.videoStream->codecpar, s.video) < 0)
    return Status::Failure("cannot describe the video stream");
  // This is a wish: writing the header may change it, which is why Encode rescales.
  s.videoStream->time_base = s.video->time_base;
  s.videoStream->avg_frame_rate = s.video->framerate;

  if (format.sound) {
    const char* audioCodec = format.kind == VideoKind::Mp4 ? "aac" : "libopus";
    const AVCodec* sound = avcodec_find_encoder_by_name(audioCodec);
    if (!sound)
      return Status::Failure(std::string("this FFmpeg has no ") + audioCodec + " encoder");
    s.audioStream = avformat_new_stream(s.muxer, nullptr);
    s.audio = avcodec_alloc_context3(sound);
    if (!s.audioStream || !s.audio) return Status::Failure("out of memory for the sound");
    s.audio->sample_rate = kSoundRate;
    s.audio->ch_layout = AV_CHANNEL_LAYOUT_STEREO;
    // Interleaved pairs where the encoder takes them, else a plane a side.
    s.audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
    // AddSound handles these two layouts and no other.
    for (const AVSampleFormat* f = sound->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f)
      if (*f == AV_SAMPLE_FMT_FLT) s.audio->sample_fmt = AV_SAMPLE_FMT_FLT;
    s.audio->bit_rate = 160000;
    s.audio->time_base = AVRational{1, kSoundRate};
    if (s.muxer->oformat->flags & AVFMT_GLOBALHEADER) s.audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int started = avcodec_open2(s.audio, sound, nullptr);
    if (started < 0)
      return Status::Failure(std::string("cannot start the ") + audioCodec +
                             " encoder: " + AvError(started));
    if (avcodec_parameters_from_context(s.audioStream->codecpar, s.audio) < 0)
      return Status::Failure("cannot describe the sound stream");
    s.audioStream->time_base = s.audio->time_base;
  }

  AVDictionary* muxing = nullptr;
  // A GIF or an APNG plays on without end: a loop is what they are for.
  if (format.kind == VideoKind::Gif) av_dict_set(&muxing, "loop", "0", 0);
  if (format.kind == VideoKind::Apng) av_dict_set(&muxing, "plays", "0", 0);
  // The streams must be complete by now, since the header describes them. Packets can be written
  // from here on.
  const int header = avformat_write_header(s.muxer, &muxing);
  av_dict_free(&muxing);
  if (header < 0) return Status::Failure("cannot start the video file: " + AvError(header));
  s.headerWritten = true;

  // The GIF and APNG paths leave `toYuv` null, and AddFrame chooses its way by that.
  if (pixels == AV_PIX_FMT_YUV420P) {
    s.toYuv =
        sws_getContext(format.width, format.height, AV_PIX_FMT_RGB24, format.width, format.height,
                       AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
    s.yuv = av_frame_alloc();
    if (!s.toYuv || !s.yuv) return Status::Failure("cannot set up the colour conversion");
    s.yuv->format = AV_PIX_FMT_YUV420P;
    s.yuv->width = format.width;
    s.yuv->height = format.height;
    if (av_frame_get_buffer(s.yuv, 0) < 0) return Status::Failure("out of memory for the video");
  }
  return Status::Success();
}

Status VideoFile::AddFrame(const RgbPicture& picture) {
  State& s = *state_;
  if (picture.width != s.format.width || picture.height != s.format.height)
    return Status::Failure("a frame of another size than the video's");
  if (s.format.kind == VideoKind::Gif) {
    // The number is not advanced here; DrainGif does so as pictures leave the filter.
    AVFrame* frame = RgbFrame(picture, s.videoPts);
    if (!frame) return Status::Failure("out of memory for the video");
    const int added = av_buffersrc_add_frame(s.useGraph->sources[0], frame);
    av_frame_free(&frame);
    if (added < 0) return Status::Failure("the paletteuse filter refused a frame");
    return s.DrainGif();
  }
  if (s.toYuv) {
    // The encoder may still hold the last picture for looking ahead. This gives `yuv` a buffer of
    // its own in that case, so that the picture held is not painted over.
    if (av_frame_make_writable(s.yuv) < 0) return Status::Failure("out of memory for the video");
    const uint8_t* rows[1] = {picture.rgb.data()};
    const int stride[1] = {picture.width * 3};
    sws_scale(s.toYuv, rows, stride, 0, picture.height, s.yuv->data, s.yuv->linesize);
    s.yuv->pts = s.videoPts++;
    return s.Encode(s.video, s.videoStream, s.yuv);
  }
  AVFrame* frame = RgbFrame(picture, s.videoPts++);
  if (!frame) return Status::Failure("out of memory for the video");
  Status encoded = s.Encode(s.video, s.videoStream, frame);
  av_frame_free(&frame);
  return encoded;
}

// Gathers sound until it fills whole encoder frames. Null `pairs` mean the end and send the short
// rest too, so Finish passes null and no sound may follow it.
Status VideoFile::AddSound(const float* pairs, int64_t count) {
  State& s = *state_;
  if (!s.audio) return Status::Success();
  s.pending.insert(s.pending.end(), pairs, pairs + count * 2);
  // An encoder that takes frames of any length reports 0, and 1024 is used then. With 1024, a
  // first call of 800 pairs sends nothing; a second makes 1600, sends 1024 and keeps 576.
  const int size = s.audio->frame_size > 0 ? s.audio->frame_size : 1024;
  // Counted in floats, two to a pair. The sent part is removed once at the end, which avoids
  // moving the rest after each frame.
  size_t used = 0;
  Status status = Status::Success();
  // Whole encoder frames now; the rest waits for more (or for the end).
  auto sendFrame = [&](int samples) {
    AVFrame* frame = av_frame_alloc();
    if (!frame) return Status::Failure("out of memory for the sound");
    frame->nb_samples = samples;
    frame->format = s.audio->sample_fmt;
    frame->sample_rate = kSoundRate;
    (void)av_channel_layout_copy(&frame->ch_layout, &s.audio->ch_layout);
    if (av_frame_get_buffer(frame, 0) < 0) {
      av_frame_free(&frame);
      return Status::Failure("out of memory for the sound");
    }
    const float* from = s.pending.data() + used;
    if (s.audio->sample_fmt == AV_SAMPLE_FMT_FLT) {
      std::memcpy(frame->data[0], from, size_t(samples) * 2 * sizeof(float));
    } else {
      auto* left = reinterpret_cast<float*>(frame->data[0]);
      auto* right = reinterpret_cast<float*>(frame->data[1]);
      for (int i = 0; i < samples; ++i) {
        left[i] = from[2 * i];
        right[i] = from[2 * i + 1];
      }
    }
    // The time base is one sample, so the running count is the time.
    frame->pts = s.audioPts;
    s.audioPts += samples;
    used += size_t(samples) * 2;
    Status encoded = s.Encode(s.audio, s.audioStream, frame);
    av_frame_free(&frame);
    return encoded;
  };
  const bool last = pairs == nullptr;
  while (status.Ok() && s.pending.size() - used >= size_t(size) * 2) status = sendFrame(size);
  // Encoders with a fixed frame length accept a shorter one only as the last.
  if (status.Ok() && last && s.pending.size() > used)
    status = sendFrame(int((s.pending.size() - used) / 2));
  s.pending.erase(s.pending.begin(), s.pending.begin() + std::ptrdiff_t(used));
  return status;
}

// Empties each stage in the order the data runs through them: the GIF's filter, the video encoder,
// the pending sound, the sound encoder. The trailer comes after the last packet, as it completes
// the file's index and sizes.
Status VideoFile::Finish() {
  State& s = *state_;
  if (!s.headerWritten) return Status::Failure("the video was never started");
  if (s.format.kind == VideoKind::Gif) {
    if (av_buffersrc_add_frame(s.useGraph->sources[0], nullptr) < 0)
      return Status::Failure("the paletteuse filter cannot end");
    if (Status drained = s.DrainGif(); !drained.Ok()) return drained;
  }
  if (Status flushed = s.Encode(s.video, s.videoStream, nullptr); !flushed.Ok()) return flushed;
  if (s.audio) {
    if (Status rest = AddSound(nullptr, 0); !rest.Ok()) return rest;
    if (Status flushed = s.Encode(s.audio, s.audioStream, nullptr); !flushed.Ok()) return flushed;
  }
  const int trailer = av_write_trailer(s.muxer);
  // Hands the bytes still buffered to the AtomicFile. A failed write may show just in `error`, so
  // that is checked beside the trailer's own result.
  avio_flush(s.io);
  if (trailer < 0 || s.io->error < 0)
    return Status::Failure("cannot end the video file: " +
                           AvError(trailer < 0 ? trailer : s.io->error));
  return Status::Success();
}

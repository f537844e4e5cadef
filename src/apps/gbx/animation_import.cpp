// DecodeAnimation through FFmpeg: its GIF and APNG demuxers split the file
// into frames, and its decoders composite each onto the canvas (GIF disposal,
// APNG blending and disposal), so that every frame comes out whole.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "apps/gbx/animation_file.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

namespace {

// The file's bytes, read by the demuxer through its I/O callbacks.
struct MemoryInput {
  // Borrowed, not owned: the vector must outlive the I/O context that reads from it.
  const std::vector<uint8_t>* bytes;
  // The next byte to read; both callbacks keep it from 0 to the vector's size.
  size_t at = 0;
};

// Hands out at most what is left, so a read near the end may be short; the end itself is reported
// as AVERROR_EOF, not as a count of 0.
int ReadInput(void* opaque, uint8_t* buffer, int size) {
  auto& in = *static_cast<MemoryInput*>(opaque);
  const size_t left = in.bytes->size() - in.at;
  if (left == 0) return AVERROR_EOF;
  const size_t count = std::min(left, size_t(size));
  std::memcpy(buffer, in.bytes->data() + in.at, count);
  in.at += count;
  return int(count);
}

int64_t SeekInput(void* opaque, int64_t offset, int whence) {
  auto& in = *static_cast<MemoryInput*>(opaque);
  const int64_t size = int64_t(in.bytes->size());
  // FFmpeg asks for the total size this way; the position must not move.
  if (whence & AVSEEK_SIZE) return size;
  int64_t to = offset;
  // The mask drops flags such as AVSEEK_FORCE that may be added to the origin. SEEK_SET needs no
  // branch, since the offset is then already absolute.
  if ((whence & 3) == SEEK_CUR) to += int64_t(in.at);
  if ((whence & 3) == SEEK_END) to += size;
  // A seek to exactly the end is allowed; the next read then gives AVERROR_EOF.
  if (to < 0 || to > size) return AVERROR(EINVAL);
  in.at = size_t(to);
  return to;
}

std::string ErrorText(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, text, sizeof text);
  return text;
}

struct FormatCloser {
  void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct IoCloser {
  void operator()(AVIOContext* io) const {
    // The buffer is taken from the context because libavformat may have replaced the one it was
    // given, and avio_context_free does not free it.
    av_freep(&io->buffer);
    avio_context_free(&io);
  }
};
struct CodecCloser {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameCloser {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketCloser {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};

// The decoded frame as blue-green-red-opacity pixels. The formats the GIF and
// PNG decoders give for 8-bit pictures are converted here, exactly; any other
// (16-bit channels) goes through swscale.
[[nodiscard]] bool ToBgra(const AVFrame& frame, BgraPicture& out) {
  out.width = frame.width;
  out.height = frame.height;
  out.bgra.assign(size_t(frame.width) * size_t(frame.height) * 4, 0);
  const auto format = AVPixelFormat(frame.format);
  if (format != AV_PIX_FMT_BGRA && format != AV_PIX_FMT_RGBA && format != AV_PIX_FMT_RGB24 &&
      format != AV_PIX_FMT_GRAY8 && format != AV_PIX_FMT_YA8 && format != AV_PIX_FMT_PAL8) {
    // Source and target have the same size, so this only converts the pixel format and no scaling
    // takes place.
    SwsContext* sws = sws_getContext(frame.width, frame.height, format, frame.width, frame.height,
                                     AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
    if (!sws) return false;
    uint8_t* planes[4] = {out.bgra.data(), nullptr, nullptr, nullptr};
    int strides[4] = {frame.width * 4, 0, 0, 0};
    const int rows = sws_scale(sws, frame.data, frame.linesize, 0, frame.height, planes, strides);
    sws_freeContext(sws);
    return rows == frame.height;
  }
  for (int y = 0; y < frame.height; ++y) {
    // Rows are stepped by linesize, which may exceed the width because of padding or be negative
    // for a picture stored bottom up; hence the signed arithmetic.
    const uint8_t* s = frame.data[0] + ptrdiff_t(y) * frame.linesize[0];
    uint8_t* d = &out.bgra[size_t(y) * size_t(frame.width) * 4];
    for (int x = 0; x < frame.width; ++x, d += 4) {
      // Formats without an opacity channel, RGB24 and GRAY8, keep 255 and come out opaque.
      uint8_t b, g, r, a = 255;
      switch (format) {
        case AV_PIX_FMT_BGRA:
          b = s[4 * x], g = s[4 * x + 1], r = s[4 * x + 2], a = s[4 * x + 3];
          break;
        case AV_PIX_FMT_RGBA:
          r = s[4 * x], g = s[4 * x + 1], b = s[4 * x + 2], a = s[4 * x + 3];
          break;
        case AV_PIX_FMT_RGB24:
          r = s[3 * x], g = s[3 * x + 1], b = s[3 * x + 2];
          break;
        case AV_PIX_FMT_YA8:
          b = g = r = s[2 * x], a = s[2 * x + 1];
          break;
        case AV_PIX_FMT_PAL8: {
          // The palette is 256 words of 0xAARRGGBB.
          uint32_t argb;
          // The index picks a 4-byte word, copied out in the machine's byte order: 0x80FF0000
          // gives blue 0, green 0, red 255, opacity 128.
          std::memcpy(&argb, frame.data[1] + 4 * size_t(s[x]), 4);
          b = uint8_t(argb), g = uint8_t(argb >> 8), r = uint8_t(argb >> 16);
          a = uint8_t(argb >> 24);
          break;
        }
        default:  // AV_PIX_FMT_GRAY8
          b = g = r = s[x];
          break;
      }
      d[0] = b, d[1] = g, d[2] = r, d[3] = a;
    }
  }
  return true;
}

}  // namespace

// Feeds packets from the demuxer to the decoder, collects a picture for each frame, then drains
// the decoder and compares the count with the layout. On a failure part way, `animation` may hold
// the frames decoded so far, without durations.
Status DecodeAnimation(const std::vector<uint8_t>& bytes, AnimationKind kind,
                       Animation& animation) {
  animation = Animation{};
  AnimationLayout layout;
  // Beyond refusing bad files early, this gives the canvas size and frame count that the decoder's
  // output is held to below.
  if (Status s = CheckAnimationLayout(bytes, kind, layout); !s.Ok()) return s;
  // Every fault is reported in the refusal; FFmpeg's own lines would only
  // repeat it on the terminal.
  av_log_set_level(AV_LOG_QUIET);

  MemoryInput input{&bytes};
  constexpr int kBufferSize = 1 << 16;
  auto* buffer = static_cast<uint8_t*>(av_malloc(kBufferSize));
  if (!buffer) return Status::Failure("out of memory");
  // Declared before `format`, so it is destroyed after it: the demuxer is closed while its input
  // still exists.
  std::unique_ptr<AVIOContext, IoCloser> io(
      avio_alloc_context(buffer, kBufferSize, 0, &input, ReadInput, nullptr, SeekInput));
  if (!io) {
    // No context took the buffer over, so it is freed by hand.
    av_free(buffer);
    return Status::Failure("out of memory");
  }
  AVFormatContext* opened = avformat_alloc_context();
  if (!opened) return Status::Failure("out of memory");
  opened->pb = io.get();
  // Tells FFmpeg that the I/O context is the caller's, so closing the format leaves it to
  // IoCloser.
  opened->flags |= AVFMT_FLAG_CUSTOM_IO;
  const AVInputFormat* demuxer = av_find_input_format(kind == AnimationKind::Gif ? "gif" : "apng");
  const std::string what = std::string(AnimationKindName(kind)) + " file";
  // A failed open frees the context itself, which is why `opened` goes into a unique_ptr only
  // after this succeeds.
  if (const int e = avformat_open_input(&opened, nullptr, demuxer, nullptr); e < 0)
    return Status::Failure("damaged: not a readable " + what + ": " + ErrorText(e));
  std::unique_ptr<AVFormatContext, FormatCloser> format(opened);
  if (format->nb_streams < 1)
    return Status::Failure("damaged: not a readable " + what + ": no picture stream");
  AVStream* stream = format->streams[0];
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) return Status::Failure("this build of FFmpeg has no decoder for " + what + "s");
  std::unique_ptr<AVCodecContext, CodecCloser> decoder(avcodec_alloc_context3(codec));
  if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0)
    return Status::Failure("out of memory");
  decoder->thread_count = 1;
  if (const int e = avcodec_open2(decoder.get(), codec, nullptr); e < 0)
    return Status::Failure("damaged: the " + what + " cannot be decoded: " + ErrorText(e));

  std::unique_ptr<AVPacket, PacketCloser> packet(av_packet_alloc());
  std::unique_ptr<AVFrame, FrameCloser> frame(av_frame_alloc());
  if (!packet || !frame) return Status::Failure("out of memory");
  // A frame's duration is its packet's: both decoders give one frame a packet.
  std::vector<int32_t> durations;
  // Counts from 1: with two frames already stored, the message names frame 3.
  auto fail = [&](const std::string& why) {
    return Status::Failure("damaged: frame " + std::to_string(animation.frames.size() + 1) + " " +
                           why);
  };
  // Takes every frame the decoder has ready. EAGAIN (it wants another packet) and EOF (it is
  // drained) are the normal ways out.
  auto receive = [&]() -> Status {
    while (true) {
      const int e = avcodec_receive_frame(decoder.get(), frame.get());
      if (e == AVERROR(EAGAIN) || e == AVERROR_EOF) return Status::Success();
      if (e < 0) return fail("cannot be decoded: " + ErrorText(e));
      if (frame->width != layout.width || frame->height != layout.height)
        return fail("is " + std::to_string(frame->width) + " x " + std::to_string(frame->height) +
                    ", not the canvas's " + std::to_string(layout.width) + " x " +
                    std::to_string(layout.height));
      // Checked before the conversion, so no more pictures are stored than the layout check has
      // bounded.
      if (int32_t(animation.frames.size()) >= layout.frames)
        return fail("is more than the file's " + std::to_string(layout.frames));
      BgraPicture picture;
      if (!ToBgra(*frame, picture)) return fail("has pixels that cannot be converted");
      animation.frames.push_back(std::move(picture));
      av_frame_unref(frame.get());
    }
  };
  while (true) {
    const int e = av_read_frame(format.get(), packet.get());
    if (e == AVERROR_EOF) break;
    if (e < 0) return fail("cannot be read: " + ErrorText(e));
    if (packet->stream_index == stream->index) {
      // Ticks of the stream's time base become milliseconds: 10 ticks of 1/100 s give 100.
      const int64_t ms = av_rescale_q(packet->duration, stream->time_base, AVRational{1, 1000});
      // The clamp keeps negative values out and makes the narrowing to 32 bits lossless.
      durations.push_back(int32_t(std::clamp<int64_t>(ms, 0, 1 << 30)));
      const int sent = avcodec_send_packet(decoder.get(), packet.get());
      av_packet_unref(packet.get());
      if (sent < 0 && sent != AVERROR(EAGAIN)) return fail("cannot be decoded: " + ErrorText(sent));
      if (Status s = receive(); !s.Ok()) return s;
    } else {
      // Packets of other streams must be released too before the next read reuses the packet.
      av_packet_unref(packet.get());
    }
  }
  // A null packet marks the end of input; frames the decoder still holds come out now.
  if (avcodec_send_packet(decoder.get(), nullptr) >= 0)
    if (Status s = receive(); !s.Ok()) return s;
  if (int32_t(animation.frames.size()) != layout.frames)
    return Status::Failure("damaged: " + std::to_string(animation.frames.size()) + " of its " +
                           std::to_string(layout.frames) + " frames could be decoded");
  // Durations were counted by packet and pictures by frame; this makes the two lists equally long,
  // with 0 where a duration is lacking.
  durations.resize(animation.frames.size(), 0);
  animation.durationsMs = std::move(durations);
  return Status::Success();
}

/*
 * Builds the sound of a show as samples, without playing it. Each play becomes a Voice in
 * `voices_`, stamped with the time SetTime last set, and a stop merely gives that voice an end.
 * MixInto later walks the list and adds up what falls into the stretch asked for. Waves are
 * decoded whole by DecodeSound and cached, while music is rendered by MidiRendering as far as
 * mixing or timing needs it. SetTime also notices when the music has reached its end and posts the
 * notice.
 */
#include "apps/gbx/sound_track.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <utility>

#include "engine/platform/saver_window.h"
#include "platform/sdl/midi_length.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}
#ifdef GBX_HAVE_FLUIDSYNTH
#include <fluidsynth.h>
#endif

namespace {

// Widened first: in 32 bits the product would overflow beyond about 89 seconds. At 48 samples a
// millisecond the result is exact, so 1500 ms is 72000.
int64_t MsToSamples(uint32_t ms) { return int64_t(ms) * kSoundRate / 1000; }

// The FFmpeg free functions take the address of a pointer and null it, so each deleter passes its
// own copy.
struct FormatCloser {
  void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct CodecFreer {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct ResamplerFreer {
  void operator()(SwrContext* s) const { swr_free(&s); }
};
struct PacketFreer {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFreer {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};

// Converts `frame` (null: what the resampler still holds) onto the end of
// `samples`.
[[nodiscard]] bool Resample(SwrContext* swr, const AVFrame* frame, SoundSamples& samples) {
  const int in = frame ? frame->nb_samples : 0;
  // This is an upper bound, counting what the resampler holds back from earlier calls. The vector
  // is grown to it, then cut to what was really made.
  const int room = swr_get_out_samples(swr, in);
  if (room < 0) return false;
  const size_t at = samples.pairs.size();
  samples.pairs.resize(at + size_t(room) * 2);
  // Taken after the resize, which may move the data. The output is interleaved, so one plane
  // pointer is enough.
  auto* out = reinterpret_cast<uint8_t*>(samples.pairs.data() + at);
  const int made = swr_convert(
      swr, &out, room, frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr, in);
  if (made < 0) return false;
  samples.pairs.resize(at + size_t(made) * 2);
  return true;
}

}  // namespace

// Reads packets of the best audio stream, decodes them and converts each frame to stereo floats at
// kSoundRate. A failure in the middle can leave the part already converted in `samples`, so the
// status must be looked at before they are used.
Status DecodeSound(const std::string& path, SoundSamples& samples) {
  samples.pairs.clear();
  AVFormatContext* opened = nullptr;
  if (avformat_open_input(&opened, path.c_str(), nullptr, nullptr) < 0)
    return Status::Failure("cannot read the sound " + path);
  // Owned from here on; when opening fails, FFmpeg frees the context itself.
  std::unique_ptr<AVFormatContext, FormatCloser> format(opened);
  const AVCodec* codec = nullptr;
  if (avformat_find_stream_info(format.get(), nullptr) < 0)
    return Status::Failure(path + " is no sound that can be read");
  const int stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
  if (stream < 0 || !codec) return Status::Failure(path + " holds no sound that can be decoded");
  std::unique_ptr<AVCodecContext, CodecFreer> decoder(avcodec_alloc_context3(codec));
  if (!decoder ||
      avcodec_parameters_to_context(decoder.get(), format->streams[stream]->codecpar) < 0 ||
      avcodec_open2(decoder.get(), codec, nullptr) < 0)
    return Status::Failure("cannot decode the sound " + path);
  AVChannelLayout inLayout;
  if (decoder->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
    av_channel_layout_default(&inLayout, decoder->ch_layout.nb_channels);
  else
    (void)av_channel_layout_copy(&inLayout, &decoder->ch_layout);
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  SwrContext* made = nullptr;
  const int set = swr_alloc_set_opts2(&made, &stereo, AV_SAMPLE_FMT_FLT, kSoundRate, &inLayout,
                                      decoder->sample_fmt, decoder->sample_rate, 0, nullptr);
  av_channel_layout_uninit(&inLayout);
  std::unique_ptr<SwrContext, ResamplerFreer> swr(made);
  // A mono sound is heard at full strength on both sides, as the saver's
  // mixer plays it.
  if (set < 0 || av_opt_set_double(swr.get(), "center_mix_level", 1.0, 0) < 0 ||
      swr_init(swr.get()) < 0)
    return Status::Failure("cannot convert the sound " + path);

  std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
  std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
  if (!packet || !frame) return Status::Failure("out of memory for the sound " + path);
  // Takes the frames that are ready until the decoder wants more input or is at its end. False
  // means that the conversion failed, not that the decoder did.
  auto drain = [&]() {
    while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
      const bool ok = Resample(swr.get(), frame.get(), samples);
      av_frame_unref(frame.get());
      if (!ok) return false;
    }
    return true;
  };
  while (av_read_frame(format.get(), packet.get()) >= 0) {
    // Packets of other streams, such as a cover picture, are skipped but must still be
    // unreferenced.
    const bool ours = packet->stream_index == stream;
    const bool sent = !ours || avcodec_send_packet(decoder.get(), packet.get()) >= 0;
    av_packet_unref(packet.get());
    // A damaged stretch ends the sound where it is, as a player would.
    if (!sent) break;
    if (ours && !drain()) return Status::Failure("cannot convert the sound " + path);
  }
  (void)avcodec_send_packet(decoder.get(), nullptr);
  // The null packet above makes the decoder give up its delayed frames, and the null frame then
  // empties the resampler. Without both, the tail of the sound would be missing. This also runs
  // after a damaged stretch.
  if (!drain() || !Resample(swr.get(), nullptr, samples))
    return Status::Failure("cannot convert the sound " + path);
  return Status::Success();
}

// The music as FluidSynth plays it, rendered as far as it is needed.
class MidiRendering {
 public:
#ifdef GBX_HAVE_FLUIDSYNTH
  // Each step needs the one before: settings, synthesizer, SoundFont, player, file. `ok_` stays
  // false once a step has failed, and the destructor frees whatever was made.
  MidiRendering(const std::vector<uint8_t>& file, const std::string& soundFont) {
    settings_ = new_fluid_settings();
    // The player keeps the time of the samples rendered, not of the clock.
    fluid_settings_setstr(settings_, "player.timing-source", "sample");
    fluid_settings_setnum(settings_, "synth.sample-rate", double(kSoundRate));
    synth_ = new_fluid_synth(settings_);
    ok_ = synth_ && fluid_synth_sfload(synth_, soundFont.c_str(), 1) != FLUID_FAILED;
    if (ok_) player_ = new_fluid_player(synth_);
    ok_ = ok_ && player_ && fluid_player_add_mem(player_, file.data(), file.size()) == FLUID_OK &&
          fluid_player_play(player_) == FLUID_OK;
  }
  ~MidiRendering() {
    // Taken down in the reverse order, since the player uses the synthesizer and the synthesizer
    // uses the settings.
    if (player_) {
      fluid_player_stop(player_);
      delete_fluid_player(player_);
    }
    if (synth_) delete_fluid_synth(synth_);
    if (settings_) delete_fluid_settings(settings_);
  }
  // Renders until `length` samples are there or the track has ended.
  void RenderTo(int64_t length) {
    constexpr int kBlock = 256;
    // Samples stay in memory from the beginning, so a play can start at any offset or be repeated
    // without rendering again. Whole blocks are made: asked for 1000 samples at the start, this
    // leaves 1024.
    while (ok_ && !done_ && samples_.Length() < length) {
      const size_t at = samples_.pairs.size();
      samples_.pairs.resize(at + kBlock * 2);
      float* out = samples_.pairs.data() + at;
      // Both sides write into the same buffer, the left from index 0 and the right from index 1,
      // each moving on by 2, which gives interleaved pairs.
      if (fluid_synth_write_float(synth_, kBlock, out, 0, 2, out, 1, 2) != FLUID_OK) ok_ = false;
      // The track ends with its last event, as the saver's sequencer times it.
      if (fluid_player_get_status(player_) == FLUID_PLAYER_DONE) done_ = true;
    }
  }
#else
  // Built without FluidSynth, `ok_` stays false, so OpenSequence drops the rendering and the music
  // is silent.
  MidiRendering(const std::vector<uint8_t>&, const std::string&) {}
  void RenderTo(int64_t) {}
#endif
  MidiRendering(const MidiRendering&) = delete;
  MidiRendering& operator=(const MidiRendering&) = delete;

  [[nodiscard]] bool Ok() const { return ok_; }
  // Whether the track's end is known (then Length() is where it is).
  [[nodiscard]] bool Done() const { return done_ || !ok_; }
  [[nodiscard]] int64_t Length() const { return samples_.Length(); }
  [[nodiscard]] const float* Pairs() const { return samples_.pairs.data(); }

 private:
#ifdef GBX_HAVE_FLUIDSYNTH
  fluid_settings_t* settings_ = nullptr;
  fluid_synth_t* synth_ = nullptr;
  fluid_player_t* player_ = nullptr;
#endif
  SoundSamples samples_;
  // False until the constructor has gone through, and false again once a block fails to render,
  // which also makes Done() true.
  bool ok_ = false;
  bool done_ = false;
};

namespace {

#ifdef GBX_HAVE_FLUIDSYNTH
// FluidSynth's notes and warnings are no business of a render's reader.
void DropFluidMessage(int, const char*, void*) {}
#endif

[[nodiscard]] bool IsFile(const std::string& path, struct stat& st) {
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

SoundTrack::SoundTrack(std::string soundFont) : soundFont_(std::move(soundFont)) {
#ifdef GBX_HAVE_FLUIDSYNTH
  // The log functions belong to the whole process, not to this object. Errors keep FluidSynth's
  // own handler.
  for (const int level : {FLUID_WARN, FLUID_INFO, FLUID_DBG})
    fluid_set_log_function(level, DropFluidMessage, nullptr);
#endif
}

SoundTrack::~SoundTrack() = default;

void SoundTrack::SetTime(int64_t micros) {
  // Rounded down to a whole sample: 33333 microseconds are 1599.
  now_ = micros * kSoundRate / 1000000;
  if (!music_) return;
  Voice& v = **music_;
  // The play ends at its stop, else at the track's last event, as the
  // saver's sequencer times it (FluidSynth itself says so only seconds after
  // the last note); a file whose length cannot be read ends where FluidSynth
  // says it does.
  int64_t stop = v.stop;
  if (sequenceLength_) {
    stop = std::min(stop, *sequenceLength_);
  } else if (sequence_) {
    // The position in the music is the offset plus the time played so far. Rendering up to it is
    // enough to learn whether the end has been passed.
    sequence_->RenderTo(v.offset + (now_ - v.start));
    if (sequence_->Done()) stop = std::min(stop, sequence_->Length());
  }
  // No end is known yet. Leaving here also keeps the sum below from overflowing.
  if (stop == INT64_MAX) return;
  // A play from 1000 to 3000 ms begun at sample 96000 ends at 96000 + (144000 - 48000) = 192000. A
  // stop before the offset counts as an immediate end.
  const int64_t end = v.start + std::max<int64_t>(0, stop - v.offset);
  if (end > now_) return;
  v.end = end;
  // The voice stays in the list for MixInto; just the handle to it goes. Clearing `notify_` as
  // well means that one play is announced at most once.
  music_.reset();
  if (SaverWindow* target = std::exchange(notify_, nullptr))
    target->Post(WindowMessage{SaverMessage::MusicNotify, kMusicNotifySuccessful, device_});
}

// Ends a voice now but leaves it in `voices_`, as the stretch up to now may still have to be
// mixed. A voice that `wave_` or `music_` points to has no end yet, so MixInto cannot remove it
// and the iterator stays valid.
void SoundTrack::Cut(std::optional<std::list<Voice>::iterator>& voice) {
  if (!voice) return;
  (*voice)->end = std::min((*voice)->end, now_);
  voice.reset();
}

void SoundTrack::MixInto(int64_t from, int64_t to, float* pairs) {
  // Sounds over before this stretch are never heard again.
  voices_.remove_if([&](const Voice& v) { return v.end <= from; });
  for (Voice& v : voices_) {
    // The part of the stretch in which this voice is heard; a voice that begins later is passed
    // over and kept.
    const int64_t a = std::max(from, v.start);
    const int64_t b = std::min(to, v.end);
    if (a >= b) continue;
    const float* source = nullptr;
    int64_t length = 0;
    if (v.wave) {
      source = v.wave->pairs.data();
      length = v.wave->Length();
    } else if (v.music) {
      // Rendered first, since growing the samples can move them and change both the pointer and
      // the length read next.
      v.music->RenderTo(v.offset + (b - v.start));
      source = v.music->Pairs();
      length = std::min(v.stop, v.music->Length());
    }
    // Music that is left out has no source. The length check also protects the remainder below
    // from dividing by zero.
    if (!source || length <= 0) continue;
    for (int64_t t = a; t < b; ++t) {
      // A looped wave of 48000 samples begun at 24000 is, at 84000, at 60000 % 48000 = 12000.
      // Without a loop the position just grows, so the first one past the end finishes the voice.
      int64_t at = v.offset + (t - v.start);
      if (v.loop) at %= length;
      if (at >= length) break;
      pairs[(t - from) * 2] += source[at * 2];
      pairs[(t - from) * 2 + 1] += source[at * 2 + 1];
    }
  }
  // Summed sounds are clipped, as the saver's mixer clips them.
  for (int64_t i = 0; i < (to - from) * 2; ++i) pairs[i] = std::clamp(pairs[i], -1.0f, 1.0f);
}

std::shared_ptr<const SoundSamples> SoundTrack::WaveAt(const std::string& path) {
  struct stat st;
  if (!IsFile(path, st)) return nullptr;
  // Size and change time are part of the key, so a file rewritten during the show is decoded
  // afresh.
  const std::string key =
      path + '\n' + std::to_string(st.st_size) + '\n' +
      std::to_string(int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec);
  if (auto found = waves_.find(key); found != waves_.end()) return found->second;
  auto samples = std::make_shared<SoundSamples>();
  if (const Status decoded = DecodeSound(path, *samples); !decoded.Ok()) {
    std::fprintf(stderr, "gbx render: %s: the sound is left out\n", decoded.Message().c_str());
    samples.reset();
  }
  // A failure is stored too, as null: later plays of that file fail at once without another
  // message.
  waves_[key] = samples;
  return samples;
}

bool SoundTrack::PlayWave(const std::string& path, bool loop) {
  Cut(wave_);  // even a sound that fails replaces the old one
  std::shared_ptr<const SoundSamples> samples = WaveAt(path);
  if (!samples) return false;
  Voice v;
  v.start = now_;
  v.wave = std::move(samples);
  v.loop = loop;
  // std::list keeps this iterator valid while other voices come and go.
  wave_ = voices_.insert(voices_.end(), std::move(v));
  return true;
}

void SoundTrack::StopWave() { Cut(wave_); }

uint32_t SoundTrack::OpenSequence(const std::string& path) {
  // One sequence is open at a time. The old one is closed even if the new file then turns out to
  // be unusable.
  if (device_ != 0) CloseSequence(device_, true);
  std::ifstream in(path, std::ios::binary);
  if (!in) return 0;
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  // A standard MIDI file starts with "MThd", a 4-byte length and 6 bytes of header data, 14 bytes
  // in all.
  if (file.size() < 14 || file[0] != 'M' || file[1] != 'T' || file[2] != 'h' || file[3] != 'd')
    return 0;
  sequenceLength_.reset();
  if (const std::optional<uint32_t> ms = MidiLengthMs(file.data(), file.size()))
    sequenceLength_ = MsToSamples(*ms);
  struct stat st;
  if (soundFont_.empty() || !IsFile(soundFont_, st)) {
    if (!std::exchange(fontMissingSaid_, true))
      std::fprintf(stderr, "gbx render: no SoundFont at %s: the music is left out\n",
                   soundFont_.c_str());
  } else {
    // When no rendering can be had the device is still opened: plays are then silent, but SetTime
    // can end and announce them by `sequenceLength_`. Both messages share one flag, so at most one
    // of them appears.
    sequence_ = std::make_shared<MidiRendering>(file, soundFont_);
    if (!sequence_->Ok()) {
      if (!std::exchange(fontMissingSaid_, true))
        std::fprintf(stderr, "gbx render: FluidSynth cannot play the music: it is left out\n");
      sequence_.reset();
    }
  }
  // Numbers are not reused on closing, so a call with the number of a closed sequence is turned
  // away.
  device_ = nextDevice_++;
  return device_;
}

std::optional<uint32_t> SoundTrack::SequenceLength(uint32_t device) {
  if (device == 0 || device != device_) return std::nullopt;
  if (sequenceLength_) return uint32_t(*sequenceLength_ * 1000 / kSoundRate);
  // A file whose length cannot be read is timed as FluidSynth plays it; the
  // engine only asks whether there is a length.
  if (!sequence_) return 0;
  sequence_->RenderTo(kSoundRate);
  return uint32_t(sequence_->Length() * 1000 / kSoundRate);
}

bool SoundTrack::PlaySequence(uint32_t device, std::optional<uint32_t> fromMs,
                              std::optional<uint32_t> toMs, SaverWindow* notify) {
  if (device == 0 || device != device_) return false;
  // Replaces a running play without announcing it, since `notify_` is overwritten below.
  Cut(music_);
  Voice v;
  v.start = now_;
  // Shared with `sequence_`, so closing the sequence does not take the samples from a voice still
  // to be mixed. It may be null.
  v.music = sequence_;
  v.offset = MsToSamples(fromMs.value_or(0));
  if (toMs) v.stop = MsToSamples(*toMs);
  music_ = voices_.insert(voices_.end(), std::move(v));
  notify_ = notify;
  return true;
}

bool SoundTrack::StopSequence(uint32_t device) {
  if (device == 0 || device != device_) return false;
  Cut(music_);
  // A play that is stopped does not get the notice of a natural end.
  notify_ = nullptr;
  return true;
}

void SoundTrack::CloseSequence(uint32_t device, bool wait) {
  (void)wait;  // closing is immediate here
  if (device == 0 || device != device_) return;
  Cut(music_);
  notify_ = nullptr;
  sequence_.reset();
  sequenceLength_.reset();
  device_ = 0;
}

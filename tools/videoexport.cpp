#include "tools/videoexport.h"

#include "pc/clock.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <thread>
#include <vector>

#include "pc/frame.h"
#include "pc/wallclock.h"
#include "tools/partialfile.h"
#include "tools/signalcleanup.h"

namespace video {

namespace {

// A display frame lasts 1796 / 125875 s.
constexpr int64_t kFrameNum = pc::kFrameSecondsNum;
constexpr int64_t kFrameDen = pc::kFrameSecondsDen;
// The chip's sample rate is 3,579,545 / 72 Hz; 48 kHz is 3,456,000 / 72.
// Both rates times 72 keep the resampler's ratio exact.
constexpr int kChipRateTimes72 = pc::kChipClockHz;
constexpr int kAudioHz = 48'000;
constexpr int kAudioHzTimes72 = kAudioHz * pc::kChipClocksPerSample;
constexpr int kMinWidth = 64, kMinHeight = 48, kMaxWidth = 7680, kMaxHeight = 4320;

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

int64_t MonotonicMs() { return pc::MonotonicNs() / 1'000'000; }

// BT.709 with the studio range (Y 16-235, Cb and Cr 16-240), in 1/65536ths
// per 8-bit step of R, G and B.
constexpr int Coefficient(double c) { return static_cast<int>(c * 65536.0 + (c < 0 ? -0.5 : 0.5)); }
constexpr double kKr = 0.2126, kKb = 0.0722, kKg = 1.0 - kKr - kKb;
constexpr int kYr = Coefficient(219.0 / 255.0 * kKr), kYg = Coefficient(219.0 / 255.0 * kKg),
              kYb = Coefficient(219.0 / 255.0 * kKb);
constexpr int kCbR = Coefficient(-224.0 / 255.0 * kKr / (2 * (1 - kKb))),
              kCbG = Coefficient(-224.0 / 255.0 * kKg / (2 * (1 - kKb))), kCbB = Coefficient(224.0 / 255.0 / 2);
constexpr int kCrR = Coefficient(224.0 / 255.0 / 2), kCrG = Coefficient(-224.0 / 255.0 * kKg / (2 * (1 - kKr))),
              kCrB = Coefficient(-224.0 / 255.0 * kKb / (2 * (1 - kKr)));

// XRGB pixels into the planes of a YUV 4:2:0 frame; chroma from the mean of
// each 2x2 block.
void ToYuv420(const uint32_t* rgb, int width, int height, AVFrame* f) {
  for (int y = 0; y < height; ++y) {
    const uint32_t* in = rgb + static_cast<size_t>(y) * width;
    uint8_t* out = f->data[0] + static_cast<ptrdiff_t>(y) * f->linesize[0];
    for (int x = 0; x < width; ++x) {
      const int r = in[x] >> 16 & 255, g = in[x] >> 8 & 255, b = in[x] & 255;
      out[x] = static_cast<uint8_t>(16 + ((kYr * r + kYg * g + kYb * b + 32768) >> 16));
    }
  }
  for (int y = 0; y < height / 2; ++y) {
    const uint32_t* top = rgb + static_cast<size_t>(2 * y) * width;
    const uint32_t* bottom = top + width;
    uint8_t* cb = f->data[1] + static_cast<ptrdiff_t>(y) * f->linesize[1];
    uint8_t* cr = f->data[2] + static_cast<ptrdiff_t>(y) * f->linesize[2];
    for (int x = 0; x < width / 2; ++x) {
      const uint32_t p[4] = {top[2 * x], top[2 * x + 1], bottom[2 * x], bottom[2 * x + 1]};
      int r = 0, g = 0, b = 0;
      for (uint32_t q : p) {
        r += q >> 16 & 255;
        g += q >> 8 & 255;
        b += q & 255;
      }
      // Sums of four: a quarter of the coefficient each, rounded once.
      cb[x] = static_cast<uint8_t>(128 + ((kCbR * r + kCbG * g + kCbB * b + (1 << 17)) >> 18));
      cr[x] = static_cast<uint8_t>(128 + ((kCrR * r + kCrG * g + kCrB * b + (1 << 17)) >> 18));
    }
  }
}

}  // namespace

bool KnownContainer(const std::string& path, std::string& error) {
  const std::string ext = Lower(std::filesystem::path(path).extension().string());
  if (ext == ".mp4" || ext == ".webm") return true;
  error = "--video wants a file name ending in .mp4 (H.264 and AAC) or .webm (VP9 and Opus), not " + path;
  return false;
}

bool ParseSize(const std::string& text, int& width, int& height, std::string& error) {
  const size_t x = text.find('x');
  auto number = [](const std::string& s, int& v) {
    if (s.empty() || s.size() > 5 || s.find_first_not_of("0123456789") != std::string::npos) return false;
    v = std::atoi(s.c_str());
    return true;
  };
  if (x == std::string::npos || !number(text.substr(0, x), width) || !number(text.substr(x + 1), height)) {
    error = "--size wants WIDTHxHEIGHT, not " + text;
    return false;
  }
  if (width < kMinWidth || height < kMinHeight || width > kMaxWidth || height > kMaxHeight || width % 2 ||
      height % 2) {
    error = "--size wants even sizes from 64x48 to 7680x4320, not " + text;
    return false;
  }
  return true;
}

int64_t VideoFramesFor(int64_t display_frames, int fps) {
  if (fps <= 0) return display_frames;
  // Video frames j with j / fps < display_frames * kFrameNum / kFrameDen.
  return (display_frames * kFrameNum * fps + kFrameDen - 1) / kFrameDen;
}

int64_t VideoEndFrame(int64_t frames_shown, bool ended_normally, int64_t max_frames) {
  int64_t end = frames_shown + (ended_normally ? kEndScreenFrames : 0);
  // The limit cuts the held screen, never a frame already shown.
  if (max_frames >= 0) end = std::max(frames_shown, std::min(end, max_frames));
  return end;
}

int64_t DisplayFrameAt(int64_t index, int fps) {
  if (fps <= 0) return index;
  return index * kFrameDen / (kFrameNum * fps);
}

struct VideoExport::Impl {
  ExportOptions o;
  uint8_t glyphs[256][16] = {};
  std::string error;
  std::string final_path;
  tools::PartialFile out;  // the file under way
  bool webm = false;
  bool open = false;
  bool failed = false;

  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* video_stream = nullptr;
  AVStream* audio_stream = nullptr;
  AVFrame* picture_frame = nullptr;
  AVFrame* sound_frame = nullptr;
  AVPacket* packet = nullptr;
  // The last picture's packet, held back until the next one comes or the
  // end is known: its duration ends the picture with the sound.
  AVPacket* held = nullptr;
  SwrContext* resampler = nullptr;

  pc::SharpScaler scaler;
  std::vector<uint32_t> picture = std::vector<uint32_t>(pc::kTextWidth * pc::kTextHeight);
  std::vector<uint32_t> scaled;
  int64_t next_video = 0;          // the next video frame to encode
  std::vector<float> pending;      // resampled sound not yet encoded
  std::vector<float> resampled;    // the resampler's output buffer
  int64_t audio_encoded = 0;       // samples at 48 kHz handed to the encoder

  int64_t started_ms = 0, shown_ms = 0;
  bool progress_open = false;  // a progress line without its line end

  ~Impl() { Release(); }

  bool Fail(const std::string& why) {
    if (!failed) error = why;
    failed = true;
    return false;
  }
  bool FailAv(const std::string& what, int code) { return Fail(what + ": " + AvError(code)); }

  void Release() {
    if (format && format->pb) avio_closep(&format->pb);
    avformat_free_context(format);
    format = nullptr;
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    av_frame_free(&picture_frame);
    av_frame_free(&sound_frame);
    av_packet_free(&packet);
    av_packet_free(&held);
    swr_free(&resampler);
    out.Abandon();
  }

  bool OpenVideoEncoder();
  bool OpenAudioEncoder();
  bool OpenFile();
  bool Encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame);
  bool EncodeSound(bool final);
  void ShowProgress(bool last);
};

bool VideoExport::Impl::OpenVideoEncoder() {
  const AVCodec* codec = webm ? avcodec_find_encoder_by_name("libvpx-vp9") : avcodec_find_encoder_by_name("libx264");
  if (!codec) codec = avcodec_find_encoder(webm ? AV_CODEC_ID_VP9 : AV_CODEC_ID_H264);
  if (!codec) return Fail(std::string("this FFmpeg has no ") + (webm ? "VP9" : "H.264") + " encoder");
  video = avcodec_alloc_context3(codec);
  video->width = o.width;
  video->height = o.height;
  video->pix_fmt = AV_PIX_FMT_YUV420P;
  video->time_base = o.fps > 0 ? AVRational{1, o.fps} : AVRational{static_cast<int>(kFrameNum), static_cast<int>(kFrameDen)};
  video->framerate = av_inv_q(video->time_base);
  video->sample_aspect_ratio = {1, 1};
  video->color_primaries = AVCOL_PRI_BT709;
  video->color_trc = AVCOL_TRC_BT709;
  video->colorspace = AVCOL_SPC_BT709;
  video->color_range = AVCOL_RANGE_MPEG;
  // At a rate of its own the last picture is cut to end with the sound; with
  // pictures in display order the last packet written is that picture.
  if (o.fps > 0) video->max_b_frames = 0;
  // A key frame every 4 seconds or so, for seeking on a web page.
  video->gop_size = 4 * (o.fps > 0 ? o.fps : 70);
  if (format->oformat->flags & AVFMT_GLOBALHEADER) video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  // The run, the drawing and the colour conversion on this thread pace the
  // export; more than four encoder threads only hold more frames in memory.
  const int threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
  video->thread_count = threads;
  AVDictionary* opts = nullptr;
  if (webm) {
    // Real-time mode, rows in parallel: faster than the display on a few cores.
    av_dict_set(&opts, "deadline", "realtime", 0);
    av_dict_set(&opts, "cpu-used", "8", 0);
    av_dict_set(&opts, "row-mt", "1", 0);
    av_dict_set(&opts, "tile-columns", "2", 0);
    av_dict_set(&opts, "lag-in-frames", "0", 0);
    av_dict_set(&opts, "crf", "36", 0);
    video->bit_rate = 0;
  } else {
    av_dict_set(&opts, "preset", "veryfast", 0);
    av_dict_set(&opts, "crf", "20", 0);
  }
  const int r = avcodec_open2(video, codec, &opts);
  av_dict_free(&opts);
  if (r < 0) return FailAv("cannot open the video encoder", r);
  video_stream = avformat_new_stream(format, nullptr);
  video_stream->time_base = video->time_base;
  video_stream->avg_frame_rate = video->framerate;
  video_stream->r_frame_rate = video->framerate;
  avcodec_parameters_from_context(video_stream->codecpar, video);
  picture_frame = av_frame_alloc();
  picture_frame->format = video->pix_fmt;
  picture_frame->width = o.width;
  picture_frame->height = o.height;
  picture_frame->color_primaries = video->color_primaries;
  picture_frame->color_trc = video->color_trc;
  picture_frame->colorspace = video->colorspace;
  picture_frame->color_range = video->color_range;
  if (av_frame_get_buffer(picture_frame, 0) < 0) return Fail("out of memory");
  return true;
}

bool VideoExport::Impl::OpenAudioEncoder() {
  const AVCodec* codec = webm ? avcodec_find_encoder_by_name("libopus") : avcodec_find_encoder(AV_CODEC_ID_AAC);
  if (!codec) return Fail(std::string("this FFmpeg has no ") + (webm ? "Opus" : "AAC") + " encoder");
  audio = avcodec_alloc_context3(codec);
  // One channel of float samples: the planar and the packed layout are the same.
  audio->sample_fmt = webm ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_FLTP;
  audio->sample_rate = kAudioHz;
  av_channel_layout_default(&audio->ch_layout, 1);
  audio->bit_rate = webm ? 96'000 : 128'000;
  audio->time_base = {1, kAudioHz};
  if (format->oformat->flags & AVFMT_GLOBALHEADER) audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  const int r = avcodec_open2(audio, codec, nullptr);
  if (r < 0) return FailAv("cannot open the audio encoder", r);
  audio_stream = avformat_new_stream(format, nullptr);
  audio_stream->time_base = audio->time_base;
  avcodec_parameters_from_context(audio_stream->codecpar, audio);
  sound_frame = av_frame_alloc();
  sound_frame->format = audio->sample_fmt;
  sound_frame->sample_rate = kAudioHz;
  av_channel_layout_default(&sound_frame->ch_layout, 1);
  sound_frame->nb_samples = audio->frame_size > 0 ? audio->frame_size : 1024;
  if (av_frame_get_buffer(sound_frame, 0) < 0) return Fail("out of memory");

  AVChannelLayout mono;
  av_channel_layout_default(&mono, 1);
  if (swr_alloc_set_opts2(&resampler, &mono, AV_SAMPLE_FMT_FLT, kAudioHzTimes72, &mono, AV_SAMPLE_FMT_S16,
                          kChipRateTimes72, 0, nullptr) < 0 ||
      swr_init(resampler) < 0)
    return Fail("cannot set up the resampler");
  return true;
}

bool VideoExport::Impl::OpenFile() {
  // Written through a symlink, refused where the file could not be
  // written, as every other output.
  std::string why;
  if (!out.Open(final_path, why, tools::Existing::kWrittenThrough)) return Fail(why);
  // The file protocol by name: a path is never taken for another protocol.
  const std::string url = "file:" + out.path();
  av_freep(&format->url);
  format->url = av_strdup(url.c_str());  // the index is moved to the front through it
  const int r = avio_open(&format->pb, url.c_str(), AVIO_FLAG_WRITE);
  if (r < 0) return FailAv("cannot write " + final_path, r);
  AVDictionary* opts = nullptr;
  // The index in front, so a web page can play the file while it loads.
  if (!webm) av_dict_set(&opts, "movflags", "+faststart", 0);
  const int h = avformat_write_header(format, &opts);
  av_dict_free(&opts);
  if (h < 0) return FailAv("cannot write " + final_path, h);
  return true;
}

bool VideoExport::Impl::Encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
  int r = avcodec_send_frame(codec, frame);
  if (r < 0) return FailAv("cannot encode", r);
  for (;;) {
    r = avcodec_receive_packet(codec, packet);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
    if (r < 0) return FailAv("cannot encode", r);
    if (webm && codec == audio) {
      // WebM stores Opus's priming samples as the codec's delay, which a
      // player takes off every timestamp: the first packet is stored at 0.
      packet->pts += codec->initial_padding;
      packet->dts += codec->initial_padding;
    }
    av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
    packet->stream_index = stream->index;
    if (codec == video) {
      if (held->size > 0 && (r = av_interleaved_write_frame(format, held)) < 0)
        return FailAv("cannot write " + final_path, r);
      av_packet_move_ref(held, packet);
      continue;
    }
    r = av_interleaved_write_frame(format, packet);
    if (r < 0) return FailAv("cannot write " + final_path, r);
  }
}

// Whole encoder frames of the pending sound; with `final` the rest too.
bool VideoExport::Impl::EncodeSound(bool final) {
  const int size = audio->frame_size > 0 ? audio->frame_size : 1024;
  size_t used = 0;
  while (pending.size() - used >= static_cast<size_t>(size) || (final && used < pending.size())) {
    const int n = static_cast<int>(std::min<size_t>(size, pending.size() - used));
    if (av_frame_make_writable(sound_frame) < 0) return Fail("out of memory");
    sound_frame->nb_samples = n;
    std::memcpy(sound_frame->data[0], pending.data() + used, sizeof(float) * n);
    sound_frame->pts = audio_encoded;
    if (!Encode(audio, audio_stream, sound_frame)) return false;
    audio_encoded += n;
    used += n;
  }
  pending.erase(pending.begin(), pending.begin() + static_cast<ptrdiff_t>(used));
  return true;
}

void VideoExport::Impl::ShowProgress(bool last) {
  if (!o.progress) return;
  const int64_t now = MonotonicMs();
  if (!last && now - shown_ms < 250) return;
  shown_ms = now;
  const double seconds = std::max<int64_t>(1, now - started_ms) / 1000.0;
  const double rate = static_cast<double>(next_video) / seconds;
  char line[160];
  if (o.expected_frames >= 0) {
    const int64_t total = VideoFramesFor(o.expected_frames, o.fps);
    const double left = rate > 0 ? static_cast<double>(std::max<int64_t>(0, total - next_video)) / rate : 0;
    std::snprintf(line, sizeof line, "\rframe %lld of %lld, %.1f frames/s, %.0f s left ",
                  static_cast<long long>(next_video), static_cast<long long>(total), rate, left);
  } else {
    std::snprintf(line, sizeof line, "\rframe %lld, %.1f frames/s ", static_cast<long long>(next_video), rate);
  }
  std::fputs(line, stderr);
  progress_open = !last;
  if (last) std::fputs("\n", stderr);
}

VideoExport::VideoExport() : impl_(std::make_unique<Impl>()) {}
VideoExport::~VideoExport() = default;

const std::string& VideoExport::Error() const { return impl_->error; }

void VideoExport::EndProgressLine() {
  if (!impl_->progress_open) return;
  std::fputs("\n", stderr);
  impl_->progress_open = false;
}

bool VideoExport::Open(const ExportOptions& options, const uint8_t (*glyphs)[16]) {
  Impl& s = *impl_;
  s.o = options;
  s.final_path = options.path;
  if (glyphs) std::memcpy(s.glyphs, glyphs, sizeof s.glyphs);
  std::string why;
  if (!KnownContainer(options.path, why)) return s.Fail(why);
  const std::string ext = Lower(std::filesystem::path(options.path).extension().string());
  s.webm = ext == ".webm";
  std::error_code unreachable;  // a folder that cannot be entered is found out when the file is made
  if (std::filesystem::is_directory(options.path, unreachable)) return s.Fail("cannot write " + options.path + ": a directory");
  tools::TidyOnSignals();
  av_log_set_level(AV_LOG_ERROR);
  if (avformat_alloc_output_context2(&s.format, nullptr, s.webm ? "webm" : "mp4", nullptr) < 0 || !s.format)
    return s.Fail("this FFmpeg cannot write " + ext);
  s.packet = av_packet_alloc();
  s.held = av_packet_alloc();
  if (!s.OpenVideoEncoder() || !s.OpenAudioEncoder() || !s.OpenFile()) return false;
  // Black bands where the size is not 4:3; the picture fills the rest every frame.
  s.scaled.assign(static_cast<size_t>(options.width) * options.height, 0xFF000000u);
  s.open = true;
  s.started_ms = s.shown_ms = MonotonicMs();
  return true;
}

bool VideoExport::Frame(const pc::Vga& vga, int64_t frame) {
  Impl& s = *impl_;
  if (!s.open || s.failed) return false;
  // Video frames that start while this display frame is on the screen.
  if (DisplayFrameAt(s.next_video, s.o.fps) != frame) return true;
  const bool graphics = vga.Mode() == pc::VideoMode::kGraphics320x200;
  const int source_width = graphics ? pc::kGraphicsWidth : pc::kTextWidth;
  const int source_height = graphics ? pc::kGraphicsHeight : pc::kTextHeight;
  if (graphics) {
    pc::ConvertGraphicsFrame(vga, s.picture.data(), source_width);
  } else {
    pc::ConvertTextFrame(vga, s.glyphs, frame, s.picture.data(), source_width);
  }
  const pc::SharpScale plan = pc::PlanSharpScale(s.o.width, s.o.height, source_width, source_height);
  s.scaler.Prepare(plan, source_width, source_height);
  uint32_t* box = s.scaled.data() + static_cast<size_t>(plan.letterbox.y) * s.o.width + plan.letterbox.x;
  s.scaler.Scale(s.picture.data(), source_width, box, s.o.width);
  if (av_frame_make_writable(s.picture_frame) < 0) return s.Fail("out of memory");
  ToYuv420(s.scaled.data(), s.o.width, s.o.height, s.picture_frame);
  while (DisplayFrameAt(s.next_video, s.o.fps) == frame) {
    if (s.next_video > 0 && av_frame_make_writable(s.picture_frame) < 0) return s.Fail("out of memory");
    s.picture_frame->pts = s.next_video;
    s.picture_frame->pkt_duration = 1;
    if (!s.Encode(s.video, s.video_stream, s.picture_frame)) return false;
    ++s.next_video;
  }
  s.ShowProgress(false);
  return true;
}

bool VideoExport::Audio(const int16_t* samples, int count) {
  Impl& s = *impl_;
  if (!s.open || s.failed) return false;
  const int room = swr_get_out_samples(s.resampler, count);
  s.resampled.resize(std::max(room, 1));
  auto* out = reinterpret_cast<uint8_t*>(s.resampled.data());
  const auto* in = reinterpret_cast<const uint8_t*>(samples);
  const int n = swr_convert(s.resampler, &out, room, &in, count);
  if (n < 0) return s.Fail("cannot resample the sound");
  s.pending.insert(s.pending.end(), s.resampled.begin(), s.resampled.begin() + n);
  return s.EncodeSound(false);
}

bool VideoExport::Finish(int64_t end_frame) {
  Impl& s = *impl_;
  if (!s.open || s.failed) return false;
  // The resampler's tail, then exactly as much sound as the pictures last.
  const int room = swr_get_out_samples(s.resampler, 0);
  if (room > 0) {
    s.resampled.resize(room);
    auto* out = reinterpret_cast<uint8_t*>(s.resampled.data());
    const int n = swr_convert(s.resampler, &out, room, nullptr, 0);
    if (n > 0) s.pending.insert(s.pending.end(), s.resampled.begin(), s.resampled.begin() + n);
  }
  const int64_t total = (end_frame * kFrameNum * kAudioHz * 2 + kFrameDen) / (2 * kFrameDen);
  const int64_t have = s.audio_encoded + static_cast<int64_t>(s.pending.size());
  if (have > total) s.pending.resize(static_cast<size_t>(std::max<int64_t>(0, total - s.audio_encoded)));
  if (have < total) s.pending.resize(static_cast<size_t>(total - s.audio_encoded), 0.0f);
  if (!s.EncodeSound(true) || !s.Encode(s.audio, s.audio_stream, nullptr) ||
      !s.Encode(s.video, s.video_stream, nullptr))
    return false;
  if (s.held->size > 0) {
    // The last picture lasts to the display's end, as the sound does.
    const AVRational tb = s.video_stream->time_base;
    const int64_t end_ts = av_rescale(end_frame * kFrameNum, tb.den, kFrameDen * tb.num);
    if (end_ts > s.held->pts) s.held->duration = end_ts - s.held->pts;
    const int w = av_interleaved_write_frame(s.format, s.held);
    if (w < 0) return s.FailAv("cannot write " + s.final_path, w);
  }
  const int r = av_write_trailer(s.format);
  if (r < 0) return s.FailAv("cannot write " + s.final_path, r);
  const int c = avio_closep(&s.format->pb);
  if (c < 0) return s.FailAv("cannot write " + s.final_path, c);
  std::string why;
  if (!s.out.Commit(why)) return s.Fail(why);
  s.open = false;
  s.ShowProgress(true);
  return true;
}

}  // namespace video

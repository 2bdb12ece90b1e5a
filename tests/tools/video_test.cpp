// bbsintro-render --video, judged by decoding what it wrote: streams and
// codecs, frame count and timestamps, a picture against the --png of the
// same frame, the sound's first onset against the chip's, the --fps picks,
// the held final screen, and what is left after an interrupt.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}
#include <gtest/gtest.h>
#include <png.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pc/frame.h"
#include "tests/support/files.h"
#include "tests/tools/run_tool.h"

namespace {

namespace fs = std::filesystem;

// The display frame: 1796 / 125875 s.
constexpr double kFramePeriod = 1796.0 / 125875.0;

// Runs bbsintro-render with `args`; its exit status (128 + the signal that ended it).
int Render(const std::vector<std::string>& args, std::string* err = nullptr) {
  const ToolRun run = RunTool(BBSINTRO_RENDER, args);
  if (err) *err = run.err;
  return run.status;
}

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // 8-bit RGB, row by row
};

// Decoded streams: pictures (as RGB through BT.709, studio range) with their
// times, and the sound as one channel of floats.
struct Decoded {
  int streams = 0;
  std::string video_codec, audio_codec;
  std::vector<double> times;  // seconds, per video frame
  std::vector<Picture> pictures;  // only the frames asked for
  int audio_rate = 0;
  std::vector<float> sound;
  double duration = 0;
  double picture_seconds = 0, sound_seconds = 0;  // the streams' own lengths
};

uint8_t Clamp(double v) { return static_cast<uint8_t>(std::lround(std::min(255.0, std::max(0.0, v)))); }

Picture ToRgb(const AVFrame* f) {
  Picture p{f->width, f->height, std::vector<uint8_t>(static_cast<size_t>(f->width) * f->height * 3)};
  for (int y = 0; y < f->height; ++y)
    for (int x = 0; x < f->width; ++x) {
      const double luma = (f->data[0][y * f->linesize[0] + x] - 16) * 255.0 / 219.0;
      const double cb = (f->data[1][y / 2 * f->linesize[1] + x / 2] - 128) * 255.0 / 224.0;
      const double cr = (f->data[2][y / 2 * f->linesize[2] + x / 2] - 128) * 255.0 / 224.0;
      uint8_t* o = &p.rgb[(static_cast<size_t>(y) * f->width + x) * 3];
      o[0] = Clamp(luma + 1.5748 * cr);
      o[1] = Clamp(luma - 0.1873 * cb - 0.4681 * cr);
      o[2] = Clamp(luma + 1.8556 * cb);
    }
  return p;
}

// Decodes the whole file; keeps the pictures of the video frames in `keep`.
Decoded Decode(const fs::path& file, const std::vector<int>& keep = {}) {
  av_log_set_level(AV_LOG_ERROR);
  Decoded d;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, file.c_str(), nullptr, nullptr) < 0) return d;
  avformat_find_stream_info(format, nullptr);
  d.streams = static_cast<int>(format->nb_streams);
  d.duration = format->duration / static_cast<double>(AV_TIME_BASE);
  std::vector<AVCodecContext*> codecs(format->nb_streams, nullptr);
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVCodecParameters* par = format->streams[i]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    const AVStream* stream = format->streams[i];
    const double seconds = stream->duration > 0 ? stream->duration * av_q2d(stream->time_base) : 0;
    if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
      d.video_codec = avcodec_get_name(par->codec_id);
      d.picture_seconds = seconds;
    }
    if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
      d.audio_codec = avcodec_get_name(par->codec_id);
      d.audio_rate = par->sample_rate;
      d.sound_seconds = seconds;
    }
    if (!codec) continue;
    codecs[i] = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(codecs[i], par);
    avcodec_open2(codecs[i], codec, nullptr);
  }
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  auto drain = [&](unsigned index) {
    AVCodecContext* c = codecs[index];
    const AVRational tb = format->streams[index]->time_base;
    while (avcodec_receive_frame(c, frame) == 0) {
      if (c->codec_type == AVMEDIA_TYPE_VIDEO) {
        const int n = static_cast<int>(d.times.size());
        d.times.push_back(frame->best_effort_timestamp * av_q2d(tb));
        if (std::find(keep.begin(), keep.end(), n) != keep.end()) d.pictures.push_back(ToRgb(frame));
      } else {
        // One channel: planar or packed floats, or 16-bit samples.
        for (int s = 0; s < frame->nb_samples; ++s) {
          float v = 0;
          if (frame->format == AV_SAMPLE_FMT_FLT || frame->format == AV_SAMPLE_FMT_FLTP)
            v = reinterpret_cast<const float*>(frame->data[0])[s];
          else if (frame->format == AV_SAMPLE_FMT_S16 || frame->format == AV_SAMPLE_FMT_S16P)
            v = reinterpret_cast<const int16_t*>(frame->data[0])[s] / 32768.0f;
          d.sound.push_back(v);
        }
      }
    }
  };
  while (av_read_frame(format, packet) >= 0) {
    const unsigned i = static_cast<unsigned>(packet->stream_index);
    if (codecs[i] && avcodec_send_packet(codecs[i], packet) == 0) drain(i);
    av_packet_unref(packet);
  }
  for (unsigned i = 0; i < codecs.size(); ++i) {
    if (!codecs[i]) continue;
    avcodec_send_packet(codecs[i], nullptr);
    drain(i);
    avcodec_free_context(&codecs[i]);
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avformat_close_input(&format);
  return d;
}

Picture ReadPng(const fs::path& file) {
  Picture p;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, file.c_str())) return p;
  image.format = PNG_FORMAT_RGB;
  p.width = static_cast<int>(image.width);
  p.height = static_cast<int>(image.height);
  p.rgb.resize(PNG_IMAGE_SIZE(image));
  png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr);
  return p;
}

// The 320x200 PNG as the window shows it at width x height.
Picture ScaleLikeTheWindow(const Picture& png, int width, int height) {
  std::vector<uint32_t> source(static_cast<size_t>(png.width) * png.height);
  for (size_t i = 0; i < source.size(); ++i)
    source[i] = 0xFF000000u | png.rgb[i * 3] << 16 | png.rgb[i * 3 + 1] << 8 | png.rgb[i * 3 + 2];
  const pc::SharpScale plan = pc::PlanSharpScale(width, height, png.width, png.height);
  pc::SharpScaler scaler;
  scaler.Prepare(plan, png.width, png.height);
  std::vector<uint32_t> out(static_cast<size_t>(width) * height, 0xFF000000u);
  scaler.Scale(source.data(), png.width, out.data() + plan.letterbox.y * width + plan.letterbox.x, width);
  Picture p{width, height, std::vector<uint8_t>(out.size() * 3)};
  for (size_t i = 0; i < out.size(); ++i) {
    p.rgb[i * 3] = out[i] >> 16 & 255;
    p.rgb[i * 3 + 1] = out[i] >> 8 & 255;
    p.rgb[i * 3 + 2] = out[i] & 255;
  }
  return p;
}

double Psnr(const Picture& a, const Picture& b) {
  double sum = 0;
  for (size_t i = 0; i < a.rgb.size(); ++i) {
    const double e = static_cast<double>(a.rgb[i]) - b.rgb[i];
    sum += e * e;
  }
  const double mse = sum / static_cast<double>(a.rgb.size());
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Seconds to the first sample louder than 1/100 of full scale.
double Onset(const std::vector<float>& sound, double rate) {
  for (size_t i = 0; i < sound.size(); ++i)
    if (std::fabs(sound[i]) > 0.01f) return static_cast<double>(i) / rate;
  return -1;
}

std::vector<float> ReadWav(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<float> sound;
  for (size_t i = 44; i + 1 < bytes.size(); i += 2)
    sound.push_back(static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | bytes[i + 1] << 8) / 32768.0f);
  return sound;
}

struct Container {
  const char* extension;
  const char* video_codec;
  const char* audio_codec;
  double timestamp_slack;  // seconds: WebM keeps milliseconds
  double duration_slack;   // seconds: WebM counts Opus's last frame whole
};

class VideoContainer : public testing::TestWithParam<Container> {};

// A run at the default size cut at frame 600, the logo at rest from about
// frame 550 on.
TEST_P(VideoContainer, StreamsFramesPictureAndSound) {
  const Container c = GetParam();
  testsupport::TempDir temp("video-test");
  const fs::path dir = temp.path();
  const fs::path video = dir / (std::string("intro") + c.extension);
  ASSERT_EQ(Render({"--max-frames", "600", "--video", video, "--png", "580", "--out",
                    dir, "--wav", dir / "chip.wav"}),
            3);
  const Decoded d = Decode(video, {580});
  EXPECT_EQ(d.streams, 2);
  EXPECT_EQ(d.video_codec, c.video_codec);
  EXPECT_EQ(d.audio_codec, c.audio_codec);

  // Frame k starts at k display periods.
  ASSERT_EQ(d.times.size(), 600u);
  for (size_t k = 0; k < d.times.size(); ++k)
    ASSERT_NEAR(d.times[k], k * kFramePeriod, c.timestamp_slack) << "frame " << k;
  EXPECT_NEAR(d.duration, 600 * kFramePeriod, c.duration_slack);
  EXPECT_EQ(d.audio_rate, 48000);
  EXPECT_NEAR(d.sound.size() / 48000.0, 600 * kFramePeriod, 0.03);

  // The picture is the frame's, as sharp as the window shows it.
  ASSERT_EQ(d.pictures.size(), 1u);
  const Picture expected = ScaleLikeTheWindow(ReadPng(dir / "frame-580.png"), 1440, 1080);
  ASSERT_EQ(d.pictures[0].width, 1440);
  ASSERT_EQ(d.pictures[0].height, 1080);
  EXPECT_GE(Psnr(d.pictures[0], expected), 35.0);

  // The music starts where the chip started it, within a frame.
  const double chip_onset = Onset(ReadWav(dir / "chip.wav"), 3579545.0 / 72.0);
  ASSERT_GT(chip_onset, 0);
  EXPECT_NEAR(Onset(d.sound, 48000.0), chip_onset, kFramePeriod);
}

INSTANTIATE_TEST_SUITE_P(Formats, VideoContainer,
                         testing::Values(Container{".mp4", "h264", "aac", 1e-9, 0.001},
                                         Container{".webm", "vp9", "opus", 0.0005, 0.021}),
                         [](const auto& info) { return std::string(info.param.extension + 1); });

// --png-size draws the pictures as the window does: the same frame at the
// screen's own pixels, scaled like the window, is the same picture.
TEST(PngSize, PicturesAsTheWindowDrawsThem) {
  testsupport::TempDir temp("png-size-test");
  const fs::path own = fs::path(temp.path()) / "own", big = fs::path(temp.path()) / "big";
  fs::create_directories(own);
  fs::create_directories(big);
  ASSERT_EQ(Render({"--max-frames", "581", "--png", "580", "--out", own}), 3);
  ASSERT_EQ(Render({"--max-frames", "581", "--png", "580", "--png-size", "1280x720", "--out", big}), 3);
  const Picture window = ReadPng(big / "frame-580.png");
  ASSERT_EQ(window.width, 1280);
  ASSERT_EQ(window.height, 720);
  EXPECT_EQ(window.rgb, ScaleLikeTheWindow(ReadPng(own / "frame-580.png"), 1280, 720).rgb);
}

TEST(VideoExport, SixtyFramesASecondPicksFramesByTime) {
  testsupport::TempDir temp("video-test");
  const fs::path dir = temp.path();
  const fs::path video = dir / "intro.mp4";
  // 140 display frames last 1.9977 s: 120 frames at 60 a second.
  // Not a terminal: no progress line.
  std::string err;
  ASSERT_EQ(Render({"--max-frames", "140", "--video", video, "--size", "320x240", "--fps", "60"}, &err), 3);
  EXPECT_EQ(err, "");
  const Decoded d = Decode(video);
  ASSERT_EQ(d.times.size(), 120u);
  for (size_t j = 0; j < d.times.size(); ++j) ASSERT_NEAR(d.times[j], j / 60.0, 1e-9);
}

// At a few frames a second the last picture would reach past the sound's
// end: the picture stops with the sound.
TEST(VideoExport, FewFramesASecondEndWithTheSound) {
  testsupport::TempDir temp("video-test");
  for (const char* fps : {"3", "7"}) {
    const fs::path video = temp.Path(std::string("intro-") + fps + ".mp4");
    ASSERT_EQ(Render({"--max-frames", "200", "--video", video, "--size", "160x120", "--fps", fps}), 3);
    const Decoded d = Decode(video);
    // Within the file's millisecond.
    EXPECT_NEAR(d.sound_seconds, 200 * kFramePeriod, 0.001) << fps;
    EXPECT_NEAR(d.picture_seconds, 200 * kFramePeriod, 0.001) << fps;
    EXPECT_NEAR(d.duration, 200 * kFramePeriod, 0.001) << fps;
  }
}

// Escape once the logo rests: the exit animation, the closing lines, and
// then the final screen for 350 more frames.
TEST(VideoExport, NormalEndHoldsTheClosingLines) {
  testsupport::TempDir temp("video-test");
  const fs::path dir = temp.path();
  const fs::path video = dir / "intro.webm";
  ASSERT_EQ(Render({"--key", "600:esc", "--video", video, "--size", "320x240", "--log", dir / "frames.log"}),
            0);
  std::ifstream log(dir / "frames.log");
  std::vector<std::string> modes;
  for (std::string line; std::getline(log, line);) modes.push_back(line.substr(line.find(' ') + 1, 2));
  ASSERT_GT(modes.size(), 350u);
  for (size_t k = modes.size() - 350; k < modes.size(); ++k) ASSERT_EQ(modes[k], "03") << "frame " << k;

  const int last = static_cast<int>(modes.size()) - 1;
  const Decoded d = Decode(video, {last});
  ASSERT_EQ(d.times.size(), modes.size());
  ASSERT_EQ(d.pictures.size(), 1u);
  // Grey text on black in the top rows (the closing lines), black below.
  const Picture& p = d.pictures[0];
  auto lit = [&](int y0, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = 0; x < p.width; ++x) n += p.rgb[(static_cast<size_t>(y) * p.width + x) * 3 + 1] > 128;
    return n;
  };
  EXPECT_GT(lit(0, 50), 200);
  EXPECT_EQ(lit(100, 240), 0);

  // The chip holds a level after the music's end; the card's output stage
  // lets it decay, so the held screen's last 4 s are silent.
  ASSERT_GT(d.sound.size(), 4u * 48000);
  float peak = 0;
  for (size_t i = d.sound.size() - 4 * 48000; i < d.sound.size(); ++i) peak = std::max(peak, std::fabs(d.sound[i]));
  EXPECT_LT(20 * std::log10(std::max(peak, 1e-9f)), -60.0) << "peak " << peak;
}

// A run with its error output on a terminal (standard output goes nowhere),
// the files it writes held to `file_limit` bytes: its exit status and what
// the terminal showed.
struct TerminalRun {
  int status = -1;
  std::string seen;
};
TerminalRun RenderOnATerminal(const std::vector<std::string>& args, rlim_t file_limit = RLIM_INFINITY) {
  int terminal = -1;
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (pid == 0) {
    std::freopen("/dev/null", "w", stdout);
    const rlimit limit{file_limit, file_limit};
    if (file_limit != RLIM_INFINITY) setrlimit(RLIMIT_FSIZE, &limit);
    std::vector<char*> argv{const_cast<char*>(BBSINTRO_RENDER)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(BBSINTRO_RENDER, argv.data());
    _exit(127);
  }
  TerminalRun run;
  char buffer[256];
  for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) > 0;) run.seen.append(buffer, static_cast<size_t>(n));
  int status = 0;
  waitpid(pid, &status, 0);
  close(terminal);
  run.status = WEXITSTATUS(status);
  return run;
}

// On a terminal: frames done of the total, the rate and the time left.
TEST(VideoExport, ProgressOnATerminal) {
  testsupport::TempDir temp("video-test");
  const std::string video = temp.Path("intro.mp4");
  const TerminalRun run = RenderOnATerminal({"--max-frames", "200", "--video", video, "--size", "320x240"});
  const std::string& seen = run.seen;
  EXPECT_EQ(run.status, 3);
  EXPECT_NE(seen.find("\rframe 200 of 200, "), std::string::npos) << seen;
  EXPECT_NE(seen.find(" frames/s, "), std::string::npos) << seen;
  EXPECT_NE(seen.find(" s left"), std::string::npos) << seen;
}

// A signal that ends an export leaves no hidden file, a WAV whose header
// states the samples it holds, and a log of whole lines.
TEST(VideoExport, ASignalLeavesNoPartAndWholeFiles) {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1}) {
    testsupport::TempDir temp("video-test");
    const fs::path dir = temp.path();
    const std::string video = temp.Path("intro.mp4"), wav = temp.Path("intro.wav"), log = temp.Path("intro.log");
    const pid_t pid = fork();
    if (pid == 0) {
      std::freopen("/dev/null", "w", stdout);
      // An end far away: the run is stopped long before it.
      execl(BBSINTRO_RENDER, BBSINTRO_RENDER, "--max-frames", "1000000", "--video", video.c_str(), "--size",
            "320x240", "--wav", wav.c_str(), "--log", log.c_str(), nullptr);
      _exit(127);
    }
    // Until the hidden file has some frames in it (a loaded machine may take
    // many seconds to encode the first).
    bool writing = false;
    for (int i = 0; i < 3000 && !writing; ++i) {
      usleep(20'000);
      for (const auto& e : fs::directory_iterator(dir))
        writing |= e.path().filename().string()[0] == '.' && fs::file_size(e.path()) > 50'000;
    }
    kill(pid, sig);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(writing) << strsignal(sig);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << strsignal(sig);
    for (const auto& e : fs::directory_iterator(dir))
      EXPECT_NE(e.path().filename().string()[0], '.') << strsignal(sig) << ": " << e.path();
    EXPECT_FALSE(fs::exists(video)) << strsignal(sig);
    const std::string w = testsupport::ReadFile(wav);
    ASSERT_GT(w.size(), 44u) << strsignal(sig);
    EXPECT_EQ(testsupport::Le32(w, 4), w.size() - 8) << strsignal(sig);
    EXPECT_EQ(testsupport::Le32(w, 40), (w.size() - 44) & ~size_t{1}) << strsignal(sig);
    const std::string l = testsupport::ReadFile(log);
    ASSERT_FALSE(l.empty()) << strsignal(sig);
    EXPECT_EQ(l.back(), '\n') << strsignal(sig);
  }
}

// Run as another user where we are root (whom no permission stops), so a
// read-only file is read-only; returns the child's exit status.
int RenderAsUser(const std::vector<std::string>& args, const fs::path& dir) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (geteuid() == 0) {
      for (const auto& e : fs::recursive_directory_iterator(dir)) lchown(e.path().c_str(), 65534, 65534);
      if (chown(dir.c_str(), 65534, 65534) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(126);
      // A build folder under one only its owner can enter (a clone in a
      // private temp folder) cannot be run as another user.
      if (access(BBSINTRO_RENDER, X_OK) != 0) _exit(125);
      // Nor a folder under a private temporary folder be written in.
      if (access(dir.c_str(), W_OK | X_OK) != 0) _exit(124);
    }
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    std::vector<char*> argv{const_cast<char*>(BBSINTRO_RENDER)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(BBSINTRO_RENDER, argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A read-only file is refused by every output alike, and left as it was.
TEST(VideoExport, AReadOnlyFileIsRefusedAsByTheWav) {
  for (const char* name : {"keep.wav", "keep.mp4"}) {
    testsupport::TempDir temp("video-test");
    const std::string path = temp.Path(name);
    testsupport::WriteFile(path, "keep");
    chmod(path.c_str(), 0444);
    const std::string flag = fs::path(name).extension() == ".wav" ? "--wav" : "--video";
    std::vector<std::string> args = {"--max-frames", "5", flag, path};
    if (flag == "--video") args.insert(args.end(), {"--size", "160x120"});
    const int status = RenderAsUser(args, temp.path());
    if (status == 125) GTEST_SKIP() << "the build folder cannot be entered as user 65534";
    if (status == 124) GTEST_SKIP() << "the temporary folder (TMPDIR) cannot be entered as user 65534";
    EXPECT_EQ(status, 1) << name;
    EXPECT_EQ(testsupport::ReadFile(path), "keep") << name;
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator{}), 1) << name;
  }
}

// A folder that cannot be entered is a failed write like any other, for
// every output (never an exception out of a look at the name).
TEST(VideoExport, AFolderThatCannotBeEnteredIsAFailedWrite) {
  for (const char* name : {"closed/intro.wav", "closed/intro.mp4"}) {
    testsupport::TempDir temp("video-test");
    fs::create_directory(temp.Path("closed"));
    chmod(temp.Path("closed").c_str(), 0);
    const std::string flag = fs::path(name).extension() == ".wav" ? "--wav" : "--video";
    std::vector<std::string> args = {"--max-frames", "5", flag, temp.Path(name)};
    if (flag == "--video") args.insert(args.end(), {"--size", "160x120"});
    const int status = RenderAsUser(args, temp.path());
    if (status == 125) GTEST_SKIP() << "the build folder cannot be entered as user 65534";
    if (status == 124) GTEST_SKIP() << "the temporary folder (TMPDIR) cannot be entered as user 65534";
    EXPECT_EQ(status, 1) << name;
    chmod(temp.Path("closed").c_str(), 0700);
    EXPECT_TRUE(fs::is_empty(temp.Path("closed"))) << name;
  }
}

// Every output writes through a symlink to the file it names, and a name
// as long as the folder takes works for the video too.
TEST(VideoExport, SymlinksAndLongNamesWorkForEveryOutput) {
  testsupport::TempDir temp("video-test");
  const fs::path dir = temp.path();
  fs::create_directory(dir / "real");
  const char* names[] = {"run.log", "run.opl", "run.wav", "run.mp4"};
  for (const char* name : names) fs::create_symlink(fs::path("real") / name, dir / name);
  testsupport::WriteFile(temp.Path("real/run.mp4"), "old");  // an existing file is replaced through the link
  ASSERT_EQ(Render({"--max-frames", "30", "--log", dir / "run.log", "--opl-log", dir / "run.opl", "--wav",
                    dir / "run.wav", "--video", dir / "run.mp4", "--size", "160x120"}),
            3);
  for (const char* name : names) {
    EXPECT_TRUE(fs::is_symlink(dir / name)) << name;
    EXPECT_GT(fs::file_size(dir / "real" / name), 100u) << name;
  }
  for (const size_t length : {243u, 250u, 255u}) {
    const std::string name = std::string(length - 4, 'v') + ".mp4";
    testsupport::TempDir folder("video-test");
    ASSERT_EQ(Render({"--max-frames", "10", "--video", folder.Path(name), "--size", "160x120"}), 3) << length;
    EXPECT_TRUE(fs::exists(folder.Path(name))) << length;
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator{}), 1) << length;
  }
}

// On a terminal, a failure after a progress line says so on a line of its own.
TEST(VideoExport, AnErrorAfterTheProgressLineStartsANewLine) {
  testsupport::TempDir temp("video-test");
  const std::string video = temp.Path("intro.mp4");
  const TerminalRun run =
      RenderOnATerminal({"--max-frames", "1000000", "--video", video, "--size", "640x480"}, 256 << 10);
  const std::string& seen = run.seen;
  EXPECT_EQ(run.status, 1);
  ASSERT_NE(seen.find("\rframe "), std::string::npos) << seen;
  EXPECT_NE(seen.find(" \r\nbbsintro-render: cannot write " + video + ": File too large"), std::string::npos) << seen;
}

TEST(VideoExport, RefusesWhatItCannotWrite) {
  testsupport::TempDir temp("video-test");
  const fs::path dir = temp.path();
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  const Case cases[] = {
      {{"--video", (dir / "intro.avi").string()}, 2},
      {{"--video", (dir / "intro.mp4").string(), "--size", "641x480"}, 2},
      {{"--video", (dir / "intro.mp4").string(), "--fps", "0"}, 2},
      {{"--size", "640x480"}, 2},
      {{"--video", (dir / "missing" / "intro.mp4").string(), "--max-frames", "5"}, 1},
      {{"--video", dir.string() + "/", "--max-frames", "5"}, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Render(c.args), c.status) << c.args[0] << " " << c.args[1];
    EXPECT_TRUE(fs::is_empty(dir));
  }
}

}  // namespace

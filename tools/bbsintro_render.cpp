// bbsintro-render: runs the real intro on the headless machine, in virtual
// time, and writes what a person would have seen and heard.
//
//   bbsintro-render [--program PATH] [--key FRAME:KEY]... [--max-frames N]
//                   [--log FILE] [--dump LIST] [--png LIST [--png-size WxH]] [--out DIR]
//                   [--wav FILE] [--opl-log FILE] [--no-card]
//                   [--video FILE.mp4|FILE.webm [--size WxH] [--fps N]]
//
// Display frame N is the picture at virtual time (N + 0.5) / 70.086 s. The
// exit status is the program's, or 3 when --max-frames stopped a program
// that had not ended; 1 when an output file could not be written, 2 for a
// bad command line. Standard output carries the program's text; when it is
// closed or a pipe whose reader has gone, the text is lost with a note on
// standard error, and the run, its files and its status are as always.
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "intro/intro.h"
#include "pc/adlibcard.h"
#include "pc/frame.h"
#include "pc/headless/headless.h"
#include "pc/machine.h"
#include "pc/outputstage.h"
#include "pc/psffont.h"
#include "pc/run.h"
#include "pc/standardhandles.h"
#include "tools/pngfile.h"
#include "tools/videoexport.h"
#include "tools/wavwriter.h"

namespace {

constexpr uint32_t kSampleRate = 49716;
constexpr const char* kFontPath = "/usr/share/consolefonts/default8x16.psf.gz";
// The last frame whose start the machine's clock can count (about 148 days).
constexpr int64_t kMaxFrames = INT64_MAX / pc::kUnitsPerFrame - 1;
// The most frames whose sound a WAV file holds: a run stopped by the limit
// makes sound up to the moment of the frame after it at most.
constexpr int64_t kMaxWavFrames =
    static_cast<int64_t>(tools::WavWriter::kMaxSamples) * pc::kUnitsPerSample / pc::kUnitsPerFrame - 2;
static_assert(pc::SamplesBefore(pc::FrameStart(kMaxWavFrames + 1)) <= tools::WavWriter::kMaxSamples);

// Frames as inclusive ranges, kept as given: a range is never spelt out.
using FrameList = std::vector<std::pair<int64_t, int64_t>>;

bool Contains(const FrameList& list, int64_t frame) {
  for (const auto& [first, last] : list)
    if (first <= frame && frame <= last) return true;
  return false;
}

struct Options {
  std::string program;
  std::vector<std::pair<int64_t, std::string>> keys;
  int64_t max_frames = -1;
  std::string log, out, wav, opl_log;
  FrameList dump, png;
  int png_width = 0, png_height = 0;  // 0: the screen's own pixels
  bool no_card = false;
  video::ExportOptions video;
};

constexpr const char* kUsage =
    "usage: bbsintro-render [--program PATH] [--key FRAME:KEY]... [--max-frames N]\n"
    "                       [--log FILE] [--dump LIST] [--png LIST [--png-size WxH]] [--out DIR]\n"
    "                       [--wav FILE] [--opl-log FILE] [--no-card]\n"
    "                       [--video FILE.mp4|FILE.webm [--size WxH] [--fps N]]\n";

[[noreturn]] void Usage(const std::string& why) {
  std::fprintf(stderr, "bbsintro-render: %s\n%s", why.c_str(), kUsage);
  std::exit(2);
}

[[noreturn]] void Help() {
  std::printf(
      "%s"
      "Runs the intro on the headless machine in virtual time and writes what it shows and plays.\n"
      "  --program PATH   the program file whose picture is read (default: bbsintro beside this tool)\n"
      "  --key FRAME:KEY  presses KEY (esc, space, enter, ctrl-c or a character) as FRAME begins\n"
      "  --max-frames N   stops after N display frames (status 3)\n"
      "  --log FILE       one line a frame: number, mode, CRC-32 of the screen and of the palette\n"
      "  --dump LIST      raw screen and palette of these frames into --out DIR\n"
      "  --png LIST       these frames as PNG pictures into --out DIR\n"
      "  --png-size WxH   the pictures as the window draws them at that size (sharp pixels,\n"
      "                   letterboxed to 4:3), such as 1280x960; default the screen's own pixels\n"
      "  --wav FILE       the music as a mono 16-bit WAV, as the card plays it (through its\n"
      "                   output stage), written as it is made; a WAV file holds\n"
      "                   4 GiB (about 12 hours), and a longer run stops there and leaves none\n"
      "  --opl-log FILE   every chip write, \"SAMPLE REG VAL\"\n"
      "  --no-card        runs without the sound card\n"
      "  --video FILE     picture and sound as a video: H.264 and AAC in .mp4, VP9 and Opus in .webm;\n"
      "                   after the program's own end the last screen stays 5 s\n"
      "  --size WxH       the video's size (default 1440x1080; letterboxed to 4:3)\n"
      "  --fps N          N video frames a second, each the display frame then shown\n"
      "                   (default: the display's own 70.086)\n"
      "LIST is frame numbers and ranges, such as 5,10-20.\n",
      kUsage);
  std::exit(0);
}

int64_t ParseNumber(const std::string& s, const char* what) {
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(s.c_str(), &end, 10);
  if (s.empty() || *end || v < 0 || errno == ERANGE) Usage(std::string("bad ") + what + ": " + s);
  return v;
}

// "5,10-20" into its frame ranges.
FrameList ParseList(const std::string& s) {
  FrameList frames;
  size_t start = 0;
  while (start <= s.size()) {
    const size_t comma = s.find(',', start);
    const std::string item = s.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    const size_t dash = item.find('-');
    if (dash == std::string::npos) {
      const int64_t f = ParseNumber(item, "frame list");
      frames.emplace_back(f, f);
    } else {
      const int64_t a = ParseNumber(item.substr(0, dash), "frame list");
      const int64_t b = ParseNumber(item.substr(dash + 1), "frame list");
      if (b < a) Usage("bad frame range: " + item);
      frames.emplace_back(a, b);
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return frames;
}

std::string DefaultProgram() {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const auto beside = self.parent_path() / "bbsintro";
    if (std::filesystem::exists(beside)) return beside.string();
  }
#ifdef BBSINTRO_PROGRAM_BIN
  return BBSINTRO_PROGRAM_BIN;
#else
  return (self.parent_path() / "bbsintro").string();
#endif
}

Options ParseOptions(int argc, char** argv) {
  Options o;
  bool video_shaped = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Usage(a + " needs a value");
      return argv[++i];
    };
    if (a == "--help" || a == "-h") Help();
    else if (a == "--program") o.program = value();
    else if (a == "--key") {
      const std::string v = value();
      const size_t colon = v.find(':');
      if (colon == std::string::npos) Usage("--key wants FRAME:KEY, not " + v);
      o.keys.emplace_back(ParseNumber(v.substr(0, colon), "key frame"), v.substr(colon + 1));
    } else if (a == "--max-frames") {
      o.max_frames = ParseNumber(value(), "--max-frames");
      if (o.max_frames > kMaxFrames)
        Usage("--max-frames " + std::to_string(o.max_frames) + " is more than the machine's clock counts (" +
              std::to_string(kMaxFrames) + ")");
    }
    else if (a == "--log") o.log = value();
    else if (a == "--dump") o.dump = ParseList(value());
    else if (a == "--png") o.png = ParseList(value());
    else if (a == "--png-size") {
      std::string why;
      if (!video::ParseSize(value(), o.png_width, o.png_height, why)) Usage(why);
    }
    else if (a == "--out") o.out = value();
    else if (a == "--wav") o.wav = value();
    else if (a == "--opl-log") o.opl_log = value();
    else if (a == "--no-card") o.no_card = true;
    else if (a == "--video") {
      std::string why;
      o.video.path = value();
      if (!video::KnownContainer(o.video.path, why)) Usage(why);
    }
    else if (a == "--size") {
      std::string why;
      video_shaped = true;
      if (!video::ParseSize(value(), o.video.width, o.video.height, why)) Usage(why);
    } else if (a == "--fps") {
      const int64_t fps = ParseNumber(value(), "--fps");
      if (fps < 1 || fps > 1000) Usage("--fps wants 1 to 1000 frames a second");
      o.video.fps = static_cast<int>(fps);
      video_shaped = true;
    }
    else Usage("unknown argument " + a);
  }
  if ((!o.dump.empty() || !o.png.empty()) && o.out.empty()) Usage("--dump and --png need --out DIR");
  if (o.png_width && o.png.empty()) Usage("--png-size needs --png LIST");
  if (o.video.path.empty() && video_shaped)
    Usage("--size and --fps need --video FILE");
  if (!o.wav.empty() && o.max_frames > kMaxWavFrames)
    Usage("--max-frames " + std::to_string(o.max_frames) + " makes more sound than a WAV file holds (at most " +
          std::to_string(kMaxWavFrames) + " frames)");
  if (o.program.empty()) o.program = DefaultProgram();
  o.video.progress = isatty(STDERR_FILENO);
  o.video.expected_frames = o.max_frames;
  return o;
}

void ScriptKey(pc::HeadlessBackend& backend, int64_t frame, const std::string& key) {
  if (key == "esc") backend.ScriptKey(frame, pc::kKeyEscape);
  else if (key == "space") backend.ScriptKey(frame, pc::kKeySpace);
  else if (key == "enter") backend.ScriptKey(frame, pc::kKeyEnter);
  else if (key == "ctrl-c") backend.ScriptBreak(frame);
  else if (key.size() == 1 && key[0] >= 0x20 && key[0] < 0x7F) backend.ScriptKey(frame, pc::KeyWordForChar(key[0]));
  else Usage("unknown key " + key);
}

uint32_t Crc32(const uint8_t* data, size_t n) {
  return static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), data, static_cast<uInt>(n)));
}

bool WriteFile(const std::string& path, const void* data, size_t n) {
  std::ofstream f(path, std::ios::binary);
  f.write(static_cast<const char*>(data), static_cast<std::streamsize>(n));
  return static_cast<bool>(f);
}

uint8_t Dac8(uint8_t v6) { return static_cast<uint8_t>((v6 & 63) << 2 | (v6 & 63) >> 4); }

// The frame as the window draws it at width x height: through the DAC (text
// through the font), the sharp scaler, black around the 4:3 letterbox.
std::vector<uint8_t> WindowRgb(const pc::Vga& v, const uint8_t font[256][16], int64_t frame, int width, int height) {
  const bool graphics = v.Mode() == pc::VideoMode::kGraphics320x200;
  const int source_width = graphics ? pc::kGraphicsWidth : pc::kTextWidth;
  const int source_height = graphics ? pc::kGraphicsHeight : pc::kTextHeight;
  std::vector<uint32_t> picture(static_cast<size_t>(source_width) * source_height);
  if (graphics) {
    pc::ConvertGraphicsFrame(v, picture.data(), source_width);
  } else {
    pc::ConvertTextFrame(v, font, frame, picture.data(), source_width);
  }
  const pc::SharpScale plan = pc::PlanSharpScale(width, height, source_width, source_height);
  pc::SharpScaler scaler;
  scaler.Prepare(plan, source_width, source_height);
  std::vector<uint32_t> window(static_cast<size_t>(width) * height, 0);
  scaler.Scale(picture.data(), source_width, window.data() + static_cast<size_t>(plan.letterbox.y) * width + plan.letterbox.x,
               width);
  std::vector<uint8_t> rgb(window.size() * 3);
  for (size_t i = 0; i < window.size(); ++i) {
    rgb[i * 3] = static_cast<uint8_t>(window[i] >> 16);
    rgb[i * 3 + 1] = static_cast<uint8_t>(window[i] >> 8);
    rgb[i * 3 + 2] = static_cast<uint8_t>(window[i]);
  }
  return rgb;
}

// The frame as a person sees it, as 8-bit RGB.
std::vector<uint8_t> FrameRgb(const pc::Vga& v, const uint8_t font[256][16], int& width, int& height) {
  const uint8_t* dac = v.Dac();
  std::vector<uint8_t> rgb;
  if (v.Mode() == pc::VideoMode::kGraphics320x200) {
    width = 320;
    height = 200;
    rgb.resize(320 * 200 * 3);
    for (int i = 0; i < 320 * 200; ++i)
      for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = Dac8(dac[v.Graphics()[i] * 3 + c]);
    return rgb;
  }
  width = 720;
  height = 400;
  rgb.resize(720 * 400 * 3);
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < 80; ++col) {
      const uint8_t ch = v.Text()[(row * 80 + col) * 2];
      const uint8_t attr = v.Text()[(row * 80 + col) * 2 + 1];
      const uint8_t* fg = dac + v.TextColourDacIndex(attr & 15) * 3;
      const uint8_t* bg = dac + v.TextColourDacIndex(attr >> 4 & 7) * 3;
      for (int y = 0; y < 16; ++y) {
        const uint8_t bits = font[ch][y];
        for (int x = 0; x < 9; ++x) {
          // The ninth column repeats the eighth for the line-drawing characters.
          const bool on = x < 8 ? (bits >> (7 - x) & 1) : (ch >= 0xC0 && ch <= 0xDF && (bits & 1));
          const uint8_t* colour = on ? fg : bg;
          uint8_t* p = &rgb[((row * 16 + y) * 720 + col * 9 + x) * 3];
          for (int c = 0; c < 3; ++c) p[c] = Dac8(colour[c]);
        }
      }
    }
  }
  return rgb;
}

class Render {
 public:
  explicit Render(const Options& o) : o_(o) {}

  bool Open() {
    if (!o_.log.empty()) {
      log_ = std::fopen(o_.log.c_str(), "w");
      if (!log_) return Fail("cannot write " + o_.log);
    }
    if (!o_.opl_log.empty()) {
      opl_log_ = std::fopen(o_.opl_log.c_str(), "w");
      if (!opl_log_) return Fail("cannot write " + o_.opl_log);
    }
    if ((!o_.png.empty() || !o_.video.path.empty()) && !pc::LoadPsfFont(kFontPath, font_)) return Fail(std::string("cannot read the font ") + kFontPath);
    if (!o_.wav.empty()) {
      wav_ = std::make_unique<tools::WavWriter>();
      if (!wav_->Open(o_.wav, kSampleRate)) return Fail("cannot write " + o_.wav);
    }
    if (!o_.out.empty()) {
      std::error_code ec;
      std::filesystem::create_directories(o_.out, ec);
    }
    if (!o_.video.path.empty()) {
      video_ = std::make_unique<video::VideoExport>();
      if (!video_->Open(o_.video, font_)) return Fail(video_->Error());
    }
    return true;
  }

  int Run() {
    pc::HeadlessBackend backend;
    pc::Machine m(backend);
    std::unique_ptr<pc::AdlibCard> card;
    if (!o_.no_card) {
      card = std::make_unique<pc::AdlibCard>(0x388);
      m.AttachCard(card.get());
    }
    m.SetProgramPath(o_.program.c_str());
    for (const auto& [frame, key] : o_.keys) ScriptKey(backend, frame, key);
    backend.SetMaxFrames(o_.max_frames);
    backend.OnFrame([this](pc::Machine& mm, int64_t n) { Frame(mm, n); });
    backend.OnConsoleText([this](const char* t, size_t n) { Print(t, n); });
    backend.OnStandardOutput([this](const char* t, size_t n) { Print(t, n); });
    if (wav_ || video_)
      backend.OnAudio([this, &backend](const int16_t* chip, int n) {
        // What a listener hears: the chip through the card's output stage.
        heard_.assign(chip, chip + n);
        stage_.Process(heard_.data(), n);
        const int16_t* s = heard_.data();
        if (wav_ && !wav_->Write(s, static_cast<size_t>(n)) && wav_->TooLong() && in_program_ &&
            wav_stop_frame_ < 0) {
          // Nothing more fits: the program's run ends at the next frame, the
          // other files whole.
          wav_stop_frame_ = backend.FramesShown();
          backend.SetMaxFrames(wav_stop_frame_);
        }
        if (video_ && !video_->Audio(s, n)) DropVideo();
      });
    if (opl_log_)
      backend.OnChipWrite([this](int64_t sample, uint8_t reg, uint8_t val) {
        std::fprintf(opl_log_, "%lld %02x %02x\n", static_cast<long long>(sample), reg, val);
      });
    backend.Begin(m);
    int status;
    bool ended = true;
    in_program_ = true;
    try {
      status = pc::RunProgram(m, BbsIntroMain);
    } catch (const pc::HeadlessFrameLimit&) {
      status = 3;
      ended = false;
    }
    in_program_ = false;
    if (video_) {
      // The final screen stays a while; the sound runs to the last picture's end.
      const int64_t end = video::VideoEndFrame(backend.FramesShown(), ended && status == 0, o_.max_frames);
      backend.SetMaxFrames(-1);
      backend.Advance(m, pc::FrameStart(end));
      if (!video_->Finish(end)) DropVideo();
    }
    if (std::fflush(stdout) != 0 && !stdout_error_) stdout_error_ = errno;
    if (stdout_error_)
      std::fprintf(stderr, "bbsintro-render: the program's text on standard output was cut short: %s\n",
                   std::strerror(stdout_error_));
    if (!Close()) return 1;
    return status;
  }

 private:
  bool Fail(const std::string& why) {
    std::fprintf(stderr, "bbsintro-render: %s\n", why.c_str());
    ok_ = false;
    return false;
  }

  // The program's text: once standard output fails, the rest is dropped.
  void Print(const char* text, size_t n) {
    if (stdout_error_) return;
    if (std::fwrite(text, 1, n, stdout) != n) stdout_error_ = errno ? errno : EIO;
  }

  // A failed export says why once and leaves no file.
  void DropVideo() {
    Fail(video_->Error());
    video_.reset();
  }

  void Frame(pc::Machine& m, int64_t n) {
    const pc::Vga& v = m.Video();
    const bool graphics = v.Mode() == pc::VideoMode::kGraphics320x200;
    const uint8_t* screen = graphics ? v.Graphics() : v.Text();
    const size_t screen_bytes = graphics ? 64000 : 4000;
    if (log_)
      std::fprintf(log_, "%lld %s %08x %08x\n", static_cast<long long>(n), graphics ? "13" : "03",
                   Crc32(screen, screen_bytes), Crc32(v.Dac(), 768));
    const std::string base = o_.out + "/frame-" + std::to_string(n);
    if (Contains(o_.dump, n)) {
      if (!WriteFile(base + (graphics ? ".idx" : ".txt"), screen, screen_bytes) ||
          !WriteFile(base + ".dac", v.Dac(), 768))
        Fail("cannot write " + base);
    }
    if (video_ && !video_->Frame(v, n)) DropVideo();
    if (Contains(o_.png, n)) {
      int w = o_.png_width, h = o_.png_height;
      const std::vector<uint8_t> rgb = w ? WindowRgb(v, font_, n, w, h) : FrameRgb(v, font_, w, h);
      if (!tools::WritePng(base + ".png", rgb, w, h)) Fail("cannot write " + base + ".png");
    }
  }

  bool Close() {
    if (log_ && std::fclose(log_) != 0) Fail("cannot write " + o_.log);
    if (opl_log_ && std::fclose(opl_log_) != 0) Fail("cannot write " + o_.opl_log);
    if (wav_ && !wav_->Close()) {
      // What was written is no whole render: it goes.
      struct stat st {};
      if (stat(o_.wav.c_str(), &st) == 0 && S_ISREG(st.st_mode)) std::remove(o_.wav.c_str());
      if (!wav_->TooLong()) Fail("cannot write " + o_.wav);
      else if (wav_stop_frame_ < 0) Fail(o_.wav + ": longer than a WAV file can hold");
      else Fail(o_.wav + ": longer than a WAV file can hold; the run stopped at frame " + std::to_string(wav_stop_frame_));
    }
    return ok_;
  }

  const Options& o_;
  FILE* log_ = nullptr;
  FILE* opl_log_ = nullptr;
  uint8_t font_[256][16] = {};
  std::unique_ptr<tools::WavWriter> wav_;
  pc::OutputStage stage_;        // the sound card's coupling capacitor
  std::vector<int16_t> heard_;   // the chip's samples after it
  bool in_program_ = false;
  int64_t wav_stop_frame_ = -1;  // where the full WAV file stopped the program's run
  int stdout_error_ = 0;   // why standard output failed
  std::unique_ptr<video::VideoExport> video_;
  bool ok_ = true;
};

}  // namespace

int main(int argc, char** argv) {
  pc::KeepStandardHandles();
  const Options o = ParseOptions(argc, argv);
  Render r(o);
  if (!r.Open()) return 1;
  return r.Run();
}

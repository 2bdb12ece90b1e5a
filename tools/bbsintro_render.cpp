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
// that had not ended; 1 when an output file could not be written (the run
// stops there and that file is removed), 2 for a bad command line. The
// intro acts on Escape only once its logo rests: an Escape given earlier is
// pressed at the first frame where it acts, with a note, and --wav and
// --video are refused without an end (an Escape, a break or --max-frames).
// No two outputs, and no output and --program, may be the same file. Standard output carries the program's text; when it is
// closed or a pipe whose reader has gone, the text is lost with a note on
// standard error, and the run, its files and its status are as always.
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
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

#include "intro/board.h"
#include "intro/intro.h"
#include "pc/adlibcard.h"
#include "pc/frame.h"
#include "pc/headless/headless.h"
#include "pc/machine.h"
#include "pc/outputstage.h"
#include "pc/psffont.h"
#include "pc/run.h"
#include "pc/standardhandles.h"
#include "tools/boardblock.h"
#include "tools/pngfile.h"
#include "tools/signalcleanup.h"
#include "tools/videoexport.h"
#include "tools/wavwriter.h"

namespace {

constexpr uint32_t kSampleRate = pc::kChipSampleRateHz;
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
      "  --program PATH   the program file whose picture, texts and music are used\n"
      "                   (default: bbsintro beside this tool)\n"
      "  --key FRAME:KEY  presses KEY (esc, space, enter, ctrl-c or a character) as FRAME begins\n"
      "  --max-frames N   stops after N display frames, N from 1 (status 3)\n"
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
    if (std::filesystem::exists(beside, ec)) return beside.string();
  }
#ifdef BBSINTRO_PROGRAM_BIN
  return BBSINTRO_PROGRAM_BIN;
#else
  return (self.parent_path() / "bbsintro").string();
#endif
}

// True when the two names lead to one file: the same file where both exist
// (hard links and symlinks included), the same path where neither does.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  const bool a_exists = stat(a.c_str(), &sa) == 0, b_exists = stat(b.c_str(), &sb) == 0;
  if (a_exists || b_exists) return a_exists && b_exists && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  std::error_code ea, eb;
  const auto ca = std::filesystem::weakly_canonical(a, ea), cb = std::filesystem::weakly_canonical(b, eb);
  return !ea && !eb && ca == cb;
}

// An output written over the program, or over another output, destroys it:
// refused before anything is opened.
void CheckOutputsApart(const Options& o) {
  const std::pair<const char*, const std::string*> files[] = {
      {"--program", &o.program}, {"--log", &o.log}, {"--opl-log", &o.opl_log}, {"--wav", &o.wav},
      {"--video", &o.video.path}};
  for (size_t i = 0; i < std::size(files); ++i)
    for (size_t j = i + 1; j < std::size(files); ++j) {
      if (files[i].second->empty() || files[j].second->empty()) continue;
      if (SameFile(*files[i].second, *files[j].second))
        Usage(std::string(files[i].first) + " and " + files[j].first + " name the same file: " + *files[j].second);
    }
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
      if (o.max_frames == 0) Usage("--max-frames wants 1 or more frames");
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
  bool ends = o.max_frames >= 0;
  for (const auto& [frame, key] : o.keys) ends |= key == "esc" || key == "ctrl-c";
  if (!ends && (!o.video.path.empty() || !o.wav.empty()))
    Usage(std::string(o.video.path.empty() ? "--wav" : "--video") +
          " needs an end: the intro runs until Escape is pressed once its logo rests; give --key FRAME:esc,"
          " --key FRAME:ctrl-c or --max-frames N");
  CheckOutputsApart(o);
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

// Removes what a failed output wrote, where it is a file of its own.
void RemoveRegular(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) std::remove(path.c_str());
}

// Writes the whole file: 0, or the system's error number (and no file).
int WriteFile(const std::string& path, const void* data, size_t n) {
  errno = 0;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return errno ? errno : EIO;
  int error = std::fwrite(data, 1, n, f) == n ? 0 : (errno ? errno : EIO);
  if (std::fclose(f) != 0 && !error) error = errno ? errno : EIO;
  if (error) RemoveRegular(path);
  return error;
}

// Display frame n as a person sees it: 320x200, or the text at 720x400
// (the VGA's 9-dot cells).
std::vector<uint32_t> FramePixels(const pc::Vga& v, const uint8_t font[256][16], int64_t n, int& width, int& height) {
  const bool graphics = v.Mode() == pc::VideoMode::kGraphics320x200;
  width = graphics ? pc::kGraphicsWidth : pc::kWideTextWidth;
  height = graphics ? pc::kGraphicsHeight : pc::kTextHeight;
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  if (graphics) pc::ConvertGraphicsFrame(v, pixels.data(), width);
  else pc::ConvertTextFrame(v, font, n, pixels.data(), width, pc::kWideCellWidth);
  return pixels;
}

// Those pixels as the window draws them at width x height: the sharp scaler,
// black around the 4:3 letterbox.
std::vector<uint32_t> WindowPixels(const std::vector<uint32_t>& source, int source_width, int source_height, int width,
                                   int height) {
  const pc::SharpScale plan = pc::PlanSharpScale(width, height, source_width, source_height);
  pc::SharpScaler scaler;
  scaler.Prepare(plan, source_width, source_height);
  std::vector<uint32_t> window(static_cast<size_t>(width) * height, 0xFF000000u);
  scaler.Scale(source.data(), source_width,
               window.data() + static_cast<size_t>(plan.letterbox.y) * width + plan.letterbox.x, width);
  return window;
}

// A program made by bbsintro-make carries its board's texts and module in
// its block: the run shows and plays those, as that program would. A file
// without a block (the build's stand-in) leaves the built-in ones.
bool TakeBoardFrom(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  board::BlockPlace place;
  board::BoardData data;
  std::string error;
  if (!board::FindBlock(image, place, error)) return true;
  if (!board::ReadBlock(image, place, data, error) || data.module.size() > kBoardModuleCapacity) {
    std::fprintf(stderr, "bbsintro-render: %s: %s\n", path.c_str(), error.empty() ? "a module larger than this tool holds" : error.c_str());
    return false;
  }
  std::memset(Board.scroll_text, 0, sizeof Board.scroll_text);
  std::memset(Board.closing_lines, 0, sizeof Board.closing_lines);
  std::memset(Board.module, 0, sizeof Board.module);
  Board.scroll_text[0] = static_cast<uint8_t>(data.scroll_text.size());
  std::memcpy(Board.scroll_text + 1, data.scroll_text.data(), data.scroll_text.size());
  for (int i = 0; i < 3; ++i) std::memcpy(Board.closing_lines[i], data.closing_lines[i].data(), data.closing_lines[i].size());
  Board.module_bytes = static_cast<uint16_t>(data.module.size());
  std::memcpy(Board.module, data.module.data(), data.module.size());
  return true;
}

class Render {
 public:
  explicit Render(const Options& o) : o_(o) {}

  bool Open() {
    // Whole lines only: an interrupted run leaves its logs at a line's end.
    if (!o_.log.empty()) {
      log_ = std::fopen(o_.log.c_str(), "w");
      if (!log_) return Fail("cannot write " + o_.log + ": " + std::strerror(errno));
      std::setvbuf(log_, nullptr, _IOLBF, 0);
    }
    if (!o_.opl_log.empty()) {
      opl_log_ = std::fopen(o_.opl_log.c_str(), "w");
      if (!opl_log_) return Fail("cannot write " + o_.opl_log + ": " + std::strerror(errno));
      std::setvbuf(opl_log_, nullptr, _IOLBF, 0);
    }
    if ((!o_.png.empty() || !o_.video.path.empty()) && !pc::LoadPsfFont(pc::kConsoleFontPath, font_)) return Fail(std::string("cannot read the font ") + pc::kConsoleFontPath);
    if (!o_.wav.empty()) {
      wav_ = std::make_unique<tools::WavWriter>();
      if (!wav_->Open(o_.wav, kSampleRate)) return Fail("cannot write " + o_.wav + ": " + std::strerror(wav_->ErrorNumber()));
      // An interrupted run leaves a WAV whose header states what it holds.
      tools::CompleteWavOnSignal(wav_->SeekableDescriptor());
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
    pc::HeadlessRun run;
    pc::HeadlessBackend& backend = run.backend();
    pc::Machine& m = run.machine();
    if (!o_.no_card) run.AttachCard();
    m.SetProgramPath(o_.program.c_str());
    backend_ = &backend;
    for (const auto& [frame, key] : o_.keys) {
      if (key == "esc") escapes_.push_back(frame);
      else ScriptKey(backend, frame, key);
    }
    std::sort(escapes_.begin(), escapes_.end());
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
        if (wav_ && !wav_->Write(s, static_cast<size_t>(n))) {
          if (!wav_->TooLong()) {
            DropWav();
          } else if (in_program_ && wav_stop_frame_ < 0) {
            // Nothing more fits: the program's run ends at the next frame, the
            // other files whole.
            wav_stop_frame_ = backend.FramesShown();
            backend.SetMaxFrames(wav_stop_frame_);
          }
        }
        if (video_ && !video_->Audio(s, n)) DropVideo();
      });
    if (opl_log_)
      backend.OnChipWrite([this](int64_t sample, uint8_t reg, uint8_t val) {
        if (opl_log_ && std::fprintf(opl_log_, "%lld %02x %02x\n", static_cast<long long>(sample), reg, val) < 0)
          DropLog(opl_log_, o_.opl_log);
      });
    in_program_ = true;
    int status = run.Run(BbsIntroMain);
    in_program_ = false;
    backend_ = nullptr;
    const bool ended = status != pc::HeadlessRun::kCutOff;
    if (!ended) status = 3;
    if (video_) {
      // The final screen stays a while; the sound runs to the last picture's end.
      const int64_t end = video::VideoEndFrame(backend.FramesShown(), ended && status == 0, o_.max_frames);
      backend.SetMaxFrames(-1);
      backend.Advance(m, pc::FrameStart(end));
      if (!video_->Finish(end)) DropVideo();
    }
    if (std::fflush(stdout) != 0 && !stdout_error_) stdout_error_ = errno;
    if (stdout_error_) {
      if (video_) video_->EndProgressLine();
      std::fprintf(stderr, "bbsintro-render: the program's text on standard output was cut short: %s\n",
                   std::strerror(stdout_error_));
    }
    if (!Close()) return 1;
    return status;
  }

 private:
  // A message on a line of its own, after any progress line.
  void Say(const std::string& what) {
    if (video_) video_->EndProgressLine();
    std::fprintf(stderr, "bbsintro-render: %s\n", what.c_str());
  }

  bool Fail(const std::string& why) {
    Say(why);
    ok_ = false;
    return false;
  }

  // An output that fails ends the program's run at the next frame: nothing
  // is gained by running on, and a run without an end would never stop.
  void StopRun() {
    if (backend_ && in_program_) backend_->SetMaxFrames(backend_->FramesShown());
  }

  // A log that cannot be written says why, goes, and stops the run.
  void DropLog(FILE*& log, const std::string& path) {
    const int error = errno ? errno : EIO;
    std::fclose(log);
    log = nullptr;
    RemoveRegular(path);
    Fail("cannot write " + path + ": " + std::strerror(error));
    StopRun();
  }

  void DropWav() {
    const int error = wav_->ErrorNumber();
    tools::CompleteWavOnSignal(-1);
    wav_->Close();
    wav_.reset();
    RemoveRegular(o_.wav);
    Fail("cannot write " + o_.wav + ": " + std::strerror(error));
    StopRun();
  }

  // The intro acts on Escape only when it reads it with the logo at rest;
  // one read earlier is dropped, and the run would never end. So an Escape
  // is pressed as scripted when it acts there, else at the first frame
  // where it does, with a note. At rest, a key pressed as the next frame
  // begins is read with the logo still at rest.
  void PressEscapes(int64_t n) {
    if (escapes_.empty() || !backend_ || !in_program_ || LogoY != kLogoAtRest || ExitFlag) return;
    const int64_t at = n + 1;
    if (escapes_.front() > at) return;
    if (escapes_.front() < at)
      Say("the Escape at frame " + std::to_string(escapes_.front()) +
          " comes before the logo rests, where the intro drops it; it is pressed at frame " + std::to_string(at) +
          ", the first where the intro acts on it");
    backend_->ScriptKey(at, pc::kKeyEscape);
    escapes_.clear();
  }

  // The program's text: once standard output fails, the rest is dropped.
  void Print(const char* text, size_t n) {
    if (stdout_error_) return;
    if (std::fwrite(text, 1, n, stdout) != n) stdout_error_ = errno ? errno : EIO;
  }

  // A failed export says why once, leaves no file and stops the run.
  void DropVideo() {
    Fail(video_->Error());
    video_.reset();
    StopRun();
  }

  void Frame(pc::Machine& m, int64_t n) {
    const pc::Vga& v = m.Video();
    const bool graphics = v.Mode() == pc::VideoMode::kGraphics320x200;
    const uint8_t* screen = graphics ? v.Graphics() : v.Text();
    const size_t screen_bytes = graphics ? 64000 : 4000;
    if (log_ && std::fprintf(log_, "%lld %s %08x %08x\n", static_cast<long long>(n), graphics ? "13" : "03",
                             Crc32(screen, screen_bytes), Crc32(v.Dac(), 768)) < 0)
      DropLog(log_, o_.log);
    const std::string base = o_.out + "/frame-" + std::to_string(n);
    if (Contains(o_.dump, n)) {
      const std::string name = base + (graphics ? ".idx" : ".txt");
      int error = WriteFile(name, screen, screen_bytes);
      if (!error && (error = WriteFile(base + ".dac", v.Dac(), 768))) RemoveRegular(name);
      if (error) {
        Fail("cannot write " + base + ": " + std::strerror(error));
        StopRun();
      }
    }
    if (video_ && !video_->Frame(v, n)) DropVideo();
    if (Contains(o_.png, n)) {
      int w, h;
      std::vector<uint32_t> pixels = FramePixels(v, font_, n, w, h);
      if (o_.png_width) {
        pixels = WindowPixels(pixels, w, h, o_.png_width, o_.png_height);
        w = o_.png_width;
        h = o_.png_height;
      }
      errno = 0;
      if (!tools::WritePng(base + ".png", pixels, w, h)) {
        const int error = errno ? errno : EIO;
        RemoveRegular(base + ".png");
        Fail("cannot write " + base + ".png: " + std::strerror(error));
        StopRun();
      }
    }
    PressEscapes(n);
  }

  bool Close() {
    for (auto [log, path] : {std::pair{&log_, &o_.log}, std::pair{&opl_log_, &o_.opl_log}}) {
      errno = 0;
      if (*log && std::fclose(*log) != 0) {
        const int error = errno ? errno : EIO;
        RemoveRegular(*path);
        Fail("cannot write " + *path + ": " + std::strerror(error));
      }
      *log = nullptr;
    }
    tools::CompleteWavOnSignal(-1);
    if (wav_ && !wav_->Close()) {
      // What was written is no whole render: it goes.
      RemoveRegular(o_.wav);
      if (!wav_->TooLong()) Fail("cannot write " + o_.wav + ": " + std::strerror(wav_->ErrorNumber()));
      else if (wav_stop_frame_ < 0) Fail(o_.wav + ": longer than a WAV file can hold");
      else Fail(o_.wav + ": longer than a WAV file can hold; the run stopped at frame " + std::to_string(wav_stop_frame_));
    }
    return ok_;
  }

  const Options& o_;
  pc::HeadlessBackend* backend_ = nullptr;  // while the program runs
  std::vector<int64_t> escapes_;            // frames of the Escapes not yet pressed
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
  tools::TidyOnSignals();
  const Options o = ParseOptions(argc, argv);
  if (!TakeBoardFrom(o.program)) return 1;
  Render r(o);
  if (!r.Open()) return 1;
  return r.Run();
}

// BBSINTRO.EXE in DOSBox against the native headless machine.
//
// The DOS program is the test build (its probe dumps chosen frames, the DAC
// and the FM register writes, and reads a fixed time of day from its command
// tail); keys come from KEYAT.COM, a resident helper that types them at
// chosen timer ticks; SCRDUMP.COM writes the text screen, the tick vector and
// the video mode that the program left behind. The native side runs the same
// intro sources in-process and is watched at the same points: the start of
// the Nth retrace that the program waited for, and the Nth timer tick since
// the music's handler was installed. Neither side's pace matters.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "intro/board.h"
#include "intro/intro.h"
#include "pc/adlibcard.h"
#include "pc/clock.h"
#include "pc/headless/headless.h"
#include "pc/machine.h"
#include "pc/run.h"
#include "tests/support/files.h"
#include "tests/tools/maker_boards.h"
#include "tests/tools/run_tool.h"
#include "tools/boardblock.h"

namespace {

namespace fs = std::filesystem;

constexpr uint16_t kEscape = 0x011B;
constexpr uint32_t kSpawnFrames = 400;
constexpr uint32_t kSlideFrames = 51;

struct Screen {
  uint8_t mode = 0;
  std::vector<uint8_t> graphics;  // 64000 bytes
  std::vector<uint8_t> dac;       // 768 bytes
};

struct FmWrite {
  uint32_t tick;
  uint8_t reg;
  uint8_t value;
  bool operator==(const FmWrite&) const = default;
};

std::ostream& operator<<(std::ostream& o, const FmWrite& w) {
  char text[32];
  std::snprintf(text, sizeof text, "%u %02x %02x", w.tick, w.reg, w.value);
  return o << text;
}

// Row r of a text screen (80 x 25 cells), without its trailing blanks.
std::string TextRow(const uint8_t* text, int r) {
  std::string s;
  for (int c = 0; c < 80; ++c) s += static_cast<char>(text[(r * 80 + c) * 2]);
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

// What SCRDUMP.COM wrote.
struct Leftovers {
  std::vector<uint8_t> text;  // 4000 bytes
  uint32_t vector_1c = 0;
  uint8_t mode = 0;
  uint8_t column = 0, row = 0;
  uint8_t keys_waiting = 0;
  std::vector<uint8_t> dac;  // 768 bytes
  std::string Row(int r) const { return TextRow(text.data(), r); }
};

std::vector<uint8_t> ReadAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

Leftovers ParseLeftovers(const std::vector<uint8_t>& b) {
  Leftovers l;
  if (b.size() < 4008) return l;
  l.text.assign(b.begin(), b.begin() + 4000);
  l.vector_1c = b[4000] | b[4001] << 8 | b[4002] << 16 | static_cast<uint32_t>(b[4003]) << 24;
  l.mode = b[4004] & 0x7F;
  l.column = b[4005];
  l.row = b[4006];
  l.keys_waiting = b[4007];
  if (b.size() >= 4044 + 768) l.dac.assign(b.begin() + 4044, b.begin() + 4044 + 768);
  return l;
}

// --- DOSBox --------------------------------------------------------------------

struct DosRun {
  int status = -1;  // ERRORLEVEL; -1: none recorded (DOSBox timed out)
  Leftovers before, after;
  std::map<uint32_t, Screen> frames;
  std::vector<FmWrite> fm;  // the head of the log, then the tail ring
  std::map<std::string, std::vector<uint32_t>> run;  // RUN.TXT
  uint32_t Run(const std::string& key) const {
    auto it = run.find(key);
    return it == run.end() || it->second.empty() ? 0 : it->second.front();
  }
};

class DosBox {
 public:
  // The program as BBSINTRO.EXE on drive C: the test build, or `exe`.
  explicit DosBox(const std::vector<uint8_t>& exe = ReadAll(BBSTEST_EXE)) {
    std::string pattern = testsupport::TempPattern("bbsintro-dos");
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a folder like " + pattern);
    dir_ = pattern;
    std::ofstream(dir_ / "BBSINTRO.EXE", std::ios::binary).write(reinterpret_cast<const char*>(exe.data()),
                                                                  static_cast<std::streamsize>(exe.size()));
    fs::copy_file(KEYAT_COM, dir_ / "KEYAT.COM");
    fs::copy_file(SCRDUMP_COM, dir_ / "SCRDUMP.COM");
  }
  // The PC DOSBox emulates: its [dosbox] machine (hercules, cga, ega, ...).
  void SetMachine(const std::string& machine) {
    std::ofstream(dir_ / "machine.conf") << "[dosbox]\nmachine=" << machine << "\n";
  }
  ~DosBox() {
    if (!getenv("KEEP_DOSBOX_DIR")) fs::remove_all(dir_);
  }
  fs::path Dir() const { return dir_; }

  // Runs KEYAT with `keys` (KEYAT's arguments), then BBSINTRO with `tail`.
  DosRun Run(const std::string& keys, const std::string& tail, int timeout_s) {
    std::ofstream bat(dir_ / "RUN.BAT");
    bat << "@echo off\r\nSCRDUMP BEFORE.BIN\r\n";
    if (!keys.empty()) bat << "KEYAT " << keys << "\r\n";
    // The status into RC.TXT, by the launcher's RC.BAT (the tail's "=" and
    // "," would split batch parameters, so the program runs first).
    bat << "BBSINTRO " << tail << "\r\ncall \\RC.BAT\r\n";
    bat << "SCRDUMP AFTER.BIN\r\n";
    bat.close();
    // The launcher's own report goes to the test's output, DOSBox's to DOSBOX.LOG.
    std::string command = std::string(DOSBOX_RUN) + " -t " + std::to_string(timeout_s) + " --opl2 ";
    if (fs::exists(dir_ / "machine.conf")) command += "--conf '" + (dir_ / "machine.conf").string() + "' ";
    command += "'" + dir_.string() + "'";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "DOSBox did not end by itself\n");
    DosRun r;
    std::ifstream rc(dir_ / "RC.TXT");
    if (rc) rc >> r.status;
    r.before = ParseLeftovers(ReadAll(dir_ / "BEFORE.BIN"));
    r.after = ParseLeftovers(ReadAll(dir_ / "AFTER.BIN"));
    const std::vector<uint8_t> frames = ReadAll(dir_ / "FRAMES.BIN");
    constexpr size_t kDump = 4 + 1 + 64000 + 768;
    for (size_t at = 0; at + kDump <= frames.size(); at += kDump) {
      const uint8_t* d = frames.data() + at;
      const uint32_t n = d[0] | d[1] << 8 | d[2] << 16 | static_cast<uint32_t>(d[3]) << 24;
      Screen s;
      s.mode = d[4];
      s.graphics.assign(d + 5, d + 5 + 64000);
      s.dac.assign(d + 5 + 64000, d + kDump);
      r.frames[n] = std::move(s);
    }
    const std::vector<uint8_t> fm = ReadAll(dir_ / "OPL.BIN");
    for (size_t at = 0; at + 4 <= fm.size(); at += 4)
      r.fm.push_back({static_cast<uint32_t>(fm[at] | fm[at + 1] << 8), fm[at + 2], fm[at + 3]});
    std::ifstream run(dir_ / "RUN.TXT");
    std::string key;
    uint32_t value;
    while (run >> key >> value) r.run[key].push_back(value);
    return r;
  }

 private:
  fs::path dir_;
};

// --- the native machine, watched as the probe watches the DOS program ------------

pc::InterruptHandler g_kit_handler = nullptr;
uint32_t g_native_ticks = 0;
void CountingTick() {
  ++g_native_ticks;
  g_kit_handler();
}

// A headless backend that counts the retraces the program waits for: a spin
// on the retrace bit is the only way the intro's time moves to the start of
// a frame. The kit's tick handler is wrapped to count the ticks it takes.
class ProbeBackend : public pc::HeadlessBackend {
 public:
  std::set<uint32_t> dumps;
  std::set<uint32_t> escapes;  // press Escape as the Nth waited retrace starts
  uint32_t key_a_at = 0;       // and "a" at this one
  std::map<uint32_t, Screen> frames;
  uint32_t retraces = 0;
  uint32_t first_graphics_retrace = 0;
  uint8_t seed_time[4] = {};

  void Advance(pc::Machine& m, pc::Units to) override {
    if (m.TickVector() && m.TickVector() != CountingTick) {
      g_kit_handler = m.TickVector();
      m.SetTickVector(CountingTick);
    }
    if (to > m.Now() && to % pc::kUnitsPerFrame == 0) {
      ++retraces;
      const bool graphics = m.Video().Mode() == pc::VideoMode::kGraphics320x200;
      if (graphics && first_graphics_retrace == 0) {
        first_graphics_retrace = retraces;
        m.GetTimeOfDay(seed_time[0], seed_time[1], seed_time[2], seed_time[3]);
      }
      if (dumps.count(retraces)) {
        Screen s;
        s.mode = graphics ? 0x13 : 0x03;
        s.graphics.assign(m.Video().Graphics(), m.Video().Graphics() + 64000);
        s.dac.assign(m.Video().Dac(), m.Video().Dac() + 768);
        frames[retraces] = std::move(s);
      }
      if (escapes.count(retraces)) m.Keys().Push(kEscape);
      if (retraces == key_a_at) m.Keys().Push(0x1E61);
    }
    HeadlessBackend::Advance(m, to);
  }
};

struct NativeRun {
  int status = -1;
  std::string output;
  std::vector<uint8_t> text;
  uint8_t end_mode = 0;
  std::vector<uint8_t> dac;
  std::map<uint32_t, Screen> frames;
  std::vector<FmWrite> fm;
  uint32_t retraces = 0;
  uint32_t first_graphics_retrace = 0;
  uint8_t seed_time[4] = {};
  int keys_left = 0;
};

NativeRun RunNative(const std::set<uint32_t>& dumps, const std::set<uint32_t>& escapes,
                    const std::vector<int64_t>& breaks, const std::string& program, int64_t max_frames,
                    uint32_t heap_bytes = 512 * 1024, uint32_t key_a_at = 0) {
  ProbeBackend backend;
  backend.dumps = dumps;
  backend.escapes = escapes;
  backend.key_a_at = key_a_at;
  pc::HeadlessRun run(backend);
  pc::Machine& m = run.machine();
  run.AttachCard();
  m.SetProgramPath(program.c_str());
  m.SetHeapBytes(heap_bytes);
  for (int64_t f : breaks) backend.ScriptBreak(f);
  backend.SetMaxFrames(max_frames);
  NativeRun r;
  g_native_ticks = 0;
  g_kit_handler = nullptr;
  backend.OnChipWrite([&](int64_t, uint8_t reg, uint8_t value) { r.fm.push_back({g_native_ticks, reg, value}); });
  backend.OnConsoleText([&](const char* t, size_t n) { r.output.append(t, n); });
  backend.OnStandardOutput([&](const char* t, size_t n) { r.output.append(t, n); });
  r.status = run.Run(BbsIntroMain);
  r.text.assign(m.Video().Text(), m.Video().Text() + 4000);
  r.end_mode = static_cast<uint8_t>(m.Video().Mode());
  r.dac.assign(m.Video().Dac(), m.Video().Dac() + 768);
  r.frames = std::move(backend.frames);
  r.retraces = backend.retraces;
  r.first_graphics_retrace = backend.first_graphics_retrace;
  std::memcpy(r.seed_time, backend.seed_time, 4);
  r.keys_left = m.Keys().Count();
  return r;
}

std::string TimeArgument(const uint8_t t[4]) {
  char text[16];
  std::snprintf(text, sizeof text, "T=%02u%02u%02u%02u", t[0], t[1], t[2], t[3]);
  return text;
}

std::string List(const char* key, const std::set<uint32_t>& values) {
  std::string s = std::string(key) + "=";
  for (uint32_t v : values) s += std::to_string(v) + ",";
  s.pop_back();
  return s;
}

// The first differing pixel of two screens, for a readable failure.
std::string FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int width) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (a[i] != b[i]) {
      std::ostringstream o;
      o << "first difference at x " << i % width << " y " << i / width << ": DOS " << int(a[i]) << ", native "
        << int(b[i]);
      return o.str();
    }
  return a.size() == b.size() ? "equal" : "sizes differ";
}

// The seed time and the first graphics retrace of the native run, which the
// DOS runs are given.
const NativeRun& NativeOpening() {
  static const NativeRun opening = RunNative({}, {}, {}, INTRO_PROGRAM_BIN, 200);
  return opening;
}

// --- the tests -------------------------------------------------------------------

// Escape at rest: every chosen frame equal (bars, stars, logo, scroller,
// DAC), the FM writes of the first 100 ticks equal, the exit animation, the
// closing lines in text mode, ERRORLEVEL 0, the chip reset and the tick
// vector given back.
TEST(BbsIntroDos, EscapeAtRestMatchesTheNativeMachine) {
  const NativeRun& opening = NativeOpening();
  const uint32_t g = opening.first_graphics_retrace;
  ASSERT_GT(g, 0u);
  const uint32_t rest = g + kSpawnFrames + kSlideFrames;  // the frame that first shows the logo at rest
  const std::set<uint32_t> dumps = {1, g, g + 1, g + 2, g + 200, g + kSpawnFrames, g + kSpawnFrames + 1,
                                    g + kSpawnFrames + 26, rest, rest + 1, rest + 2, rest + 40};
  const std::set<uint32_t> after_escape = {1, 2, 27, kSlideFrames + 1, kSlideFrames + 2, kSlideFrames + 200,
                                           kSlideFrames + kSpawnFrames};
  DosBox box;
  // Two Escapes: the first ends the show when DOSBox keeps up; when it comes
  // before the logo rests (DOSBox too slow) it is ignored, and the second does.
  // An Escape during the exit animation is never read: it waits in the buffer.
  const DosRun dos = box.Run("0 " + std::to_string(DOS_ESCAPE_TICK) + " 011B " + std::to_string(DOS_ESCAPE_TICK + 110) +
                                 " 011B",
                             TimeArgument(opening.seed_time) + " " + List("D", dumps) + " " + List("X", after_escape),
                             90);
  ASSERT_EQ(dos.status, 0) << "see " << box.Dir() << " (KEEP_DOSBOX_DIR=1 keeps it)";
  ASSERT_TRUE(dos.run.count("escape")) << "no Escape from KEYAT was taken";
  const std::vector<uint32_t>& taken = dos.run.at("escape");
  const uint32_t escape = taken.back();
  ASSERT_GE(escape, rest) << "no Escape came while the logo was at rest: DOSBox ran much slower than expected";
  EXPECT_EQ(dos.Run("first-graphics-retrace"), g);
  EXPECT_EQ(dos.Run("retraces"), escape + kSlideFrames + kSpawnFrames);

  std::set<uint32_t> all = dumps;
  for (uint32_t e : taken)
    for (uint32_t k : after_escape) all.insert(e + k);
  const std::set<uint32_t> escapes(taken.begin(), taken.end());
  const NativeRun native = RunNative(all, escapes, {}, INTRO_PROGRAM_BIN, 100000, 512 * 1024, escape + 200);
  ASSERT_EQ(native.status, 0);
  EXPECT_EQ(native.retraces, dos.Run("retraces"));

  for (uint32_t n : all) {
    SCOPED_TRACE("waited retrace " + std::to_string(n));
    ASSERT_TRUE(dos.frames.count(n)) << "no DOS dump";
    ASSERT_TRUE(native.frames.count(n)) << "no native dump";
    const Screen& d = dos.frames.at(n);
    const Screen& v = native.frames.at(n);
    EXPECT_EQ(d.mode, v.mode);
    EXPECT_TRUE(d.dac == v.dac) << "DAC: " << FirstDifference(d.dac, v.dac, 3);
    if (v.mode == 0x13) {
      EXPECT_TRUE(d.graphics == v.graphics) << FirstDifference(d.graphics, v.graphics, 320);
    }
  }

  // The FM writes of the first 100 ticks (about 5.5 s), in order, with their ticks.
  auto first_ticks = [](const std::vector<FmWrite>& w) {
    std::vector<FmWrite> out;
    for (const FmWrite& x : w)
      if (x.tick <= 100) out.push_back(x);
    return out;
  };
  const std::vector<FmWrite> dos_head = first_ticks(dos.fm);
  const std::vector<FmWrite> native_head = first_ticks(native.fm);
  ASSERT_GT(native_head.size(), 1000u);
  EXPECT_EQ(dos_head, native_head);
  // The last writes are the chip's reset at the end (register 01h to DFh).
  ASSERT_GE(dos.fm.size(), 195u);
  const std::vector<FmWrite> dos_tail(dos.fm.end() - 195, dos.fm.end());
  std::vector<FmWrite> native_tail(native.fm.end() - 195, native.fm.end());
  for (size_t i = 0; i < 195; ++i) {
    EXPECT_EQ(dos_tail[i].reg, native_tail[i].reg) << i;
    EXPECT_EQ(dos_tail[i].value, native_tail[i].value) << i;
  }

  // Text mode, the three closing lines on rows 2-4, the cursor on row 5.
  EXPECT_EQ(dos.after.mode, 0x03);
  for (int row = 0; row < 6; ++row) EXPECT_EQ(dos.after.Row(row), TextRow(native.text.data(), row)) << row;
  EXPECT_EQ(dos.after.row, 4);
  EXPECT_EQ(dos.after.column, 0);
  EXPECT_EQ(dos.after.vector_1c, dos.before.vector_1c);
  EXPECT_EQ(dos.after.keys_waiting, 2 - taken.size());
  EXPECT_EQ(native.keys_left, 1);  // the "a" pressed during its recession
  // The text mode's colours back in the DAC after the closing fade-in: the
  // 64 entries that text mode can show. (Behind them the two PCs differ: the
  // switch from mode 13h leaves DOSBox's entries 64-255 as they were and
  // clears ours; nothing shows them.)
  ASSERT_EQ(dos.after.dac.size(), 768u);
  const std::vector<uint8_t> dos_text(dos.after.dac.begin(), dos.after.dac.begin() + 192);
  const std::vector<uint8_t> native_text(native.dac.begin(), native.dac.begin() + 192);
  EXPECT_TRUE(dos_text == native_text) << "DAC: " << FirstDifference(dos_text, native_text, 3);
}

// Ctrl-Break during the star spawn: "^C", status 255, text mode back, the
// chip reset and the tick vector given back; the spawn, which reads no keys,
// ends at the break, not at its 400th frame.
TEST(BbsIntroDos, CtrlBreakDuringTheShow) {
  DosBox box;
  const DosRun dos = box.Run("0 60 0", TimeArgument(NativeOpening().seed_time), 60);
  ASSERT_EQ(dos.status, 255) << "see " << box.Dir();
  ASSERT_GT(dos.Run("first-graphics-retrace"), 0u);
  EXPECT_LT(dos.Run("retraces"), dos.Run("first-graphics-retrace") + kSpawnFrames);
  const NativeRun native = RunNative({}, {}, {150}, INTRO_PROGRAM_BIN, 100000);
  ASSERT_EQ(native.status, 255);
  EXPECT_EQ(dos.after.mode, native.end_mode);
  EXPECT_EQ(dos.after.vector_1c, dos.before.vector_1c);
  ASSERT_GE(dos.fm.size(), 195u);
  for (size_t i = 0; i < 195; ++i) {
    const FmWrite& d = dos.fm[dos.fm.size() - 195 + i];
    const FmWrite& v = native.fm[native.fm.size() - 195 + i];
    EXPECT_EQ(d.reg, v.reg) << i;
    EXPECT_EQ(d.value, v.value) << i;
  }
  // The native machine shows "^C" on its console as the break is taken; on
  // DOS, where the graphics screen would hide it and the return to text mode
  // would wipe it, it stands on the text screen that the program leaves.
  EXPECT_NE(native.output.find("^C\r\n"), std::string::npos);
  EXPECT_EQ(dos.after.Row(0), "^C");
  EXPECT_EQ(dos.after.row, 1);
}

// Ctrl-Break during the exit animation (after an Escape at rest) ends it at
// once: status 255, and fewer retraces waited than the slide out and the
// recession take.
TEST(BbsIntroDos, CtrlBreakDuringTheExitAnimation) {
  DosBox box;
  const DosRun dos = box.Run("0 " + std::to_string(DOS_ESCAPE_TICK) + " 011B " + std::to_string(DOS_ESCAPE_TICK + 40) + " 0",
                             TimeArgument(NativeOpening().seed_time), 60);
  ASSERT_EQ(dos.status, 255) << "see " << box.Dir();
  EXPECT_EQ(dos.after.mode, 0x03);
  EXPECT_EQ(dos.after.Row(0), "^C");
  EXPECT_EQ(dos.after.vector_1c, dos.before.vector_1c);
  const auto escape = dos.run.find("escape");
  if (escape != dos.run.end()) {
    EXPECT_LT(dos.Run("retraces"), escape->second.front() + kSlideFrames + kSpawnFrames);
  }
}

// The run-time error report as the program leaves it on the screen, up to
// the place (which differs between the builds).
std::string ReportUpToPlace(const std::string& row) { return row.substr(0, row.find(" at ") + 4); }

// A picture whose header says 65535 bytes a line runs off the end of the
// file: "Runtime error 100 at ...", status 100, back in text mode, the music
// stopped and the tick vector given back.
TEST(BbsIntroDos, DamagedPictureEndsWithTheRunTimeErrorReport) {
  std::vector<uint8_t> exe = ReadAll(BBSINTRO_EXE);
  ASSERT_GT(exe.size(), 13107u);
  exe[exe.size() - 13107 + 66] = 0xFF;  // bytes per line
  exe[exe.size() - 13107 + 67] = 0xFF;
  DosBox box(exe);
  const DosRun dos = box.Run("", "", 60);
  ASSERT_EQ(dos.status, 100) << "see " << box.Dir();

  std::vector<uint8_t> picture = ReadAll(INTRO_PICTURE_PCX);
  picture[66] = picture[67] = 0xFF;
  const fs::path native_program = box.Dir() / "native-program";
  std::ofstream(native_program, std::ios::binary).write(reinterpret_cast<const char*>(picture.data()),
                                                        static_cast<std::streamsize>(picture.size()));
  const NativeRun native = RunNative({}, {}, {}, native_program.string(), 100000);
  ASSERT_EQ(native.status, 100);
  EXPECT_EQ(native.end_mode, 0x03);
  EXPECT_EQ(dos.after.mode, 0x03);
  EXPECT_EQ(ReportUpToPlace(dos.after.Row(0)), "Runtime error 100 at ");
  EXPECT_EQ(ReportUpToPlace(TextRow(native.text.data(), 0)), "Runtime error 100 at ");
  EXPECT_EQ(dos.after.vector_1c, dos.before.vector_1c);
}

// On a display that is not VGA the intro says so and ends with status 1
// before it touches the screen mode.
TEST(BbsIntroDos, WithoutVgaItSaysSoAndEndsWithStatus1) {
  for (const char* machine : {"hercules", "cga", "tandy", "ega"}) {
    SCOPED_TRACE(machine);
    DosBox box(ReadAll(BBSINTRO_EXE));
    box.SetMachine(machine);
    const DosRun dos = box.Run("", "> MESSAGE.TXT", 30);
    EXPECT_EQ(dos.status, 1) << "see " << box.Dir();
    const std::vector<uint8_t> message = ReadAll(box.Dir() / "MESSAGE.TXT");
    EXPECT_EQ(std::string(message.begin(), message.end()), "This program needs a VGA display.\r\n");
    EXPECT_EQ(dos.after.mode, dos.before.mode);
    EXPECT_EQ(dos.after.vector_1c, dos.before.vector_1c);
  }
}

// No room in DOS for the BackBuffer (KEYAT keeps most of conventional memory):
// "Runtime error 203 at ...", status 203, before the screen changes.
TEST(BbsIntroDos, NoRoomForTheBackBufferIsError203) {
  DosBox box(ReadAll(BBSINTRO_EXE));
  const DosRun dos = box.Run(std::to_string(DOS_KEEP_KB), "", 60);
  ASSERT_EQ(dos.status, 203) << "see " << box.Dir();
  const NativeRun native = RunNative({}, {}, {}, INTRO_PROGRAM_BIN, 100000, 1000);
  ASSERT_EQ(native.status, 203);
  EXPECT_EQ(native.fm.size(), 0u) << "the music started";
  EXPECT_EQ(dos.after.mode, 0x03);
  bool report = false;
  for (int row = 0; row < 25; ++row) report |= ReportUpToPlace(dos.after.Row(row)) == "Runtime error 203 at ";
  EXPECT_TRUE(report) << "no run-time error report on the screen";
  EXPECT_EQ(dos.after.vector_1c, dos.before.vector_1c);
}

// --- a board made by bbsintro-make ------------------------------------------------

using makertest::BlockOf;
using makertest::BoardInProgram;

// A board of 30 characters, closing lines in code page 437, a picture and a
// tune of its own: the DOS program shows the same frames at rest (the
// scroller past the end of its text too) and the same closing screen as the
// native program with that board, and the made BBSINTRO.EXE itself prints
// the board's closing lines.
TEST(BbsIntroDos, MadeBoardMatchesTheNativeMachine) {
  testsupport::TempDir dir("bbsintro-dos-board");
  const makertest::ScrollCase text = makertest::ScrollCases()[0];
  const ToolRun made = RunTool(BBSINTRO_MAKE, {makertest::WriteBoard(dir, text.plain), "-o", dir.Path("out")});
  ASSERT_EQ(made.status, 0) << made.err;
  const std::vector<uint8_t> made_exe = ReadAll(dir.Path("out/BBSINTRO.EXE"));
  const board::BoardData data = BlockOf(made_exe);
  ASSERT_EQ(std::string(data.scroll_text.begin(), data.scroll_text.end()), text.codes);

  // The test build with the same board in its block and the same picture behind it.
  std::vector<uint8_t> test_exe = ReadAll(BBSTEST_EXE);
  test_exe.resize(test_exe.size() - 13107);
  board::BlockPlace place;
  std::string error;
  ASSERT_TRUE(board::FindBlock(test_exe, place, error)) << error;
  ASSERT_TRUE(board::WriteBlock(test_exe, place, data, error)) << error;
  test_exe.insert(test_exe.end(), made_exe.end() - 13107, made_exe.end());

  const NativeRun& opening = NativeOpening();
  const uint32_t g = opening.first_graphics_retrace;
  const uint32_t rest = g + kSpawnFrames + kSlideFrames;
  // 30 characters run by in 510 frames: rest + 560 shows the text again.
  const std::set<uint32_t> dumps = {rest, rest + 40, rest + 560};
  const std::set<uint32_t> after_escape = {kSlideFrames + kSpawnFrames};
  DosBox box(test_exe);
  const DosRun dos = box.Run("0 " + std::to_string(DOS_ESCAPE_TICK + 150) + " 011B " +
                                 std::to_string(DOS_ESCAPE_TICK + 260) + " 011B",
                             TimeArgument(opening.seed_time) + " " + List("D", dumps) + " " + List("X", after_escape),
                             120);
  ASSERT_EQ(dos.status, 0) << "see " << box.Dir() << " (KEEP_DOSBOX_DIR=1 keeps it)";
  ASSERT_TRUE(dos.run.count("escape"));
  const std::vector<uint32_t>& taken = dos.run.at("escape");
  ASSERT_GE(taken.back(), rest + 560) << "the Escape came before the frames to compare: DOSBox ran slower than expected";

  std::set<uint32_t> all = dumps;
  for (uint32_t k : after_escape) all.insert(taken.back() + k);
  NativeRun native;
  {
    BoardInProgram in_program(BlockOf(ReadAll(dir.Path("out/bbsintro"))));
    native = RunNative(all, std::set<uint32_t>(taken.begin(), taken.end()), {}, dir.Path("out/bbsintro"), 100000);
  }
  ASSERT_EQ(native.status, 0);
  for (uint32_t n : all) {
    SCOPED_TRACE("waited retrace " + std::to_string(n));
    ASSERT_TRUE(dos.frames.count(n) && native.frames.count(n)) << "no dump";
    const Screen& d = dos.frames.at(n);
    const Screen& v = native.frames.at(n);
    EXPECT_EQ(d.mode, v.mode);
    EXPECT_TRUE(d.dac == v.dac) << "DAC: " << FirstDifference(d.dac, v.dac, 3);
    EXPECT_TRUE(d.graphics == v.graphics) << FirstDifference(d.graphics, v.graphics, 320);
  }
  for (int row = 0; row < 6; ++row) EXPECT_EQ(dos.after.Row(row), TextRow(native.text.data(), row)) << row;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(dos.after.Row(1 + i), makertest::kClosingCp437[i]);

  DosBox product(made_exe);
  const DosRun shown = product.Run("0 " + std::to_string(DOS_ESCAPE_TICK) + " 011B " +
                                       std::to_string(DOS_ESCAPE_TICK + 110) + " 011B",
                                   "", 90);
  ASSERT_EQ(shown.status, 0) << "see " << product.Dir();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(shown.after.Row(1 + i), makertest::kClosingCp437[i]);
}

}  // namespace

// The host tools' command lines: every tool's usage on --help, the render
// tool's frame lists and frame limit, its WAV file, and its files when
// nobody reads its standard output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>

#include "pc/clock.h"
#include "tests/tools/run_tool.h"

namespace {

namespace fs = std::filesystem;

TEST(ToolHelp, EveryToolShowsItsUsageOnStandardOutput) {
  const std::pair<const char*, const char*> tools[] = {
      {HSC2WAV, "hsc2wav"},
      {HSCCOMPILE, "hsccompile"},
      {MKPICTURE, "mkpicture"},
      {BBSINTRO_RENDER, "bbsintro-render"},
      {TEXTSCREEN_PNG, "textscreen-png"},
      {OPLRENDER, "oplrender"},
  };
  for (const auto& [path, name] : tools) {
    for (const char* flag : {"--help", "-h"}) {
      const ToolRun run = RunTool(path, {flag});
      EXPECT_EQ(run.status, 0) << name << " " << flag;
      EXPECT_EQ(run.out.rfind(std::string("usage: ") + name + " ", 0), 0u) << name << " " << flag << ": " << run.out;
      EXPECT_EQ(run.err, "") << name << " " << flag;
    }
  }
}

// A file of text cells: exactly one screen of 4000 bytes draws, anything else is refused.
TEST(TextscreenPng, DrawsAScreenOfCellsAndRefusesOtherSizes) {
  testsupport::TempDir dir{"textscreen-test"};
  for (const size_t size : {size_t{4000}, size_t{3999}, size_t{4001}}) {
    const std::string cells = dir.Path("cells-" + std::to_string(size));
    testsupport::WriteFile(cells, std::string(size, '\x07'));
    const std::string png = dir.Path("screen-" + std::to_string(size) + ".png");
    const ToolRun run = RunTool(TEXTSCREEN_PNG, {cells, png});
    EXPECT_EQ(run.status, size == 4000 ? 0 : 1) << size << ": " << run.err;
    EXPECT_EQ(fs::exists(png), size == 4000) << size;
    if (size != 4000) {
      EXPECT_NE(run.err.find("is not a screen of 4000 bytes"), std::string::npos) << run.err;
    }
  }
}

class RenderFrames : public ::testing::Test {
 protected:
  testsupport::TempDir dir_{"render-test"};
};

// A range reaching far past the run is kept as a range: the run takes no
// more memory than any other (the child may have 1 GiB).
TEST_F(RenderFrames, AHugeRangeIsNotSpeltOut) {
  const ToolRun run = RunTool(BBSINTRO_RENDER, {"--dump", "2,0-9999999999", "--max-frames", "3", "--out", dir_.path()},
                              1ull << 30);
  EXPECT_EQ(run.status, 3) << run.err;
  for (int frame = 0; frame < 3; ++frame)
    EXPECT_TRUE(fs::exists(dir_.Path("frame-" + std::to_string(frame) + ".txt"))) << "frame " << frame;
  EXPECT_FALSE(fs::exists(dir_.Path("frame-3.txt")));
}

TEST_F(RenderFrames, RefusesNumbersThatOverflowOrPassTheClock) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"--max-frames", "99999999999999999999"}, "bad --max-frames: 99999999999999999999"},
      {{"--max-frames", "896680000"}, "--max-frames 896680000 is more than the machine's clock counts"},
      {{"--max-frames", "-1"}, "bad --max-frames: -1"},
      {{"--png", "0-99999999999999999999", "--out", "x"}, "bad frame list: 99999999999999999999"},
      {{"--dump", "9-3", "--out", "x"}, "bad frame range: 9-3"},
      {{"--key", "18446744073709551616:esc"}, "bad key frame: 18446744073709551616"},
      // Its sound would pass the 4 GiB that a WAV header can state.
      {{"--max-frames", "3027384", "--wav", "x.wav"},
       "--max-frames 3027384 makes more sound than a WAV file holds (at most 3027383 frames)"},
      {{"--max-frames", "0"}, "--max-frames wants 1 or more frames"},
      // Without an end the intro runs until the disk is full.
      {{"--wav", "x.wav"}, "--wav needs an end: the intro runs until Escape is pressed once its logo rests"},
      {{"--video", "x.mp4", "--key", "900:space"}, "--video needs an end"},
  };
  for (const Case& c : cases) {
    const ToolRun run = RunTool(BBSINTRO_RENDER, c.args);
    EXPECT_EQ(run.status, 2) << c.args[1];
    EXPECT_EQ(run.err.rfind(std::string("bbsintro-render: ") + c.message, 0), 0u) << c.args[1] << ": " << run.err;
  }
}

// The render tool's files: its WAV, and what is left when nobody reads its
// standard output.
class RenderOutputs : public RenderFrames {};

using testsupport::Le32;

// The sound goes to the file as it is made: every sample up to the last
// frame's moment, and a header that states them.
TEST_F(RenderOutputs, WavHoldsTheSoundUpToTheLastFrame) {
  const ToolRun run = RunTool(BBSINTRO_RENDER, {"--max-frames", "700", "--wav", dir_.Path("a.wav")});
  ASSERT_EQ(run.status, 3) << run.err;
  const std::string wav = testsupport::ReadFile(dir_.Path("a.wav"));
  const int64_t samples = pc::SamplesBefore(pc::FrameMoment(699));
  ASSERT_EQ(wav.size(), 44 + 2 * static_cast<size_t>(samples));
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(Le32(wav, 4), wav.size() - 8);
  EXPECT_EQ(Le32(wav, 24), 49716u);
  EXPECT_EQ(Le32(wav, 40), 2 * samples);
  EXPECT_NE(wav.find_first_not_of('\0', 44), std::string::npos) << "the music is silent";
}

TEST_F(RenderOutputs, AWavThatCannotBeWrittenFailsTheRun) {
  const std::pair<std::string, const char*> cases[] = {
      {"/dev/full", "No space left on device"}, {dir_.Path("no-such-folder/a.wav"), "No such file or directory"}};
  for (const auto& [path, why] : cases) {
    const ToolRun run = RunTool(BBSINTRO_RENDER, {"--max-frames", "200", "--wav", path});
    EXPECT_EQ(run.status, 1) << path;
    EXPECT_EQ(run.err, "bbsintro-render: cannot write " + path + ": " + why + "\n");
  }
}

// An output that fails on the way (here at a file-size limit, as on a full
// disk) stops the run at once, with one message, and is removed; the run
// would otherwise go on to its far end. The limit is no signal to die of.
TEST_F(RenderOutputs, AnOutputThatFailsStopsTheRunAndGoes) {
  const struct {
    const char* flag;
    const char* name;
  } cases[] = {{"--wav", "a.wav"}, {"--log", "a.log"}, {"--opl-log", "a.opl"}, {"--video", "a.mp4"}};
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--max-frames", "1000000", c.flag, dir_.Path(c.name)};
    if (std::string(c.flag) == "--video") args.insert(args.end(), {"--size", "320x240"});
    const ToolRun run = RunTool(BBSINTRO_RENDER, args, 0, ToolStdout::kCaptured, 64 << 10);
    EXPECT_EQ(run.status, 1) << c.flag;
    EXPECT_EQ(run.err, "bbsintro-render: cannot write " + dir_.Path(c.name) + ": File too large\n") << c.flag;
    EXPECT_TRUE(fs::is_empty(dir_.path())) << c.flag;
  }
  // Frames dumped as they pass: the first that does not fit (a 64,000-byte
  // screen) ends the run and is not left half written.
  const ToolRun dump = RunTool(BBSINTRO_RENDER, {"--max-frames", "1000000", "--dump", "0-999999", "--out",
                                                 dir_.path()}, 0, ToolStdout::kCaptured, 32 << 10);
  EXPECT_EQ(dump.status, 1);
  EXPECT_NE(dump.err.find(": File too large\n"), std::string::npos) << dump.err;
  for (const auto& e : fs::directory_iterator(dir_.path())) {
    EXPECT_NE(e.path().extension(), ".idx") << e.path();
    fs::remove(e.path());
  }

  // The other outputs end where the run stopped, whole.
  const ToolRun run = RunTool(BBSINTRO_RENDER, {"--max-frames", "1000000", "--wav", dir_.Path("a.wav"), "--log",
                                                dir_.Path("a.log")}, 0, ToolStdout::kCaptured, 256 << 10);
  EXPECT_EQ(run.status, 1);
  EXPECT_FALSE(fs::exists(dir_.Path("a.wav")));
  const std::string log = testsupport::ReadFile(dir_.Path("a.log"));
  const auto lines = std::count(log.begin(), log.end(), '\n');
  // 256 KiB of sound is 2.6 s, about 185 frames; the failure shows at the
  // write of the 64 KiB buffer that passes the limit, 46 frames later.
  EXPECT_GT(lines, 180);
  EXPECT_LT(lines, 240);
  EXPECT_EQ(log.back(), '\n');
}

// An output over the program, or over another output, would destroy it: the
// run is refused before anything is opened, whatever the names.
TEST_F(RenderOutputs, NoOutputIsTheProgramOrAnotherOutput) {
  const std::string program = dir_.Path("program");
  testsupport::WriteFile(program, "keep");
  fs::create_hard_link(program, dir_.Path("hard"));
  fs::create_symlink("program", dir_.Path("soft"));
  fs::create_symlink("program", dir_.Path("soft.mp4"));
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--wav", program}, "--program and --wav name the same file"},
      {{"--log", program}, "--program and --log name the same file"},
      {{"--opl-log", dir_.Path("hard")}, "--program and --opl-log name the same file"},
      {{"--video", dir_.Path("soft.mp4")}, "--program and --video name the same file"},
      {{"--log", dir_.Path("soft")}, "--program and --log name the same file"},
      {{"--wav", dir_.Path("a.mp4"), "--video", dir_.Path("a.mp4")}, "--wav and --video name the same file"},
      {{"--log", dir_.Path("x"), "--opl-log", dir_.Path("./x")}, "--log and --opl-log name the same file"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--program", program, "--max-frames", "5"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolRun run = RunTool(BBSINTRO_RENDER, args);
    EXPECT_EQ(run.status, 2) << c.args[1];
    EXPECT_EQ(run.err.rfind(std::string("bbsintro-render: ") + c.message, 0), 0u) << run.err;
    EXPECT_EQ(testsupport::ReadFile(program), "keep");
    EXPECT_FALSE(fs::exists(dir_.Path("a.mp4")));
    EXPECT_FALSE(fs::exists(dir_.Path("x")));
  }
}

// The intro drops an Escape read before its logo rests; the run would never
// end. Such an Escape is pressed at the first frame where it acts, with a
// note, and the run is the run of an Escape given there.
TEST_F(RenderOutputs, AnEarlyEscapeIsPressedWhereItActs) {
  const ToolRun early = RunTool(BBSINTRO_RENDER, {"--no-card", "--key", "100:esc", "--log", dir_.Path("early.log")});
  ASSERT_EQ(early.status, 0) << early.err;
  const std::string note = "bbsintro-render: the Escape at frame 100 comes before the logo rests, where the intro "
                           "drops it; it is pressed at frame ";
  ASSERT_EQ(early.err.rfind(note, 0), 0u) << early.err;
  const std::string frame = early.err.substr(note.size(), early.err.find(',', note.size()) - note.size());
  EXPECT_GT(std::stoi(frame), 500);
  const ToolRun there = RunTool(BBSINTRO_RENDER, {"--no-card", "--key", frame + ":esc", "--log", dir_.Path("there.log")});
  ASSERT_EQ(there.status, 0) << there.err;
  EXPECT_EQ(there.err, "");
  EXPECT_TRUE(testsupport::ReadFile(dir_.Path("early.log")) == testsupport::ReadFile(dir_.Path("there.log")));
  // One frame earlier is still too early.
  const ToolRun before = RunTool(BBSINTRO_RENDER, {"--no-card", "--key", std::to_string(std::stoi(frame) - 1) + ":esc",
                                                   "--max-frames", "2000"});
  EXPECT_NE(before.err.find("it is pressed at frame " + frame + ","), std::string::npos) << before.err;
}

// Standard output closed, or a pipe whose reader is gone when the program
// writes its closing lines: the run and every file are as with a reader, and
// the status is the program's.
TEST_F(RenderOutputs, NoReaderOfStandardOutputLosesNoFile) {
  auto render = [&](const std::string& name, ToolStdout to) {
    fs::create_directory(dir_.Path(name));
    return RunTool(BBSINTRO_RENDER,
                   {"--key", "700:esc", "--log", dir_.Path(name + "/run.log"), "--wav", dir_.Path(name + "/run.wav"),
                    "--video", dir_.Path(name + "/run.mp4"), "--size", "160x120", "--fps", "5"},
                   0, to);
  };
  const ToolRun read = render("read", ToolStdout::kCaptured);
  ASSERT_EQ(read.status, 0) << read.err;
  ASSERT_NE(read.out.find("deep orbit bbs"), std::string::npos) << read.out;
  const struct {
    const char* name;
    ToolStdout to;
    const char* err;
  } cases[] = {
      {"broken-pipe", ToolStdout::kBrokenPipe,
       "bbsintro-render: the program's text on standard output was cut short: Broken pipe\n"},
      {"closed", ToolStdout::kClosed, ""},
  };
  for (const auto& c : cases) {
    const ToolRun run = render(c.name, c.to);
    EXPECT_EQ(run.status, 0) << c.name;
    EXPECT_EQ(run.err, c.err) << c.name;
    for (const char* file : {"run.log", "run.wav"}) {
      const std::string got = testsupport::ReadFile(dir_.Path(std::string(c.name) + "/" + file));
      const std::string want = testsupport::ReadFile(dir_.Path(std::string("read/") + file));
      EXPECT_TRUE(got == want) << c.name << " " << file << ": " << got.size() << " bytes, " << want.size()
                               << " with a reader";
    }
    EXPECT_EQ(fs::file_size(dir_.Path(std::string(c.name) + "/run.mp4")), fs::file_size(dir_.Path("read/run.mp4")))
        << c.name;
  }
}

}  // namespace

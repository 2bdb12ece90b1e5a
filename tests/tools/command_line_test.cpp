// The host tools' command lines: every tool's usage on --help, and the
// render tool's frame lists and frame limit.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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
  };
  for (const Case& c : cases) {
    const ToolRun run = RunTool(BBSINTRO_RENDER, c.args);
    EXPECT_EQ(run.status, 2) << c.args[1];
    EXPECT_EQ(run.err.rfind(std::string("bbsintro-render: ") + c.message, 0), 0u) << c.args[1] << ": " << run.err;
  }
}

}  // namespace

// hsc2wav: the modules it plays and those it refuses, and its SECONDS.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "intro/hsckit.h"
#include "tests/tools/run_tool.h"

namespace {

namespace fs = std::filesystem;

// The bytes a module needs: what the order list plays from position 0,
// through its jumps; positions it never reaches do not count.
TEST(HscModuleBytes, CountsEveryPatternTheOrderListPlays) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, uint8_t>> order;  // position, entry (the rest 0)
    size_t patterns;
  };
  // The size runs from pattern 0 to the highest pattern played, whether or not those between are
  // used: entries 3 and 5 need 6 patterns. After position 0 an entry of 0x80 or more is a jump to
  // its low seven bits, so 0x84 goes on at position 4, while 0xB5 means position 53, past 48, and
  // goes to 0. The entry a jump lands on is played as it stands: 0x83 leads to position 3, where
  // 0x85 counts as pattern 133 and makes 134 patterns.
  const Case cases[] = {
      {"all zeros: pattern 0 only", {}, 1},
      {"the highest pattern anywhere in a plain list", {{7, 3}, {50, 5}}, 6},
      {"a jump back ends the song", {{1, 2}, {2, 0x80}, {3, 9}}, 3},
      {"a jump forward skips what lies between", {{1, 0x84}, {2, 9}, {4, 1}}, 2},
      {"a jump to a marker plays the marker as a pattern", {{1, 0x83}, {3, 0x85}}, 0x86},
      {"a marker at position 0 is played as a pattern", {{0, 0x81}, {1, 0x80}}, 0x82},
      {"a jump past 48 goes to 0", {{1, 0xB5}, {2, 7}}, 1},
      {"pattern 255 is the most", {{0, 0xFF}, {1, 0x80}}, 256},
  };
  for (const Case& c : cases) {
    // Only the header is allocated, so the count has to come from the order list at 0x600 without
    // reading pattern data.
    std::vector<uint8_t> module(kHscModuleHeaderBytes);
    for (const auto& [position, entry] : c.order) module[0x600 + position] = entry;
    EXPECT_EQ(HscModuleBytes(module.data()), kHscModuleHeaderBytes + c.patterns * 1152) << c.what;
  }
}

class Hsc2Wav : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    testsupport::WriteFile(dir_.Path(name), std::string(bytes.begin(), bytes.end()));
    return dir_.Path(name);
  }
  std::string Wav() const { return dir_.Path("out.wav"); }

  testsupport::TempDir dir_{"hsc2wav-test"};
  // Must stay declared before module_, which is built from its characters: members are initialised
  // in order of declaration.
  const std::string intro_ = testsupport::ReadFile(HSC_MODULE_FILE);
  const std::vector<uint8_t> module_{intro_.begin(), intro_.end()};  // 10803 bytes
};

TEST_F(Hsc2Wav, RefusesWhatIsNoModuleOfTheSizeItsOrderListNeeds) {
  struct Case {
    std::string what, module, message;
  };
  // One missing byte is enough for a refusal: the eight patterns need 1587 + 8 * 1152 = 10803
  // bytes.
  std::vector<uint8_t> cut(module_.begin(), module_.end() - 1);
  const Case cases[] = {
      {"shorter than the order list", Write("short.hsc", std::vector<uint8_t>(100)),
       "100 bytes, shorter than a module's instruments and order list (1587 bytes)"},
      {"no pattern at all", Write("header.hsc", std::vector<uint8_t>(1587)),
       "1587 bytes, but its order list plays patterns that need 2739 bytes"},
      {"the last pattern cut short", Write("cut.hsc", cut),
       "10802 bytes, but its order list plays patterns that need 10803 bytes"},
      {"a directory", dir_.path(), "is a directory, not a module"},
      {"a missing file", dir_.Path("missing.hsc"), "cannot read"},
  };
  for (const Case& c : cases) {
    const ToolRun run = RunTool(HSC2WAV, {c.module, Wav(), "1"});
    EXPECT_EQ(run.status, 1) << c.what << "\n" << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.what << "\n" << run.err;
    // All cases share one output path, so a file left by one would also fail those after it.
    EXPECT_FALSE(fs::exists(Wav())) << c.what;
  }
}

TEST_F(Hsc2Wav, RefusesSecondsThatAreNoWholeNumberAWavCanHold) {
  const std::string module = Write("intro.hsc", module_);
  // 43195 is one past the limit. 4294967297 is 2^32 + 1 and would pass as 1 if cut to 32 bits; the
  // last value does not fit 64 bits either. The empty string, " 1" and "1s" are texts that strtol
  // would turn into a number.
  for (const char* seconds : {"-1", "abc", "", "1.5", " 1", "1s", "43195", "4294967297", "99999999999999999999"}) {
    const ToolRun run = RunTool(HSC2WAV, {module, Wav(), seconds});
    EXPECT_EQ(run.status, 1) << "'" << seconds << "'";
    EXPECT_NE(run.err.find("SECONDS must be a whole number from 0 to 43194"), std::string::npos)
        << "'" << seconds << "': " << run.err;
    EXPECT_FALSE(fs::exists(Wav())) << seconds;
  }
}

TEST_F(Hsc2Wav, PlaysAModuleIntoAWavAndARegisterLog) {
  // Bytes behind the last pattern are never played.
  std::vector<uint8_t> longer = module_;
  longer.resize(longer.size() + 100, 0xEE);
  const std::string log = dir_.Path("opl.log");
  const ToolRun run = RunTool(HSC2WAV, {Write("longer.hsc", longer), Wav(), "2", log});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string wav = testsupport::ReadFile(Wav());
  ASSERT_GT(wav.size(), 44u);
  EXPECT_EQ(testsupport::Le32(wav, 4), wav.size() - 8);
  EXPECT_EQ(testsupport::Le32(wav, 40), wav.size() - 44);
  const size_t samples = (wav.size() - 44) / 2;
  EXPECT_GE(samples, 2u * 49716);
  EXPECT_LT(samples, 3u * 49716);
  int peak = 0;
  // The low byte is made unsigned first, since a negative char would fill the high byte with ones:
  // 0x80 0x01 must give 384, not -128.
  for (size_t i = 44; i + 1 < wav.size(); i += 2)
    peak = std::max(peak, std::abs(static_cast<int16_t>(static_cast<uint8_t>(wav[i]) | wav[i + 1] << 8)));
  EXPECT_GT(peak, 1000) << "the music is heard";
  const std::string lines = testsupport::ReadFile(log);
  EXPECT_GT(std::count(lines.begin(), lines.end(), '\n'), 100);
  // The first line is a heading and is skipped; the rest may hold only upper-case hex digits,
  // spaces and line ends.
  EXPECT_EQ(lines.substr(lines.find('\n') + 1).find_first_not_of("0123456789ABCDEF \n"), std::string::npos);
}

}  // namespace

#include "pc/dosfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "pc/headless/headless.h"
#include "pc/machine.h"
#include "pc/run.h"
#include "tests/support/files.h"

namespace {

using Lines = std::vector<std::string>;

using testsupport::ReadFile;
using testsupport::WriteFile;

struct DosFileTest : ::testing::Test {
  testsupport::TempDir tmp{"dosfile_test"};
  const std::string dir = tmp.path();
  pc::HeadlessBackend backend;
  pc::Machine machine{backend};
  std::string report;
  void SetUp() override {
    pc::Machine::SetCurrent(&machine);
    backend.OnStandardOutput([this](const char* t, size_t n) { report.append(t, n); });
  }
  std::string Path(const std::string& name) { return tmp.Path(name); }

  // Every line of the file as the text rules read it, in pieces of `piece` bytes.
  std::vector<std::string> ReadLines(const std::string& bytes, size_t piece = 7) {
    WriteFile(Path("in"), bytes);
    auto f = std::make_unique<pc::TextFile>();
    const std::string name = Path("in");
    EXPECT_TRUE(pc::TryReset(*f, name.data(), name.size()));
    std::vector<std::string> lines;
    std::vector<char> buffer(piece);
    while (!pc::Eof(*f)) {
      std::string line;
      size_t n = 0;
      bool ended;
      do {
        ended = pc::ReadLinePiece(*f, buffer.data(), piece, n);
        line.append(buffer.data(), n);
      } while (!ended);
      lines.push_back(line);
    }
    pc::Close(*f);
    return lines;
  }
};



TEST_F(DosFileTest, TextRules) {
  const struct {
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"", {}},
      {"a\r\nb\r\n", {"a", "b"}},                     // CR LF at the end: no further line
      {"a\r\nb", {"a", "b"}},                         // the last line needs no line end
      {"a\rb\r", {"a", "b"}},                         // CR alone ends a line
      {"a\n\rb", {"a\n", "b"}},                       // an LF before the CR is part of the line
      {"a\r\n\nb", {"a", "\nb"}},                     // only the LF right after the CR is skipped
      {"a\r\r\n", {"a", ""}},                         // an empty line
      {"x\ny\nz\n", {"x\ny\nz\n"}},                   // LF-only line ends: one line
      {"ab\r\ncd\x1aSAUCE00\r\nrest", {"ab", "cd"}},  // Ctrl-Z ends the text
      {"\x1a" "abc", {}},
      {"ab\r\x1a", {"ab"}},
      {std::string("n\0ul\r\n", 6), {std::string("n\0ul", 4)}},
      {std::string(300, 'x') + "\r\nnext", {std::string(300, 'x'), "next"}},  // never cut
  };
  for (const auto& c : cases) {
    for (size_t piece : {1, 3, 7, 4096}) EXPECT_EQ(ReadLines(c.bytes, piece), c.lines) << c.bytes << " / " << piece;
  }
}

TEST_F(DosFileTest, LinesAcrossTheBufferAreWhole) {
  // A CR at the buffer's last byte and its LF in the next fill.
  std::string bytes(pc::TextFile::kBufferBytes - 1, 'a');
  bytes += "\r\nb";
  EXPECT_EQ(ReadLines(bytes, 100000), (Lines{std::string(pc::TextFile::kBufferBytes - 1, 'a'), "b"}));
  std::string huge(3 * pc::TextFile::kBufferBytes + 17, 'q');
  EXPECT_EQ(ReadLines(huge + "\r\n", 4096), Lines{huge});
}

// The streaming copy writes exactly the lines the text rules read, each with CR LF,
// also where a line end falls on the edge of the input buffer.
TEST_F(DosFileTest, CopyTextWritesTheLinesEachWithCrLf) {
  const size_t edge = pc::TextFile::kBufferBytes;
  std::vector<std::string> cases = {
      "",
      "a\r\nb\r\n",
      "no end",
      "lone\rcr\rend\r",
      "lf\nonly\n",
      "\r\n\r\n\r",
      "text\x1a\r\nSAUCE behind",
      std::string(edge - 1, 'x') + "\r\nnext",        // CR LF split over the edge
      std::string(edge - 1, 'x') + "\rnext",           // a lone CR on the edge
      std::string(edge, 'y') + "\nafter",              // an LF opening the next buffer
      std::string(2 * edge + 5, 'z'),
  };
  // A lone CR, a Ctrl-Z and a CR LF at every place of the scan's 64-byte steps.
  for (size_t at = 0; at < 140; ++at) {
    for (const char* stop : {"\r", "\x1a", "\r\n"}) {
      std::string bytes(at, 'a');
      bytes += stop;
      bytes.append(140 - at, 'b');
      bytes += "\r\n";
      cases.push_back(bytes);
    }
  }
  for (const std::string& bytes : cases) {
    std::string expected;
    for (const std::string& line : ReadLines(bytes)) expected += line + "\r\n";
    WriteFile(Path("in"), bytes);
    auto in = std::make_unique<pc::TextFile>();
    auto out = std::make_unique<pc::TextFile>();
    const std::string in_name = Path("in"), out_name = Path("out");
    ASSERT_TRUE(pc::TryReset(*in, in_name.data(), in_name.size()));
    pc::Rewrite(*out, out_name.data(), out_name.size());
    pc::CopyText(*in, *out);
    pc::Close(*in);
    pc::Close(*out);
    EXPECT_EQ(ReadFile(out_name), expected) << "input of " << bytes.size() << " bytes";
  }
}

TEST_F(DosFileTest, OpeningForReadingFailsQuietly) {
  auto f = std::make_unique<pc::TextFile>();
  const std::string missing = Path("missing");
  EXPECT_FALSE(pc::TryReset(*f, missing.data(), missing.size()));
  EXPECT_FALSE(pc::TryReset(*f, dir.data(), dir.size()));  // a directory is no file
  const std::string with_nul = Path("in") + std::string(1, '\0') + "x";
  WriteFile(Path("in"), "a");
  EXPECT_FALSE(pc::TryReset(*f, with_nul.data(), with_nul.size()));
  const std::string too_long(5000, 'a');
  EXPECT_FALSE(pc::TryReset(*f, too_long.data(), too_long.size()));
  EXPECT_TRUE(pc::TryReset(*f, "", 0));  // the standard input
  EXPECT_EQ(f->fd, 0);
  pc::Close(*f);
}

TEST_F(DosFileTest, WrittenLinesGetCrLf) {
  auto f = std::make_unique<pc::TextFile>();
  const std::string out = Path("out");
  pc::Rewrite(*f, out.data(), out.size());
  pc::WriteText(*f, "one");
  pc::WriteLineEnd(*f);
  const std::string big(200000, 'z');
  pc::WriteText(*f, big.data(), big.size());
  pc::WriteLineEnd(*f);
  pc::Close(*f);
  EXPECT_EQ(ReadFile(out), "one\r\n" + big + "\r\n");
}

TEST_F(DosFileTest, AppendCutsAtTheFirstCtrlZOfTheLast128Bytes) {
  const struct {
    std::string before, after;
  } cases[] = {
      {"abc", "abc+"},
      {"ab\x1a" "cd\x1a" "ef", "ab+"},
      {"abc\x1a", "abc+"},
      {std::string("\x1a").append(127, 'x'), "+"},                                      // 128 bytes: all searched
      {std::string("\x1a").append(128, 'x'), std::string("\x1a").append(128, 'x').append("+")},  // out of reach
      {"", "+"},
  };
  for (const auto& c : cases) {
    const std::string out = Path("out");
    WriteFile(out, c.before);
    auto f = std::make_unique<pc::TextFile>();
    pc::Append(*f, out.data(), out.size());
    pc::WriteText(*f, "+");
    pc::Close(*f);
    EXPECT_EQ(ReadFile(out), c.after);
  }
}

TEST_F(DosFileTest, SameFileByDeviceAndInode) {
  WriteFile(Path("a"), "x");
  WriteFile(Path("b"), "x");
  ASSERT_EQ(link(Path("a").c_str(), Path("hard").c_str()), 0);
  auto a = std::make_unique<pc::TextFile>();
  auto other = std::make_unique<pc::TextFile>();
  const std::string pa = Path("a"), pb = Path("b"), ph = Path("hard"), pdot = dir + "/./a";
  ASSERT_TRUE(pc::TryReset(*a, pa.data(), pa.size()));
  ASSERT_TRUE(pc::TryReset(*other, ph.data(), ph.size()));
  EXPECT_TRUE(pc::SameFile(*a, *other));
  pc::Close(*other);
  ASSERT_TRUE(pc::TryReset(*other, pdot.data(), pdot.size()));
  EXPECT_TRUE(pc::SameFile(*a, *other));
  pc::Close(*other);
  ASSERT_TRUE(pc::TryReset(*other, pb.data(), pb.size()));
  EXPECT_FALSE(pc::SameFile(*a, *other));
  pc::Close(*other);
  pc::Close(*a);
}

// The platform lends each open file one of its buffers: with all of them
// lent, opening for reading fails quietly and creating stops with error 4
// (too many open files); a closed or destroyed file gives its buffer back.
std::string g_output_name;
void CreateOneMore() {
  static pc::TextFile f;
  pc::Rewrite(f, g_output_name.data(), g_output_name.size());
  pc::Close(f);
}

TEST_F(DosFileTest, OpenFilesBorrowThePlatformsBuffers) {
  WriteFile(Path("in"), "x");
  const std::string in = Path("in");
  std::vector<std::unique_ptr<pc::TextFile>> open;
  for (int i = 0; i < pc::kTextBuffers; ++i) {
    open.push_back(std::make_unique<pc::TextFile>());
    ASSERT_TRUE(pc::TryReset(*open.back(), in.data(), in.size()));
  }
  auto extra = std::make_unique<pc::TextFile>();
  EXPECT_FALSE(pc::TryReset(*extra, in.data(), in.size()));
  g_output_name = Path("out");
  EXPECT_EQ(pc::RunProgram(machine, CreateOneMore), 4);
  pc::Close(*open[0]);
  EXPECT_TRUE(pc::TryReset(*extra, in.data(), in.size()));
  open.pop_back();  // destroyed while open
  EXPECT_EQ(pc::RunProgram(machine, CreateOneMore), 0);
}

// Guarded operations stop the program with the run-time error report.
void RewriteAndWrite() {
  static pc::TextFile f;
  pc::Rewrite(f, g_output_name.data(), g_output_name.size());
  pc::WriteText(f, "text");
  pc::WriteLineEnd(f);
  pc::Close(f);
}

TEST_F(DosFileTest, GuardedFailuresReportDosErrorNumbers) {
  const struct {
    std::string name;
    uint8_t status;
  } cases[] = {
      {Path("no/such/dir/out"), 3},  // path not found
      {dir, 5},                      // a directory: access denied
      {"/dev/full", 101},            // disk full
      {Path("out"), 0},
  };
  for (const auto& c : cases) {
    g_output_name = c.name;
    report.clear();
    EXPECT_EQ(pc::RunProgram(machine, RewriteAndWrite), c.status) << c.name;
    if (c.status == 0) {
      EXPECT_EQ(report, "");
    } else {
      char code[4];
      std::snprintf(code, sizeof code, "%03u", c.status);
      EXPECT_TRUE(testing::internal::RE::FullMatch(
          report, testing::internal::RE(std::string("Runtime error ") + code + " at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n")))
          << report;
    }
  }
}

}  // namespace

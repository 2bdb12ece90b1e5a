// collection-png on the example logos bound by tavro, on single files and on
// input it must refuse. Each entry's picture is held against what Debian's
// ansilove command draws for the logo file alone.
#include <dirent.h>
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "collection/blockend.h"
#include "pc/psffont.h"
#include "tests/support/files.h"
#include "tests/tools/run_tool.h"

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

const std::string kTool = COLLECTION_PNG;
// May be empty when the command is not installed; SetUp then skips the tests.
const std::string kAnsilove = ANSILOVE_COMMAND;
const std::string kExamples = EXAMPLES_DIR;
// In the order of their entries in the bound collection: kLogos[i] is compared with picture number
// i + 1.
const char* const kLogos[] = {"DEEPORB.ANS", "PLANET.ANS", "NODES.ANS"};

// Three bytes a pixel, rows packed without padding. At does not check its range, so the picture
// must have been decoded and hold the pixel.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  const uint8_t* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

// Reads a PNG as RGB. On failure the picture is empty with width 0, so a caller that compares two
// of them must first rule out that both failed.
Picture Decode(const std::string& path) {
  Picture p;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return p;
  image.format = PNG_FORMAT_RGB;
  p.width = static_cast<int>(image.width);
  p.height = static_cast<int>(image.height);
  p.rgb.resize(PNG_IMAGE_SIZE(image));
  // Drops the size along with the pixels, so that a file broken in the middle does not pass for a
  // picture.
  if (!png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr)) p = Picture{};
  return p;
}

// The names in dir without the two dot entries, sorted because readdir promises no order. A folder
// that cannot be opened gives an empty list, so a test for "nothing written" also holds where no
// folder was made.
std::vector<std::string> Listing(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The text of a caption: each 8x16 cell matched against the font's glyphs
// (a pixel is ink where it differs from the sheet's background).
std::string ReadCaption(const Picture& sheet, int x, int y, int cells) {
  // Both are static, so the font is loaded at the first call only and kept for later ones.
  static uint8_t glyphs[256][16];
  static const bool loaded = pc::LoadPsfFont(pc::kConsoleFontPath, glyphs);
  EXPECT_TRUE(loaded);
  // The corner lies in the sheet's margin, so it shows the plain background.
  const uint8_t* background = sheet.At(0, 0);
  std::string text;
  for (int c = 0; c < cells; ++c) {
    uint8_t rows[16];
    for (int line = 0; line < 16; ++line) {
      rows[line] = 0;
      for (int bit = 0; bit < 8; ++bit) {
        // The leftmost pixel becomes the highest bit, as in the font's rows.
        if (!std::equal(background, background + 3, sheet.At(x + c * 8 + bit, y + line))) rows[line] |= 0x80 >> bit;
      }
    }
    // A space is tried first, then codes from 33 up, where the first equal glyph wins. A cell that
    // matches none reads as a question mark, so a misplaced caption fails the comparison visibly.
    int found = std::equal(rows, rows + 16, glyphs[' ']) ? ' ' : '?';
    for (int g = 33; g < 256 && found == '?'; ++g) {
      if (std::equal(rows, rows + 16, glyphs[g])) found = g;
    }
    text += static_cast<char>(found);
  }
  // Cuts the blank cells at the end. If all are blank, find_last_not_of gives npos, and npos + 1
  // wraps to 0: the text is empty.
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// The logos bound by tavro once, for every test: tmp/ORBIT.ANS.
class CollectionPngTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    bound_ = std::make_unique<TempDir>("collection_png");
    const std::string list = ReadFile(kExamples + "/TAVRO.LST");
    WriteFile(bound_->Path("tavro.lst"), list);
    for (const char* logo : kLogos) WriteFile(bound_->Path(logo), ReadFile(kExamples + "/" + logo));
    // The shell changes into the folder first, because tavro gets only the bare output name and
    // must find the list and logos there.
    const ToolRun r = RunTool("/bin/sh", {"-c", "cd '" + bound_->path() + "' && exec '" TAVRO_BINARY "' ORBIT.ANS"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
  }
  static void TearDownTestSuite() { bound_.reset(); }
  static std::string Bound(const std::string& name) { return bound_->Path(name); }

  // Runs before each test. Without ansilove there is nothing to compare with; without a bound
  // collection the test stops here instead of failing later for a less clear reason.
  void SetUp() override {
    if (kAnsilove.empty()) GTEST_SKIP() << "Debian's ansilove command is not installed";
    ASSERT_FALSE(ReadFile(Bound("ORBIT.ANS")).empty());
  }

  // What the ansilove command draws for `file` with `flags`.
  Picture Ansilove(const std::string& file, std::vector<std::string> flags) {
    const std::string out = tmp.Path("ansilove-" + std::to_string(drawn++) + ".png");
    flags.insert(flags.end(), {"-q", "-o", out, file});
    const ToolRun r = RunTool(kAnsilove, flags);
    EXPECT_EQ(r.status, 0) << r.err;
    return Decode(out);
  }

  TempDir tmp{"collection_png_run"};
  // Counts the pictures drawn by ansilove in this test; it also keeps the output folders of the
  // first test apart.
  int drawn = 0;
  // A pointer, so that the folder is made and removed with the suite and not with the program's
  // static objects.
  static std::unique_ptr<TempDir> bound_;
};
std::unique_ptr<TempDir> CollectionPngTest::bound_;

TEST_F(CollectionPngTest, EachEntryIsWhatAnsiloveDrawsForItsLogo) {
  struct Case {
    std::vector<std::string> ours, theirs;
  };
  // Our options beside the ansilove flags that must give the same picture.
  const Case cases[] = {
      {{}, {}},
      {{"--ice"}, {"-i"}},
      {{"--9dot"}, {"-b", "9"}},
      {{"--columns", "100"}, {"-c", "100"}},
  };
  for (const Case& c : cases) {
    // Each case draws three logos, so the folders are out0, out3, out6 and out9, and no case sees
    // files of another.
    const std::string dir = tmp.Path("out" + std::to_string(drawn));
    std::vector<std::string> args = c.ours;
    args.insert(args.end(), {Bound("ORBIT.ANS"), "-o", dir});
    const ToolRun r = RunTool(kTool, args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Listing(dir), (std::vector<std::string>{"001.png", "002.png", "003.png", "index.png"}));
    for (int i = 0; i < 3; ++i) {
      const Picture ours = Decode(dir + "/00" + std::to_string(i + 1) + ".png");
      const Picture theirs = Ansilove(Bound(kLogos[i]), c.theirs);
      // Two pictures that failed to decode would be equal, so theirs must hold something first.
      ASSERT_GT(theirs.width, 0);
      EXPECT_EQ(ours.width, theirs.width) << kLogos[i];
      EXPECT_EQ(ours.height, theirs.height) << kLogos[i];
      // Compared as a bool: a mismatch names the logo and the options instead of printing every
      // byte of both.
      EXPECT_TRUE(ours.rgb == theirs.rgb) << kLogos[i] << " with " << testing::PrintToString(c.ours);
    }
  }
}

// The sheet: one band of three thumbnails at half size (each pixel the mean
// of four), 16 pixels of margin and gap, each under its number.
TEST_F(CollectionPngTest, ContactSheet) {
  const std::string dir = tmp.Path("out");
  ASSERT_EQ(RunTool(kTool, {Bound("ORBIT.ANS"), "-o", dir}).status, 0);
  const Picture sheet = Decode(dir + "/index.png");
  EXPECT_EQ(sheet.width, 16 + 3 * 320 + 2 * 16 + 16);
  // Margin, caption line, gap, half of 7 * 16 = 112 lines, margin: 108 in all.
  EXPECT_EQ(sheet.height, 16 + 16 + 4 + 112 / 2 + 16);  // PLANET.ANS is the tallest: 7 lines
  for (int i = 0; i < 3; ++i) {
    // Thumbnails start at 16, 352 and 688. Each caption is read over 40 cells of 8 pixels, the
    // full width of a thumbnail.
    const int x = 16 + i * (320 + 16);
    EXPECT_EQ(ReadCaption(sheet, x, 16, 40), "00" + std::to_string(i + 1));
    const Picture entry = Decode(dir + "/00" + std::to_string(i + 1) + ".png");
    // Differences are counted and reported once for each logo, not for each pixel.
    int wrong = 0;
    for (int ty = 0; ty < entry.height / 2; ++ty) {
      for (int tx = 0; tx < 320; ++tx) {
        for (int c = 0; c < 3; ++c) {
          const int sum = entry.At(2 * tx, 2 * ty)[c] + entry.At(2 * tx + 1, 2 * ty)[c] +
                          entry.At(2 * tx, 2 * ty + 1)[c] + entry.At(2 * tx + 1, 2 * ty + 1)[c];
          // Thumbnails begin at row 36, below margin, caption and gap. Adding 2 before the
          // division rounds to the nearest: a sum of 5 gives 1, a sum of 6 gives 2.
          wrong += sheet.At(x + tx, 36 + ty)[c] != (sum + 2) / 4;
        }
      }
    }
    EXPECT_EQ(wrong, 0) << kLogos[i];
  }
}

// One ANSI file is one entry, named by its SAUCE record; a collection made
// on DOS ends in a Ctrl-Z, and its entries are the same without it.
TEST_F(CollectionPngTest, SingleFileAndDosTail) {
  const std::string single = tmp.Path("single");
  const ToolRun r = RunTool(kTool, {Bound("NODES.ANS"), "-o", single});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Listing(single), (std::vector<std::string>{"001.png", "index.png"}));
  EXPECT_TRUE(Decode(single + "/001.png").rgb == Ansilove(Bound("NODES.ANS"), {}).rgb);
  EXPECT_EQ(ReadCaption(Decode(single + "/index.png"), 16, 16, 40), "001 Deep Orbit nodes");

  // The added byte 1Ah is Ctrl-Z. It must neither become a fourth entry nor change a picture, so
  // the two folders are compared name by name and byte by byte.
  WriteFile(tmp.Path("DOS.ANS"), ReadFile(Bound("ORBIT.ANS")) + "\x1a");
  const std::string dos = tmp.Path("dos");
  const std::string plain = tmp.Path("plain");
  ASSERT_EQ(RunTool(kTool, {tmp.Path("DOS.ANS"), "-o", dos}).status, 0);
  ASSERT_EQ(RunTool(kTool, {Bound("ORBIT.ANS"), "-o", plain}).status, 0);
  EXPECT_EQ(Listing(dos), Listing(plain));
  for (const std::string& name : Listing(plain)) EXPECT_EQ(ReadFile(dos + "/" + name), ReadFile(plain + "/" + name));
}

// An empty file bound (an empty block) keeps its number but has no picture;
// of a long entry the sheet shows the top 25 rows, and says so.
TEST_F(CollectionPngTest, CaptionsSayWhatTheSheetLeavesOut) {
  // Built with an explicit length, so it does not depend on a terminating zero.
  const std::string end(collection::kBlockEnd.bytes, collection::kBlockEndLength);
  std::string forty;
  for (int i = 0; i < 40; ++i) forty += "line " + std::to_string(i) + "\r\n";
  // Each end closes one entry. The two in a row make entry 002 empty, and the forty lines become
  // entry 003.
  WriteFile(tmp.Path("c.ans"), "a\r\n" + end + end + forty + end);
  const ToolRun r = RunTool(kTool, {tmp.Path("c.ans"), "-o", tmp.Path("out")});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("entry 002 is empty"), std::string::npos) << r.err;
  EXPECT_EQ(Listing(tmp.Path("out")), (std::vector<std::string>{"001.png", "003.png", "index.png"}));
  const Picture sheet = Decode(tmp.Path("out/index.png"));
  // One thumbnail and its gap make 336 pixels. The empty entry still takes its place, so 003
  // stands in the third column.
  EXPECT_EQ(ReadCaption(sheet, 16 + 336, 16, 40), "002 (empty)");
  EXPECT_EQ(ReadCaption(sheet, 16 + 2 * 336, 16, 40), "003 (top 25 of 40 rows)");
  // The 25 rows shown are 400 lines, 200 at half size.
  EXPECT_EQ(sheet.height, 16 + 16 + 4 + 200 + 16);
}

// Longer than a PNG file may be tall (a million rows): drawn as far as the
// library goes, and said so. One column of art keeps the pictures small.
TEST_F(CollectionPngTest, TooLongIsDrawnAsFarAsItGoes) {
  std::string lines;
  for (int i = 0; i < 70000; ++i) lines += "x\r\n";
  struct Case {
    const char* what;
    std::string text;
    const char* columns;
    const char* note;
    // The exact height expected, or -1 where it need only be more than 0.
    int height;
  };
  // At 16 pixels a line, 62,500 lines make the 1,000,000 rows. The second text is 12 bytes: a, the
  // eight of the cursor sequence, b and the line end; the limit falls inside the sequence, so the
  // note counts bytes instead of lines.
  const Case cases[] = {
      {"70,000 lines", lines, "2", "drawn to line 62500 of 70000", 1000000},
      {"a cursor far down", "a\x1b[99999Bb\r\n", "1", "drawn to byte 6 of 12", -1},
  };
  for (const Case& c : cases) {
    WriteFile(tmp.Path("long.ans"), c.text);
    // Named by the column count, which therefore has to differ between the cases.
    const std::string dir = tmp.Path(std::string("out-") + c.columns);
    const ToolRun r = RunTool(kTool, {"--columns", c.columns, tmp.Path("long.ans"), "-o", dir});
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_NE(r.err.find("entry 001 is longer than the library draws: " + std::string(c.note)), std::string::npos)
        << c.what << ": " << r.err;
    const Picture p = Decode(dir + "/001.png");
    EXPECT_GT(p.height, 0) << c.what;
    if (c.height > 0) {
      EXPECT_EQ(p.height, c.height) << c.what;
    }
    EXPECT_EQ(Listing(dir), (std::vector<std::string>{"001.png", "index.png"})) << c.what;
  }

}

// A write that fails (files of at most 10,000 bytes, and the second entry's
// picture has more: two columns of 3,000 lines of numbers) ends the run; the
// pictures written are whole, and no other file is left.
TEST_F(CollectionPngTest, AFailedWriteLeavesWholeFilesOnly) {
  const std::string end(collection::kBlockEnd.bytes, collection::kBlockEndLength);
  std::string numbers;
  // Remainders below 100 have at most two digits, so each number fits the two columns.
  for (int i = 0; i < 3000; ++i) numbers += std::to_string(i * 7919 % 100) + "\r\n";
  WriteFile(tmp.Path("c.ans"), "a\r\n" + end + numbers + end + "b\r\n" + end);
  const std::string dir = tmp.Path("out");
  // The last argument is the size limit for files, in bytes.
  const ToolRun r = RunTool(kTool, {"--columns", "2", tmp.Path("c.ans"), "-o", dir}, 0, ToolStdout::kCaptured, 10000);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot write " + dir + "/002.png: File too large"), std::string::npos) << r.err;
  // Neither a partial 002.png nor the later 003.png and index.png may be there.
  EXPECT_EQ(Listing(dir), std::vector<std::string>{"001.png"});
  EXPECT_EQ(Decode(dir + "/001.png").height, 16);
}

TEST_F(CollectionPngTest, BadInputIsRefusedAndNothingIsWritten) {
  std::string noise;
  uint32_t seed = 12345;
  // A generator with a fixed seed, so the noise is the same in each run. The unsigned seed wraps
  // at 32 bits, and its top byte is the one used.
  for (int i = 0; i < 4096; ++i) noise += static_cast<char>((seed = seed * 1103515245 + 12345) >> 24);
  WriteFile(tmp.Path("noise.bin"), noise);
  WriteFile(tmp.Path("empty.ans"), "");
  WriteFile(tmp.Path("a-file"), "");
  struct Case {
    const char* what;
    std::string input, dir, message;
  };
  // All of these end with status 1 and a message naming the trouble. /dev/zero never ends, so it
  // has to be refused without being read to its end.
  const Case cases[] = {
      {"missing", tmp.Path("none.ans"), tmp.Path("o1"), "cannot read " + tmp.Path("none.ans")},
      {"a folder", tmp.path(), tmp.Path("o2"), tmp.path() + " is a folder"},
      {"binary noise", tmp.Path("noise.bin"), tmp.Path("o3"), "noise.bin is not text"},
      {"a device without end", "/dev/zero", tmp.Path("o5"), "/dev/zero is not text"},
      {"empty", tmp.Path("empty.ans"), tmp.Path("o4"), "empty.ans is empty"},
      {"output is a file", Bound("ORBIT.ANS"), tmp.Path("a-file"), "a-file is not a folder"},
      {"output has no parent", Bound("ORBIT.ANS"), tmp.Path("no/such"), "cannot make the folder"},
      {"output not writable", Bound("ORBIT.ANS"), "/proc", "cannot write into /proc"},
  };
  for (const Case& c : cases) {
    const ToolRun r = RunTool(kTool, {c.input, "-o", c.dir});
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
    // /proc has entries of its own, so an empty listing cannot be expected there.
    if (c.dir != "/proc") {
      EXPECT_TRUE(Listing(c.dir).empty()) << c.what;
    }
  }
  // Mistakes in the command line give status 2 and the usage text, unlike the status 1 above: no
  // output folder, no input, a column count too low or too high, and an unknown option.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {Bound("ORBIT.ANS")}, {"-o", tmp.Path("o")}, {"--columns", "0", Bound("ORBIT.ANS"), "-o", tmp.Path("o")},
           {"--columns", "4097", Bound("ORBIT.ANS"), "-o", tmp.Path("o")}, {"--wide", Bound("ORBIT.ANS"), "-o", tmp.Path("o")}}) {
    const ToolRun r = RunTool(kTool, args);
    EXPECT_EQ(r.status, 2) << testing::PrintToString(args);
    EXPECT_NE(r.err.find("usage: collection-png"), std::string::npos);
  }
  EXPECT_TRUE(Listing(tmp.Path("o")).empty());
}

}  // namespace

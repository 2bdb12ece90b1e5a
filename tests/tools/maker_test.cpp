// bbsintro-make: the shipped board makes the build's programs byte for byte;
// a board of its own makes a program that shows, plays and prints that
// board's data exactly as a build from the source with the same data would;
// and every refusal leaves the output folder as it was.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "intro/board.h"
#include "intro/intro.h"
#include "pc/adlibcard.h"
#include "pc/headless/headless.h"
#include "pc/machine.h"
#include "pc/run.h"
#include "tests/support/files.h"
#include "tests/tools/maker_boards.h"
#include "tests/tools/run_tool.h"
#include "tools/boardblock.h"
#include "tools/pcx.h"
#include "tools/pngfile.h"
#include "tools/pngread.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

// The iterators in braces choose the vector's range constructor, so each char of the file becomes
// one uint8_t. A zero byte in a program or picture is kept like any other.
std::vector<uint8_t> Bytes(const std::string& path) {
  const std::string s = testsupport::ReadFile(path);
  return {s.begin(), s.end()};
}

void Put(const std::string& path, const std::vector<uint8_t>& bytes) {
  testsupport::WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

ToolRun Make(const std::vector<std::string>& args) { return RunTool(BBSINTRO_MAKE, args); }

using makertest::BlockOf;

// The 320x200 pixels and 8-bit colours of a picture file.
struct Decoded {
  std::vector<uint8_t> pixels;
  std::vector<uint8_t> colours;
  // A pixel is an index into the colours, three bytes each, so the pointer returned leads to red,
  // green and blue. With 768 colour bytes even index 255 stays inside, at 765 to 767.
  const uint8_t* Rgb(int x, int y) const { return &colours[pixels[static_cast<size_t>(y) * 320 + x] * 3]; }
};

// Undoes the run-length coding of a PCX file, so that a test can compare pixels and not packed
// bytes. The file must hold at least its 128-byte header and the 769 bytes at its end, or the
// subtraction in the loop wraps round.
Decoded DecodePicture(const std::vector<uint8_t>& file) {
  Decoded d;
  size_t at = 128;
  while (d.pixels.size() < 64000 && at < file.size() - 769) {
    const uint8_t b = file[at++];
    // A byte from 0xC0 up is a count in its low six bits, with the value in the byte after it:
    // 0xC5 0x07 is five pixels of 7. A lower byte is one pixel of that value.
    const int n = b >= 0xC0 ? b & 0x3F : 1;
    const uint8_t v = b >= 0xC0 ? file[at++] : b;
    d.pixels.insert(d.pixels.end(), static_cast<size_t>(n), v);
  }
  // Brings the count to exactly 64000 if a run overshoots or the data ends early, so Rgb can index
  // the whole picture.
  d.pixels.resize(64000);
  d.colours.assign(file.end() - 768, file.end());
  return d;
}

// ------------------------------------------------------------ the shipped board

// The shipped board works from a copy anywhere (it keeps our picture and
// tune), and naming our picture's sources and our tune gives the same bytes.
TEST(Maker, ShippedBoardMakesTheBuildsProgramsByteForByte) {
  const fs::path sources = fs::path(SHIPPED_BOARD).parent_path();
  const std::string board = testsupport::ReadFile(SHIPPED_BOARD);
  const std::string named = board + "picture \"" + (sources / "art").string() + "\"\nmusic \"" +
                            (sources / "music" / "intro.hsc").string() + "\"\n";
  const std::string boards[] = {board, named};
  for (const std::string& text : boards) {
    // The loop variable is a reference, so its address tells which of the two boards is being
    // made.
    SCOPED_TRACE(&text == &boards[0] ? "a copy of the shipped board" : "with our picture's sources and tune named");
    TempDir out("maker-shipped");
    testsupport::WriteFile(out.Path("myboard.txt"), text);
    const ToolRun run = Make({out.Path("myboard.txt"), "-o", out.Path("intro")});
    ASSERT_EQ(run.status, 0) << run.err;
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both programs' bytes on a failure.
    EXPECT_TRUE(Bytes(out.Path("intro/bbsintro")) == Bytes(BBSINTRO_NATIVE)) << "bbsintro differs from the build's";
    EXPECT_TRUE(Bytes(out.Path("intro/BBSINTRO.EXE")) == Bytes(BBSINTRO_DOS)) << "BBSINTRO.EXE differs from the build's";
    EXPECT_TRUE(fs::exists(out.Path("intro/preview.png")));
    EXPECT_EQ(fs::status(out.Path("intro/bbsintro")).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
    // The web page is checked only when the images folder has one; then each of its files must
    // have an equal in the output.
    if (fs::exists(MAKER_IMAGES "/web")) {
      for (const auto& e : fs::directory_iterator(MAKER_IMAGES "/web")) {
        SCOPED_TRACE(e.path().filename());
        EXPECT_TRUE(Bytes(e.path()) == Bytes(out.Path("intro/web/" + e.path().filename().string())));
      }
    }
  }
}

// The block written over another board's is the same as the build's: what
// a patch leaves depends on the board alone.
TEST(Maker, APatchedBlockDependsOnlyOnTheBoard) {
  for (const char* image_path : {MAKER_IMAGES "/bbsintro", MAKER_IMAGES "/BBSINTRO.EXE"}) {
    SCOPED_TRACE(image_path);
    const std::vector<uint8_t> built = Bytes(image_path);
    std::vector<uint8_t> image = built;
    board::BlockPlace place;
    std::string error;
    ASSERT_TRUE(board::FindBlock(image, place, error)) << error;
    EXPECT_EQ(place.module_capacity, kBoardModuleCapacity);
    const board::BoardData shipped = BlockOf(built);
    // Text, first closing line and module are as long as they can be, with bytes that are easy to
    // tell. Wherever the shipped data is shorter, anything the second write does not clear stays
    // as Z, x or 0xEE and breaks the last comparison.
    board::BoardData other;
    other.scroll_text.assign(255, 'Z');
    other.closing_lines = {std::string(79, 'x'), "y", ""};
    other.module.assign(kBoardModuleCapacity, 0xEE);
    ASSERT_TRUE(board::WriteBlock(image, place, other, error)) << error;
    // Shows that the first write took effect; without it the test would also pass if neither write
    // changed a byte.
    EXPECT_EQ(BlockOf(image).module, other.module);
    ASSERT_TRUE(board::WriteBlock(image, place, shipped, error)) << error;
    EXPECT_TRUE(image == built);
  }
}

// ------------------------------------------------------------ a board of its own

// A run as bbsintro-render makes it: one log line a frame, one a chip write.
struct Show {
  // Starts at -1 so that a show that was never run cannot be taken for one that ended with 0.
  int status = -1;
  std::string log, opl, output;
  std::vector<uint8_t> text;  // the text cells at the end
};

// The inner call with Z_NULL returns zlib's starting value, and the outer one runs over the data.
// The length is narrowed to uInt, which is ample for the 64000 bytes of a screen.
uint32_t Crc(const uint8_t* data, size_t n) {
  return static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), data, static_cast<uInt>(n)));
}

// The intro built from the source with `data` in its block: the block set
// as the compiler would have, the picture read from `program`.
Show RunSourceBuild(const board::BoardData& data, const std::string& program) {
  // Declared before everything else, so it is destroyed last: the shared Board keeps this data for
  // the whole run and gets its old contents back on return.
  const makertest::BoardInProgram in_program(data);
  Show show;
  pc::HeadlessBackend backend;
  pc::Machine m(backend);
  pc::AdlibCard card(0x388);
  m.AttachCard(&card);
  m.SetProgramPath(program.c_str());
  // The same frame as in the render tool's --key 700:esc. Both runs have to get the key at the
  // same moment, or their logs part there.
  backend.ScriptKey(700, pc::kKeyEscape);
  // Each line gives the frame number, the mode, the checksum of the screen and that of the
  // palette. Graphics count 64000 bytes and text 4000, which is 80 * 25 cells of two bytes. The
  // test compares this text byte for byte with the render tool's --log, so a change of format on
  // one side must be made on the other.
  backend.OnFrame([&](pc::Machine& mm, int64_t n) {
    const pc::Vga& v = mm.Video();
    const bool graphics = v.Mode() == pc::VideoMode::kGraphics320x200;
    char line[64];
    std::snprintf(line, sizeof line, "%lld %s %08x %08x\n", static_cast<long long>(n), graphics ? "13" : "03",
                  Crc(graphics ? v.Graphics() : v.Text(), graphics ? 64000 : 4000), Crc(v.Dac(), 768));
    show.log += line;
  });
  // The same holds for this format and the tool's --opl-log: the sample number in decimal, then
  // register and value as two hex digits each.
  backend.OnChipWrite([&](int64_t sample, uint8_t reg, uint8_t val) {
    char line[48];
    std::snprintf(line, sizeof line, "%lld %02x %02x\n", static_cast<long long>(sample), reg, val);
    show.opl += line;
  });
  backend.OnConsoleText([&](const char* t, size_t n) { show.output.append(t, n); });
  backend.Begin(m);
  // Plays the intro to its end before it returns, so the card, the program path, the key and the
  // callbacks all have to be set above.
  show.status = pc::RunProgram(m, BbsIntroMain);
  // Copied now because the video memory belongs to the machine, which is gone once this function
  // returns.
  show.text.assign(m.Video().Text(), m.Video().Text() + 4000);
  // The machine is a local, so it must not stay the current one after the return.
  pc::Machine::SetCurrent(nullptr);
  return show;
}

// Takes the character of each cell and skips the attribute byte behind it, then cuts the spaces at
// the end. For a blank row the search gives npos, and npos + 1 is 0, so the result is empty.
std::string TextRow(const std::vector<uint8_t>& text, int row) {
  std::string s;
  for (int c = 0; c < 80; ++c) s += static_cast<char>(text[static_cast<size_t>(row * 80 + c) * 2]);
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

// The picture a source build would carry for the fixture sheet: its pixels
// and palette as they are (a palette picture in the DAC's steps).
std::vector<uint8_t> SheetPicture() {
  // The checks here are EXPECT and not ASSERT because a fatal check can only leave a function that
  // returns void.
  tools::PngPicture png;
  std::string error;
  EXPECT_TRUE(tools::ReadPng(MAKER_FIXTURES "/sheet.png", png, error)) << error;
  EXPECT_TRUE(png.indexed);
  pcx::Pixels pixels{};
  pcx::Colours colours{};
  // Indices are copied without any colour matching, so the pixels keep the sheet's own numbering.
  // Both arrays start zeroed, and palette entries the PNG does not define stay black.
  std::copy(png.indices.begin(), png.indices.end(), pixels.begin());
  std::copy(png.palette.begin(), png.palette.end(), colours.begin());
  std::vector<uint8_t> file;
  EXPECT_TRUE(pcx::BuildPictureFile(pixels, colours, file, error)) << error;
  return file;
}

// Runs its test once for each scroll case: a short text, and one of 255 characters that fills the
// block's text.
class MadeBoard : public testing::TestWithParam<makertest::ScrollCase> {};

TEST_P(MadeBoard, NativeProgramShowsPlaysAndPrintsTheBoardsData) {
  const makertest::ScrollCase& c = GetParam();
  TempDir dir("maker-board");
  const ToolRun made = Make({makertest::WriteBoard(dir, c.plain), "-o", dir.Path("out")});
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string program = dir.Path("out/bbsintro");

  board::BoardData expected;
  // The block holds the font's codes and not the sysop's text: a '-' typed in the board file is
  // stored as '='.
  expected.scroll_text.assign(c.codes.begin(), c.codes.end());
  for (int i = 0; i < 3; ++i) expected.closing_lines[i] = makertest::kClosingCp437[i];
  expected.module = Bytes(MAKER_TUNE_HSC);
  const board::BoardData in_program = BlockOf(Bytes(program));
  EXPECT_EQ(std::string(in_program.scroll_text.begin(), in_program.scroll_text.end()), c.codes);
  EXPECT_EQ(in_program.closing_lines, expected.closing_lines);
  EXPECT_TRUE(in_program.module == expected.module);
  const std::vector<uint8_t> picture = SheetPicture();
  const std::vector<uint8_t> image = Bytes(program);
  // The picture is the last thing in the program file, so it is compared with the file's final
  // bytes.
  EXPECT_TRUE(std::equal(picture.begin(), picture.end(), image.end() - static_cast<long>(picture.size())))
      << "the picture behind the program is not the sheet's";
  if (fs::exists(MAKER_IMAGES "/web")) {
    const board::BoardData in_page = BlockOf(Bytes(dir.Path("out/web/bbsintro.wasm")));
    EXPECT_TRUE(in_page.scroll_text == expected.scroll_text && in_page.closing_lines == expected.closing_lines &&
                in_page.module == expected.module)
        << "the page's program holds other data";
    EXPECT_TRUE(Bytes(dir.Path("out/web/picture.pcx")) == picture);
  }

  // The made program, run headless by the render tool.
  const ToolRun render = RunTool(BBSINTRO_RENDER, {"--program", program, "--key", "700:esc", "--log", dir.Path("log"),
                                                   "--opl-log", dir.Path("opl")});
  ASSERT_EQ(render.status, 0) << render.err;

  // The same data built from the source.
  std::vector<uint8_t> stand_in = {'s', 't', 'a', 'n', 'd', '-', 'i', 'n', '\n'};
  // A few bytes of text take the program's place, with the picture behind them as in a made
  // program. The intro's code is already linked into this test; the file is needed only for its
  // picture.
  stand_in.insert(stand_in.end(), picture.begin(), picture.end());
  Put(dir.Path("source-program"), stand_in);
  const Show source = RunSourceBuild(expected, dir.Path("source-program"));
  ASSERT_EQ(source.status, 0);
  // Equal logs mean the same screen and palette at every frame, which covers the scroll text and
  // the picture; the chip log does the same for the tune.
  EXPECT_TRUE(testsupport::ReadFile(dir.Path("log")) == source.log) << "the frames differ";
  EXPECT_TRUE(testsupport::ReadFile(dir.Path("opl")) == source.opl) << "the chip writes differ";
  for (int i = 0; i < 3; ++i) {
    // The lines appear on screen rows 1 to 3, below an unchecked row 0, and must also be in what
    // the tool prints.
    EXPECT_EQ(TextRow(source.text, 1 + i), makertest::kClosingCp437[i]);
    EXPECT_NE(render.out.find(makertest::kClosingCp437[i]), std::string::npos) << i;
  }
  // Another board indeed: neither the shipped frames nor the shipped tune.
  const ToolRun shipped = RunTool(BBSINTRO_RENDER, {"--program", BBSINTRO_NATIVE, "--key", "700:esc", "--log",
                                                    dir.Path("shipped-log"), "--max-frames", "760"});
  EXPECT_NE(testsupport::ReadFile(dir.Path("shipped-log")).substr(0, 20000), source.log.substr(0, 20000));
}

// The case's name becomes part of the test's name, so it must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Scroll, MadeBoard, testing::ValuesIn(makertest::ScrollCases()),
                         [](const testing::TestParamInfo<makertest::ScrollCase>& i) { return std::string(i.param.name); });

// A logo and a font as PNGs of any colours: their colours rounded to the
// DAC's steps, the build's bars and stars kept, and a warning where two
// colours become one.
TEST(Maker, LogoAndFontPicturesTakeTheirColoursBesideTheBarsAndStars) {
  TempDir dir("maker-parts");
  tools::PngPicture logo, font;
  std::string error;
  ASSERT_TRUE(tools::ReadPng(MAKER_FIXTURES "/logo.png", logo, error)) << error;
  ASSERT_TRUE(tools::ReadPng(MAKER_FIXTURES "/font.png", font, error)) << error;
  // Two colours one step of 8 bits apart in the font.
  const size_t lit = static_cast<size_t>(std::find_if(font.rgb.begin(), font.rgb.end(), [](uint8_t v) { return v != 0; }) -
                                         font.rgb.begin()) / 3;
  // The next byte above zero behind the first lit pixel. It may be any of a pixel's three bytes,
  // so other / 3 * 3 goes back to the red one: 100 gives 99. The font must have at least two lit
  // pixels.
  const size_t other = std::find_if(font.rgb.begin() + static_cast<long>(lit * 3 + 3), font.rgb.end(),
                                    [](uint8_t v) { return v != 0; }) - font.rgb.begin();
  std::copy(&font.rgb[lit * 3], &font.rgb[lit * 3 + 3], &font.rgb[other / 3 * 3]);
  // Flipping the lowest bit of red makes a colour that differs in 8 bits but rounds to the same
  // step: 200 and 201 both give 50. This pair is what brings out the warning.
  font.rgb[other / 3 * 3] = static_cast<uint8_t>(font.rgb[lit * 3] ^ 1);
  ASSERT_TRUE(tools::WritePng(dir.Path("font.png"), font.rgb, 320, 48));
  fs::copy_file(MAKER_FIXTURES "/logo.png", dir.Path("logo.png"));
  testsupport::WriteFile(dir.Path("BOARD.txt"),
                         "scroll \"DEEP ORBIT\"\nclosing \"a\"\nclosing \"b\"\nclosing \"c\"\n"
                         "logo \"logo.png\"\nfont \"font.png\"\n");
  const ToolRun made = Make({dir.Path("BOARD.txt"), "-o", dir.Path("out")});
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_NE(made.err.find("become one on the VGA"), std::string::npos) << made.err;

  const std::vector<uint8_t> image = Bytes(dir.Path("out/BBSINTRO.EXE"));
  // The picture is taken as the last 13107 bytes. The decoder looks for the header at the start of
  // this slice, so any other length would shift everything it reads.
  const Decoded got = DecodePicture({image.end() - 13107, image.end()});
  const Decoded shipped = DecodePicture(Bytes(INTRO_PICTURE_PCX));
  // Rounds to the nearest of the 64 steps and scales back to 8 bits: 5 becomes 4, and 255 would be
  // step 64, so it is held at 63 and becomes 252.
  auto dac = [](uint8_t v) { return static_cast<uint8_t>(std::min(63, (v + 2) / 4) * 4); };
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 320; ++x)
      for (int k = 0; k < 3; ++k)
        ASSERT_EQ(got.Rgb(x, y)[k], dac(font.rgb[(static_cast<size_t>(y) * 320 + x) * 3 + k])) << x << "," << y;
  // The logo sits one pixel in from the left, in rows 49 to 84. It is compared without rounding,
  // so the fixture's colours must already be whole steps.
  for (int y = 0; y < 36; ++y)
    for (int x = 0; x < 119; ++x)
      for (int k = 0; k < 3; ++k)
        ASSERT_EQ(got.Rgb(x + 1, y + 49)[k], logo.rgb[(static_cast<size_t>(y) * 119 + x) * 3 + k]) << x << "," << y;
  // The rows right below the logo are compared by index and not by colour: they must keep the
  // shipped numbering.
  for (int y = 85; y < 89; ++y)
    for (int x = 0; x < 320; ++x) ASSERT_EQ(got.pixels[y * 320 + x], shipped.pixels[y * 320 + x]);
  for (int i = 10; i <= 14; ++i)
    EXPECT_TRUE(std::equal(&got.colours[i * 3], &got.colours[i * 3 + 3], &shipped.colours[i * 3])) << "star " << i;
}

// ------------------------------------------------------------ refusals

struct Refusal {
  // One board that must be refused. The defaults make a valid board, so a case changes only what
  // it is about; the message needs to be just a part of what the tool prints.
  const char* name;
  std::string scroll = "NODE TWO";
  std::string closing = "ok";
  std::string extra;  // more board lines
  // Puts the files the case needs into the board's folder; left empty when it needs none.
  std::function<void(const TempDir&)> files;
  std::string message;
  int status = 1;
};

// Calls colour for each pixel with its place and the three bytes to fill, which start at zero. A
// failed write ends only this function, not the test that called it.
void WriteRgb(const std::string& path, int width, int height, const std::function<void(int, int, uint8_t*)>& colour) {
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) colour(x, y, &rgb[(static_cast<size_t>(y) * width + x) * 3]);
  ASSERT_TRUE(tools::WritePng(path, rgb, width, height));
}

// Changes the first entry of the order list, then cuts the tune or fills it with zeros to size.
// With pattern 10 and 14259 bytes the file is long enough for its 11 patterns, so only the
// capacity can be the reason to refuse it.
std::vector<uint8_t> TuneWithOrder(uint8_t first_pattern, size_t size) {
  std::vector<uint8_t> tune = Bytes(MAKER_TUNE_HSC);
  tune[0x600] = first_pattern;
  tune.resize(size, 0);
  return tune;
}

std::vector<Refusal> Refusals() {
  const std::string sheet_copy = "picture \"sheet.png\"\n";
  // Positions in the messages are line and column, counted from 1, in the board the test below
  // writes. Scroll text starts at column 9, behind the word, a space and the quote, so the '!' of
  // HELLO! is at 14. Closing text starts at column 10, which puts the euro sign of the price at
  // 18.
  return {
      {"OutsideTheFont", "HELLO!", "ok", "", {}, "BOARD.txt:1:14: the scroller cannot show '!'; it shows space, A-Z"},
      {"OldCodeForADash", "A=B", "ok", "", {}, "BOARD.txt:1:10: the scroller cannot show '='"},
      {"EmptyCell", "JOIN", "ok", "picture \"blank-j.png\"\n",
       [](const TempDir& d) {
         tools::PngPicture png;
         std::string e;
         tools::ReadPng(MAKER_FIXTURES "/sheet.png", png, e);
         WriteRgb(d.Path("blank-j.png"), 320, 200, [&](int x, int y, uint8_t* p) {
           // Blanks the one 16 by 16 cell of the J and copies the rest of the sheet, so no other
           // letter of JOIN can be the cause.
           const bool j_cell = x >= 96 && x < 112 && y >= 16 && y < 32;
           for (int k = 0; k < 3; ++k) p[k] = j_cell ? 0 : png.rgb[(static_cast<size_t>(y) * 320 + x) * 3 + k];
         });
       },
       "BOARD.txt:1:9: the picture's font has an empty cell for 'J'"},
      {"TextOf256", makertest::Repeated("AB ", 256), "ok", "", {}, "longer than the 255 characters the intro holds"},
      {"EmptyText", "", "ok", "", {}, "BOARD.txt:1: the scroll text is empty"},
      {"ClosingLineOf80", "NODE", std::string(80, 'x'), "", {}, "BOARD.txt:2: the closing line is 80 characters; at most 79"},
      {"ClosingLineOutsideCodePage437", "NODE", "price 5 €", "", {}, "BOARD.txt:2:18: '€' is not in code page 437"},
      {"PngOfTheWrongSize", "NODE", "ok", "picture \"small.png\"\n",
       [](const TempDir& d) { WriteRgb(d.Path("small.png"), 320, 199, [](int, int, uint8_t* p) { p[0] = p[1] = p[2] = 0; }); },
       "small.png: is 320x199; the picture is 320x200"},
      {"TooManyColours", "NODE", "ok", "picture \"many.png\"\n",
       [](const TempDir& d) {
         WriteRgb(d.Path("many.png"), 320, 200, [](int x, int y, uint8_t* p) {
           // Makes 300 different colours, more than a palette of 256 holds. Each value is a
           // multiple of 4, so rounding to the DAC's steps cannot merge them: k = 299 gives red
           // 172 and green 20.
           const int k = (y * 320 + x) % 300;
           p[0] = static_cast<uint8_t>((k & 63) * 4);
           p[1] = static_cast<uint8_t>((k >> 6) * 4 + 4);
           p[2] = 0;
         });
       },
       "has too many colours"},
      {"DamagedPng", "NODE", "ok", "picture \"damaged.png\"\n",
       [](const TempDir& d) {
         const std::string png = testsupport::ReadFile(MAKER_FIXTURES "/sheet.png");
         testsupport::WriteFile(d.Path("damaged.png"), png.substr(0, png.size() / 2));
       },
       "damaged.png is damaged"},
      {"ModuleTooShortForItsOrderList", "NODE", "ok", "music \"short.hsc\"\n",
       [](const TempDir& d) {
         const std::vector<uint8_t> tune = Bytes(MAKER_TUNE_HSC);
         // The tune's two patterns need 1587 + 2 * 1152 = 3891 bytes; 100 fewer leave the 3791 in
         // the message.
         Put(d.Path("short.hsc"), {tune.begin(), tune.end() - 100});
       },
       "is too short for its order list: it plays 2 patterns, which take 3891 bytes, and the file has 3791"},
      {"ModulePastTheCapacity", "NODE", "ok", "music \"long.hsc\"\n",
       [](const TempDir& d) { Put(d.Path("long.hsc"), TuneWithOrder(10, 1587 + 11 * 1152)); },
       "the module takes 14259 bytes (11 patterns); at most 13107 bytes (10 patterns) fit in bbsintro"},
      {"UnknownSetting", "NODE", "ok", "colour \"red\"\n", {}, "BOARD.txt:6: unknown setting \"colour\""},
  };
}

// What a folder holds, names and contents.
std::map<std::string, std::string> Contents(const std::string& dir) {
  // The map sorts by name, so two listings compare equal whatever order the folder gives them in.
  // With the error code a folder that cannot be opened counts as empty and does not throw.
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) files[e.path().filename()] = testsupport::ReadFile(e.path());
  return files;
}

class Refused : public testing::TestWithParam<Refusal> {};

TEST_P(Refused, SaysWhyAndLeavesTheOutputFolderAlone) {
  const Refusal& r = GetParam();
  TempDir dir("maker-refused");
  fs::copy_file(MAKER_FIXTURES "/sheet.png", dir.Path("sheet.png"));
  // Calling an empty std::function throws, and many cases have none.
  if (r.files) r.files(dir);
  testsupport::WriteFile(dir.Path("BOARD.txt"), "scroll \"" + r.scroll + "\"\nclosing \"" + r.closing +
                                                    "\"\nclosing \"\"\nclosing \"\"\n# the rest\n" + r.extra);
  fs::create_directory(dir.Path("out"));
  // An older program under the name the tool would write, and a file it knows nothing of: a
  // refusal may neither replace the one nor clear away the other.
  testsupport::WriteFile(dir.Path("out/bbsintro"), "last week's intro");
  testsupport::WriteFile(dir.Path("out/notes.txt"), "keep");
  const auto before = Contents(dir.Path("out"));
  const ToolRun run = Make({dir.Path("BOARD.txt"), "-o", dir.Path("out")});
  EXPECT_EQ(run.status, r.status);
  EXPECT_NE(run.err.find(r.message), std::string::npos) << run.err;
  EXPECT_EQ(Contents(dir.Path("out")), before);
}

INSTANTIATE_TEST_SUITE_P(Board, Refused, testing::ValuesIn(Refusals()),
                         [](const testing::TestParamInfo<Refusal>& i) { return std::string(i.param.name); });

// Output folders that cannot be written, and a bad command line.
TEST(Maker, RefusesAnOutputFolderItCannotWriteAndABadCommandLine) {
  TempDir dir("maker-out");
  // A board that is valid in itself, so the first four refusals can only come from the arguments.
  const std::string board = makertest::WriteBoard(dir, "NODE");
  testsupport::WriteFile(dir.Path("file"), "a file");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  // Status 2 stands for a command line that is wrong in itself, 1 for a file or folder that fails.
  // The second case asks for a folder below a plain file, which cannot be made.
  const Case cases[] = {
      {{board, "-o", dir.Path("file")}, 1, "file is not a folder"},
      {{board, "-o", dir.Path("file/sub")}, 1, "cannot make the folder"},
      {{board}, 2, "no output folder"},
      {{board, "-o", dir.Path("x"), "--video", dir.Path("v.avi")}, 2, "--video writes .mp4 or .webm"},
      {{dir.Path("missing.txt"), "-o", dir.Path("x")}, 1, "missing.txt: cannot find the board file"},
  };
  for (const Case& c : cases) {
    const ToolRun run = Make(c.args);
    EXPECT_EQ(run.status, c.status) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  EXPECT_EQ(testsupport::ReadFile(dir.Path("file")), "a file");
  // Two of the refused runs named this folder, and neither may have created it.
  EXPECT_FALSE(fs::exists(dir.Path("x")));
  EXPECT_EQ(Contents(dir.path()).size(), 4u);  // the board, its sheet and tune, and the file
}

TEST(Maker, CapacityNamesEachProgramsLimits) {
  const ToolRun run = Make({"--capacity"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The limit is the header and ten whole patterns, 1587 + 10 * 1152 = 13107 bytes, and is the
  // same for both programs.
  EXPECT_NE(run.out.find("bbsintro: a module of up to 13107 bytes (10 patterns)"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("BBSINTRO.EXE: a module of up to 13107 bytes (10 patterns)"), std::string::npos) << run.out;
}

}  // namespace

// The intro's picture as the build makes it, the encoder that writes it, and
// the picture tool's refusals of broken sources.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "intro/picturelayout.h"
#include "tools/pcx.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A file that can't be opened gives an empty vector and no error, so callers have to check the
// size before they index into the result.
Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The temporary stream is closed at the end of the statement, so the text is on disk before the
// tool is started on it. Old content is replaced.
void WriteText(const std::filesystem::path& path, const std::string& text) { std::ofstream(path) << text; }

// Low byte first: 319 is stored as 3Fh 01h and read as 3Fh | 100h. There is no range check, so the
// file's size must be known to be right.
unsigned Word(const Bytes& file, std::size_t offset) { return file[offset] | (file[offset + 1] << 8); }

// Decodes 200 lines of 320 pixels from the run-length data; `used` is the
// number of data bytes they took.
pcx::Pixels Decode(const Bytes& file, std::size_t& used) {
  pcx::Pixels pixels{};
  std::size_t at = pcx::kHeaderSize;
  for (int y = 0; y < pcx::kHeight; ++y) {
    int x = 0;
    while (x < pcx::kWidth) {
      // at() throws when the data ends too early, which fails the test instead of reading past the
      // buffer. It also ends the loop on a string of zero-length runs, which move `at` but not x.
      std::uint8_t byte = file.at(at++);
      int count = 1;
      // A byte with both top bits set is a count in its low six bits, and the pixel value follows:
      // C5h C4h is five pixels of C4h. Any byte below C0h is one pixel of itself.
      if (byte >= 0xC0) {
        count = byte & 0x3F;
        byte = file.at(at++);
      }
      EXPECT_GE(count, 1) << "a run of 0 in line " << y;
      // Only reported, not fatal. The x test in the fill loop below cuts such a run at the line's
      // end, so it can't write into the next line or past the array.
      EXPECT_LE(x + count, pcx::kWidth) << "a run crosses the end of line " << y;
      for (int i = 0; i < count && x < pcx::kWidth; ++i) pixels[y * pcx::kWidth + x++] = byte;
    }
  }
  used = at - pcx::kHeaderSize;
  return pixels;
}

class ShippedPicture : public ::testing::Test {
 protected:
  void SetUp() override {
    file = ReadFile(INTRO_PICTURE_PCX);
    // A fatal failure in SetUp keeps the test body from running, so the tests can index header,
    // marker and palette without checks of their own.
    ASSERT_EQ(file.size(), pcx::kFileSize);
    pixels = Decode(file, data_used);
  }
  std::uint8_t At(int x, int y) const { return pixels[y * pcx::kWidth + x]; }
  // Both corners are inclusive, and pixel value 0 counts as not drawn. A rectangle with x1 < x0 or
  // y1 < y0 holds no pixels and gives false.
  bool AnyDrawn(int x0, int y0, int x1, int y1) const {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x)
        if (At(x, y) != 0) return true;
    return false;
  }
  // The palette is the last part of the file, three bytes an entry, so Colour(255) points at the
  // file's last three bytes. The pointer is good only while `file` is left unchanged.
  const std::uint8_t* Colour(int index) const { return &file[file.size() - pcx::kPaletteSize + index * 3]; }

  Bytes file;
  pcx::Pixels pixels{};
  std::size_t data_used = 0;
};

TEST_F(ShippedPicture, HeaderMarkerAndDataFitTheFixedLayout) {
  EXPECT_EQ(file[0], 10);
  EXPECT_EQ(file[1], 5);
  EXPECT_EQ(file[2], 1);
  EXPECT_EQ(file[3], 8);
  EXPECT_EQ(Word(file, 4), 0u);
  EXPECT_EQ(Word(file, 6), 0u);
  // The header holds the last column and row, not the size: 319 and 199 stand for 320 by 200.
  EXPECT_EQ(Word(file, 8), 319u);
  EXPECT_EQ(Word(file, 10), 199u);
  EXPECT_EQ(file[65], 1);
  EXPECT_EQ(Word(file, 66), 320u);
  EXPECT_EQ(Word(file, 68), 1u);
  // One marker byte sits before the 768 palette bytes, hence 769 from the end.
  EXPECT_EQ(file[file.size() - 769], pcx::kPaletteMarker);
  EXPECT_EQ(data_used, pcx::kDataSize);  // the data ends right at the marker
}

TEST_F(ShippedPicture, EveryGlyphIsDrawnAndLeavesItsOuterColumnsFree) {
  for (int code = kFirstGlyphCode; code <= kLastGlyphCode; ++code) {
    const int x = GlyphCellX(code), y = GlyphCellY(code);
    // Columns 1 to 14 must hold something while 0 and 15 stay black, so two glyphs set side by
    // side keep a gap of at least two columns.
    EXPECT_TRUE(AnyDrawn(x + 1, y, x + 14, y + 15)) << "glyph '" << static_cast<char>(code) << "' is empty";
    EXPECT_FALSE(AnyDrawn(x, y, x, y + 15)) << "glyph '" << static_cast<char>(code) << "' touches its left side";
    EXPECT_FALSE(AnyDrawn(x + 15, y, x + 15, y + 15)) << "glyph '" << static_cast<char>(code) << "' touches its right side";
  }
}

// Characters of like shape tell apart on the scroller at 1x: the glyphs'
// shapes (drop shadow included) differ in many pixels, not in a notch.
TEST_F(ShippedPicture, LookAlikeCharactersDifferAtAGlance) {
  const char pairs[][2] = {{'6', 'G'}, {'1', 'I'}, {'0', 'O'}, {'0', 'D'}, {'8', 'B'}, {'5', 'S'}, {'2', 'Z'}};
  for (const auto& pair : pairs) {
    const int ax = GlyphCellX(pair[0]), ay = GlyphCellY(pair[0]);
    const int bx = GlyphCellX(pair[1]), by = GlyphCellY(pair[1]);
    int differ = 0;
    // Compares drawn against not drawn, so two glyphs of one shape in different colours count as
    // the same.
    for (int y = 0; y < kGlyphSize; ++y)
      for (int x = 0; x < kGlyphSize; ++x) differ += (At(ax + x, ay + y) != 0) != (At(bx + x, by + y) != 0);
    EXPECT_GE(differ, 20) << "'" << pair[0] << "' and '" << pair[1] << "'";
  }
}

TEST_F(ShippedPicture, LogoAndBarsAreDrawnAndEverythingElseIsBlack) {
  const int logo_right = kLogoPictureX + kLogoColumns - 1, logo_bottom = kLogoPictureY + kLogoRows - 1;
  const int bar_bottom = kBarPictureY + kBarRows - 1;
  EXPECT_TRUE(AnyDrawn(kLogoPictureX, kLogoPictureY, logo_right, logo_bottom));
  // The strip has to fill the whole width, which is why no check for black at its left or right
  // follows. ASSERT stops at the first hole rather than reporting each one.
  for (int x = 0; x < pcx::kWidth; ++x)
    for (int y = kBarPictureY; y <= bar_bottom; ++y) ASSERT_NE(At(x, y), 0) << "bar strip pixel " << x << "," << y;
  // The column comes from the cell after the last glyph but the row from the last glyph itself, so
  // the rectangle begins right behind it.
  EXPECT_FALSE(AnyDrawn(GlyphCellX(kLastGlyphCode + 1), GlyphCellY(kLastGlyphCode), 319, kFontSheetRows - 1))
      << "font row after Z";
  EXPECT_FALSE(AnyDrawn(0, kFontSheetRows, 319, kLogoPictureY - 1)) << "between the font sheet and the logo";
  EXPECT_FALSE(AnyDrawn(0, kLogoPictureY, kLogoPictureX - 1, logo_bottom)) << "left of the logo";
  EXPECT_FALSE(AnyDrawn(logo_right + 1, kLogoPictureY, 319, logo_bottom)) << "right of the logo";
  EXPECT_FALSE(AnyDrawn(0, bar_bottom + 1, 319, 199)) << "below the bar strip";
}

TEST_F(ShippedPicture, BarRowsWalkThePaletteWithoutBlocks) {
  // each row steps one palette entry at a time, dithered, so no colour holds
  // a block as wide as the 10 columns a plain walk of 16 entries over 160
  // columns gives
  for (int y = kBarPictureY; y < kBarPictureY + kBarRows; ++y) {
    // Both start at 1 because the pixel in column 0 is already a run. Values 5 5 6 5 give runs of
    // 1, 2, 1, 1 and a longest of 2.
    int run = 1, longest = 1;
    for (int x = 1; x < pcx::kWidth; ++x) {
      EXPECT_LE(std::abs(At(x, y) - At(x - 1, y)), 1) << "bar row " << y << " jumps at column " << x;
      run = At(x, y) == At(x - 1, y) ? run + 1 : 1;
      longest = std::max(longest, run);
    }
    EXPECT_LE(longest, 8) << "bar row " << y;
  }
}

TEST_F(ShippedPicture, PaletteHoldsBlackWhiteAndBluishStarGreys) {
  EXPECT_EQ(Colour(0)[0] + Colour(0)[1] + Colour(0)[2], 0);
  // 252 is the largest multiple of 4 that fits a byte, and so full brightness once the low two
  // bits are dropped.
  for (int c = 0; c < 3; ++c) EXPECT_EQ(Colour(255)[c], 252);
  // Above the largest possible sum, 3 * 255 = 765, so the first star colour always passes. After
  // that each one must be strictly darker than the one before.
  int brighter = 3 * 256;
  for (int i = 10; i <= 14; ++i) {
    const std::uint8_t* rgb = Colour(i);
    const int brightness = rgb[0] + rgb[1] + rgb[2];
    EXPECT_LT(brightness, brighter) << "star colour " << i;
    EXPECT_GT(brightness, 0) << "star colour " << i;
    EXPECT_GE(rgb[2], rgb[0]) << "star colour " << i << " is not bluish";
    brighter = brightness;
  }
  for (std::size_t i = file.size() - pcx::kPaletteSize; i < file.size(); ++i) {
    EXPECT_EQ(file[i] % 4, 0) << "palette byte " << i << " loses bits in the 6-bit DAC";
  }
}

// ------------------------------------------------------------------ encoder

Bytes Encode(const Bytes& line) {
  Bytes out;
  pcx::EncodeLine(line, out);
  return out;
}

TEST(EncodeLine, RunsAndSingleBytes) {
  struct Case {
    const char* what;
    Bytes line;
    Bytes code;
  };
  // Bytes from C0h up need a count even when alone, since a decoder would take them for one. A
  // count holds at most 63, so 64 pixels split into 63 + 1: the leftover 9 stands as itself, the
  // leftover D0h costs two bytes.
  const std::vector<Case> cases = {
      {"lone low byte", {0xBF}, {0xBF}},
      {"lone byte C0h", {0xC0}, {0xC1, 0xC0}},
      {"lone byte FFh", {0xFF}, {0xC1, 0xFF}},
      {"pair", {7, 7}, {0xC2, 7}},
      {"run of 63", Bytes(63, 9), {0xFF, 9}},
      {"run of 64", Bytes(64, 9), {0xFF, 9, 9}},
      {"run of 64 of a high byte", Bytes(64, 0xD0), {0xFF, 0xD0, 0xC1, 0xD0}},
      {"run of 126", Bytes(126, 3), {0xFF, 3, 0xFF, 3}},
      {"mixed", {1, 2, 2, 0xC5, 0xC5, 0xC5, 4}, {1, 0xC2, 2, 0xC3, 0xC5, 4}},
  };
  for (const auto& c : cases) EXPECT_EQ(Encode(c.line), c.code) << c.what;
}

TEST(EncodeLine, DecodesBackToTheLine) {
  Bytes line(320);
  // A fixed seed makes the same line on every run, so a failure can be repeated.
  std::uint32_t seed = 7;
  for (auto& v : line) {
    // Wraps modulo 2^32. The top four bits choose between the two kinds of pixel: 6 of their 16
    // values give a varying byte, the other 10 give C7h, and neighbouring C7h pixels form the
    // runs.
    seed = seed * 1664525u + 1013904223u;
    v = (seed >> 28) < 6 ? static_cast<std::uint8_t>(seed >> 8) : 0xC7;  // long and short runs, high bytes
  }
  const Bytes code = Encode(line);
  Bytes back;
  for (std::size_t i = 0; i < code.size(); ++i) {
    int count = 1;
    std::uint8_t v = code[i];
    // The comma keeps both assignments under the `if`: the count is taken from v before v is
    // overwritten with the byte after it.
    if (v >= 0xC0) count = v & 0x3F, v = code[++i];
    back.insert(back.end(), count, v);
  }
  EXPECT_EQ(back, line);
}

TEST(BuildPictureFile, PadsTheDataAndEndsWithMarkerAndPalette) {
  pcx::Pixels pixels;
  pixels.fill(0xC4);
  pcx::Colours colours{};
  // Colours are one flat array of components, so index 3 is the first component of entry 1. It has
  // to turn up unscaled three bytes into the file's palette.
  colours[3] = 252;
  Bytes file;
  std::string error;
  std::size_t data_size = 0;
  ASSERT_TRUE(pcx::BuildPictureFile(pixels, colours, file, error, &data_size)) << error;
  ASSERT_EQ(file.size(), pcx::kFileSize);
  // 320 = 5 runs of 63 and one of 5, never joined across lines
  EXPECT_EQ(data_size, 200u * 12);
  // Each run takes two bytes, so the fifth run of 63 lies at data bytes 8 and 9, and the run of 5
  // at 10 and 11.
  EXPECT_EQ(file[128 + 8], 0xFF);
  EXPECT_EQ(file[128 + 9], 0xC4);
  EXPECT_EQ(file[128 + 10], 0xC5);  // line 0 ends with its own run of 5
  EXPECT_EQ(file[128 + 12], 0xFF);  // and line 1 starts afresh
  std::size_t used = 0;
  const pcx::Pixels back = Decode(file, used);
  EXPECT_EQ(back, pixels);
  // data_size above is 2400 bytes, yet Decode stops after 200 lines. For it to use up the whole
  // data area, the extra bytes must themselves be code for pixels, not filler after the last line.
  EXPECT_EQ(used, pcx::kDataSize);  // the longer code fills the data up to the marker
  EXPECT_EQ(file[file.size() - 769], pcx::kPaletteMarker);
  EXPECT_EQ(file[file.size() - 768 + 3], 252);
}

TEST(BuildPictureFile, RefusesDataThatDoesNotFitAndSaysByHowMuch) {
  pcx::Pixels pixels;
  // Neighbours always differ and both values are above C0h, so no runs form and each pixel needs a
  // count byte: 64000 * 2 = 128000.
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = i % 2 ? 0xC8 : 0xC9;  // 2 bytes a pixel
  Bytes file;
  std::string error;
  EXPECT_FALSE(pcx::BuildPictureFile(pixels, pcx::Colours{}, file, error));
  EXPECT_NE(error.find(std::to_string(128000 - pcx::kDataSize) + " bytes too long"), std::string::npos) << error;
}

// --------------------------------------------------------- broken sources

class BrokenSources : public ::testing::Test {
 protected:
  void SetUp() override {
    // A directory named after the test keeps tests that run at the same time apart. It is cleared
    // first in case a stopped run left files behind.
    dir = std::filesystem::temp_directory_path() /
          ("picture_test_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    CopySources();
  }
  // The old copy has to go first, because a copy with these options fails on files that already
  // exist. Only the sources are renewed; out.pcx from an earlier Run stays.
  void CopySources() {
    std::filesystem::remove_all(dir / "art");
    std::filesystem::copy(INTRO_ART_DIR, dir / "art", std::filesystem::copy_options::recursive);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // Runs the tool on the changed sources: its exit status and what it said.
  int Run(std::string& said) {
    // The paths are quoted because the temporary directory may contain spaces. Only the error
    // stream goes to said.txt, which is overwritten on each run.
    const std::string command = std::string("\"") + MKPICTURE + "\" \"" + (dir / "art").string() + "\" \"" +
                                (dir / "out.pcx").string() + "\" 2>\"" + (dir / "said.txt").string() + "\"";
    const int status = std::system(command.c_str());
    said = ReadText(dir / "said.txt");
    return status;
  }
  // Replaces the first match only, and `with` may use $1. A pattern that matches nothing writes
  // the text back as it was, so a case that expects a refusal then fails.
  void Change(const std::string& name, const std::regex& what, const std::string& with) {
    const auto path = dir / "art" / name;
    WriteText(path, std::regex_replace(ReadText(path), what, with, std::regex_constants::format_first_only));
  }

  std::filesystem::path dir;
};

TEST_F(BrokenSources, EachFaultIsNamedInOneLineAndFails) {
  struct Case {
    const char* file;
    const char* pattern;
    const char* with;
    const char* message;
  };
  // An empty message means the tool must succeed. A repeated group keeps just its last repetition,
  // so in the glyph C case $1 is the second row, written twice to stand for the first two, and the
  // x replaces the first dot of the third.
  const std::vector<Case> cases = {
      {"font.txt", R"(glyph A\n([.#]{16})\n)", "glyph A\n...............\n", "glyph 'A' row has 15 columns, needs 16"},
      {"font.txt", R"(glyph A\n([.#]{16})\n)", "glyph A\n$1\n", ""},  // the unchanged control
      {"font.txt", R"(glyph B\n([.#]{16}\n){3})", "glyph B\n", "glyph 'B' has 13 rows, needs 16"},
      {"font.txt", R"(glyph C\n([.#]{16}\n){2}\.)", "glyph C\n$1$1x", "unknown character 'x'"},
      {"font.txt", R"(glyph W\n)", "glyph Q\n", "a second glyph for 'Q'"},
      {"logo.txt", R"(\nlogo\n[.#*o~]{119})", "\nlogo\n.", "the logo row has 1 columns, needs 119"},
      {"logo.txt", R"(shade o ~)", "shade o x", "shade names 'x', which is no material (yet)"},
      {"logo.txt", R"(shade o ~ 6)", "shade o ~", "expected \"shade CHAR BY COLOUR\""},
      {"palette.txt", R"(\n0 +0 +0 +0)", "\n0 2 0 0", "2 is not a multiple of 4"},
      {"bars.txt", R"(\nrow [^\n]*)", "", "the bar strip needs 4 rows, found 3"},
  };
  for (const auto& c : cases) {
    // Each case starts from whole sources, otherwise an earlier fault would be the one reported.
    CopySources();
    Change(c.file, std::regex(c.pattern), c.with);
    std::string said;
    const int status = Run(said);
    if (*c.message == 0) {
      EXPECT_EQ(status, 0) << c.pattern << ": " << said;
      continue;
    }
    EXPECT_NE(status, 0) << c.pattern;
    EXPECT_NE(said.find(c.message), std::string::npos) << c.pattern << " said: " << said;
    // The first line break must also be the last character. Empty output would pass here, as both
    // sides are then npos, but the message check before it catches that.
    EXPECT_EQ(said.find('\n'), said.size() - 1) << "not one line: " << said;
  }
}

// The planet right below the ring's lower edge lies in the ring's shadow:
// without the shade line those pixels would be its bright top-edge seam.
TEST_F(BrokenSources, TheRingShadesThePlanetRightBelowIt) {
  std::string said;
  ASSERT_EQ(Run(said), 0) << said;
  // Read before the second run, which writes to the same out.pcx.
  const Bytes shaded = ReadFile(dir / "out.pcx");
  Change("logo.txt", std::regex(R"(\nshade o ~ \d+\n)"), "\n");
  ASSERT_EQ(Run(said), 0) << said;
  const Bytes seam = ReadFile(dir / "out.pcx");
  std::size_t used = 0;
  const pcx::Pixels a = Decode(shaded, used), b = Decode(seam, used);
  // A weighted brightness with green counting most, used for comparison only. Each index is looked
  // up in its own file's palette, so the result holds even if the two palettes differ.
  auto light = [](const Bytes& file, std::uint8_t index) {
    const std::uint8_t* rgb = &file[file.size() - pcx::kPaletteSize + index * 3];
    return 2 * rgb[0] + 5 * rgb[1] + rgb[2];
  };
  int changed = 0;
  for (int y = 0; y < pcx::kHeight; ++y)
    for (int x = 0; x < pcx::kWidth; ++x) {
      const std::uint8_t pa = a[y * pcx::kWidth + x], pb = b[y * pcx::kWidth + x];
      if (pa == pb) continue;
      ++changed;
      EXPECT_TRUE(x >= kLogoPictureX && x < kLogoPictureX + kLogoColumns && y >= kLogoPictureY &&
                  y < kLogoPictureY + kLogoRows)
          << x << "," << y << " is not in the logo";
      EXPECT_LT(light(shaded, pa), light(seam, pb)) << x << "," << y;
    }
  EXPECT_GE(changed, 17);  // the ring's lower edge, (13,29) to (30,25) of the logo
}

TEST_F(BrokenSources, TooMuchDetailIsRefusedWithTheExcess) {
  // a checkerboard in every glyph needs about a byte a pixel
  const auto path = dir / "art" / "font.txt";
  std::string text = ReadText(path);
  // The lookahead leaves the row's closing line break unread so that it can open the next match.
  // If it were consumed, every second row would be skipped. The new row is 16 columns wide too, so
  // the row length check doesn't refuse it first.
  text = std::regex_replace(text, std::regex(R"(\n[.#]{16}(?=\n))"), "\n#.#.#.#.#.#.#.#.");
  WriteText(path, text);
  std::string said;
  EXPECT_NE(Run(said), 0);
  EXPECT_NE(said.find("bytes too long"), std::string::npos) << said;
  // SetUp made the directory afresh and this is the test's only run, so a file here could only
  // come from the refused picture.
  EXPECT_FALSE(std::filesystem::exists(dir / "out.pcx"));
}

}  // namespace

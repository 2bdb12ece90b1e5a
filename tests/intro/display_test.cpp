// The display, palette module and picture reader on the headless machine.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "intro/display.h"
#include "intro_fixture.h"
#include "pc/machine.h"
#include "pc/ports.h"
#include "pc/timer.h"
#include "pc/video.h"

namespace {

using introtest::AppendRun;
using introtest::Bench;
using introtest::PictureFile;
using introtest::PictureParts;
using introtest::RunBody;
using introtest::StandardPicture;
using introtest::WriteProgramFile;

// Looks the machine up on each call, so it reads the DAC of whichever Bench or run is current; one
// must exist.
const uint8_t* Dac() { return pc::Machine::Current()->Video().Dac(); }

// The expected bytes are value * level / 63 with the fraction dropped: 60 * 21 / 63 = 20, while 1
// * 62 / 63 gives 0. Level 63 therefore returns a colour exactly. Entry 7 sits at DAC bytes 21 to
// 23, three bytes per entry.
TEST(PaletteLevel, ScalesWithTruncation) {
  Bench bench;
  struct Case {
    uint8_t value[3];
    uint8_t level;
    uint8_t expected[3];
  };
  const Case cases[] = {
      {{60, 30, 15}, 21, {20, 10, 5}},
      {{63, 63, 63}, 32, {32, 32, 32}},
      {{1, 1, 1}, 62, {0, 0, 0}},
      {{63, 1, 40}, 63, {63, 1, 40}},
      {{63, 1, 40}, 0, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    Palette[7] = {c.value[0], c.value[1], c.value[2]};
    SetPaletteLevel(c.level);
    EXPECT_EQ(Dac()[21], c.expected[0]) << int(c.level);
    EXPECT_EQ(Dac()[22], c.expected[1]) << int(c.level);
    EXPECT_EQ(Dac()[23], c.expected[2]) << int(c.level);
  }
}

TEST(PaletteLevel, SavedColoursComeBackAtFullLevelAndTheTableIsKeptByBlackPalette) {
  Bench bench;
  const uint8_t* dac = pc::Machine::Current()->Video().Dac();
  pc::PortOut(0x3C8, 0);
  // The DAC index set to 0 above advances by itself, one entry after three data writes. The values
  // stay within the DAC's six bits, and 7 shares no factor with 64, so neighbouring bytes always
  // differ.
  for (int i = 0; i < 768; ++i) pc::PortOut(0x3C9, static_cast<uint8_t>(i * 7 % 64));  // distinct, so swaps show
  uint8_t before[768];
  std::memcpy(before, dac, 768);
  SavePalette();
  BlackPalette();
  for (int i = 0; i < 768; ++i) ASSERT_EQ(dac[i], 0) << i;
  // Entry 5 starts at byte 15. The table must still hold the saved colours although the DAC is now
  // black, since SetPaletteLevel below rebuilds the DAC from it.
  EXPECT_EQ(Palette[5].r, before[15]);
  EXPECT_EQ(Palette[5].b, before[17]);
  SetPaletteLevel(63);
  EXPECT_EQ(std::memcmp(dac, before, 768), 0);
}

TEST(Fades, MakeSixtyFourStepsWithTheirDelaysAndEndAtBlackOrThePalette) {
  for (uint8_t delay : {uint8_t{0}, uint8_t{1}, uint8_t{10}}) {
    Bench bench;
    // Red rises, green stays at 63 and blue falls, so a fade that mixes up entries or channels
    // leaves a DAC that differs from the table.
    for (int i = 0; i < 256; ++i) Palette[i] = {static_cast<uint8_t>(i % 64), 63, static_cast<uint8_t>(63 - i % 64)};
    const pc::Units start = bench.machine.Now();
    FadeOut(delay);
    // 64 steps of delay milliseconds each: 640 ms for a delay of 10. A delay of 0 must take no
    // machine time at all, so a fade may not wait for a retrace of its own.
    EXPECT_EQ(bench.machine.Now() - start, 64 * delay * pc::kUnitsPerMs);
    for (int i = 0; i < 768; ++i) ASSERT_EQ(Dac()[i], 0) << i;
    FadeIn(delay);
    EXPECT_EQ(bench.machine.Now() - start, 128 * delay * pc::kUnitsPerMs);
    for (int i = 0; i < 256; ++i) {
      ASSERT_EQ(Dac()[i * 3], Palette[i].r);
      ASSERT_EQ(Dac()[i * 3 + 1], Palette[i].g);
      ASSERT_EQ(Dac()[i * 3 + 2], Palette[i].b);
    }
  }
}

TEST(LoadPaletteFromFile, TakesTheLastBytesDividedByFourWithoutLookingAtTheMarker) {
  std::vector<uint8_t> tail(800, 0x55);
  // The 768 palette bytes are the last of the 800, from offset 32; byte 31 is where a marker would
  // stand.
  for (int i = 0; i < 768; ++i) tail[32 + i] = static_cast<uint8_t>(i & 0xFF);
  tail[31] = 99;  // no marker
  tail[32 + 765] = 252;
  tail[32 + 766] = 3;
  const std::string path = WriteProgramFile(tail);
  Bench bench(path);
  uint8_t dac_before[768];
  std::memcpy(dac_before, Dac(), 768);
  LoadPaletteFromFile(path.c_str());
  EXPECT_EQ(Palette[1].r, 3 / 4);
  EXPECT_EQ(Palette[1].g, 4 / 4);
  // Blue of entry 100 is palette byte 3 * 100 + 2 = 302, stored as 302 & 0xFF = 46, and 46 / 4 =
  // 11.
  EXPECT_EQ(Palette[100].b, (302 & 0xFF) / 4);
  EXPECT_EQ(Palette[255].r, 63);
  EXPECT_EQ(Palette[255].g, 0);
  EXPECT_EQ(std::memcmp(Dac(), dac_before, 768), 0);  // the DAC is not touched
}

TEST(LoadPaletteFromFile, TheShippedProgramGivesBlackAndWhiteAtTheEnds) {
  Bench bench;
  LoadPaletteFromFile(INTRO_PROGRAM_BIN);
  EXPECT_EQ(Palette[0].r + Palette[0].g + Palette[0].b, 0);
  EXPECT_EQ(Palette[255].r, 63);
  EXPECT_EQ(Palette[255].g, 63);
  EXPECT_EQ(Palette[255].b, 63);
}

TEST(Display, PresentCopiesTheFrameAndPutPixelAddressesRows) {
  Bench bench;
  SetGraphicsMode();
  PutPixel(0, 0, 1);
  PutPixel(319, 0, 2);
  PutPixel(0, 1, 3);
  PutPixel(319, 199, 4);
  Present();
  const uint8_t* video = pc::GraphicsMemory();
  EXPECT_EQ(video[0], 1);
  EXPECT_EQ(video[319], 2);
  EXPECT_EQ(video[320], 3);
  // The last pixel: 199 * 320 + 319 = 63999.
  EXPECT_EQ(video[63999], 4);
  ClearVideo();
  for (int i = 0; i < 64000; ++i) ASSERT_EQ(video[i], 0);
}

TEST(Display, WaitRetraceReturnsAtTheStartOfTheNextRetrace) {
  Bench bench;
  WaitRetrace();  // at time 0 the retrace is on: it waits for the next one
  EXPECT_EQ(bench.machine.Now(), pc::FrameStart(1));
  // 3 ms is well short of a frame of about 14 ms, so the machine is still inside frame 1 and the
  // next retrace is that of frame 2.
  pc::WaitMs(3);
  WaitRetrace();
  EXPECT_EQ(bench.machine.Now(), pc::FrameStart(2));
}

// ---------------------------------------------------------------------------
// The picture reader, on program files with pictures of our own.

std::vector<uint8_t> g_video;
// The body that RunBody executes. It copies the whole 64 KB segment, not just the 64000 visible
// bytes, because some tests look behind the screen. When ReadPicture ends the program with a
// run-time error the copy is not reached and g_video keeps its earlier contents, so check the
// status before trusting the pixels.
void ReadIntoGraphicsMode() {
  SetGraphicsMode();
  ReadPicture();
  g_video.assign(pc::GraphicsMemory(), pc::GraphicsMemory() + 65536);
}

introtest::RunResult ReadPictureOf(const PictureParts& parts) {
  return RunBody(ReadIntoGraphicsMode, WriteProgramFile(PictureFile(parts)));
}

// Every line a run of its line number's colour, in runs of 63.
PictureParts StripedPicture(int lines = 200) {
  // Colours start at 1, so that a 0 in g_video means a byte the decoder did not write. Callers
  // that pass more than 200 lines must also raise YMax in the header.
  PictureParts p = StandardPicture();
  for (int y = 0; y < lines; ++y) AppendRun(p.data, static_cast<uint8_t>(y + 1), 320);
  return p;
}

// Covers the bytes behind the screen too. An empty g_video also counts as zero, so the result
// means something only after a run that reached the copy.
bool AllZero() {
  for (uint8_t b : g_video)
    if (b) return false;
  return true;
}

TEST(ReadPicture, DecodesLinesToTheirRows) {
  PictureParts p = StandardPicture();
  // Line 0: literal bytes, a literal of 191 and a one-byte run of C5h.
  for (int x = 0; x < 318; ++x) p.data.push_back(static_cast<uint8_t>(x % 190 + 1));
  p.data.push_back(191);
  p.data.push_back(0xC1);
  p.data.push_back(0xC5);
  for (int y = 1; y < 200; ++y) AppendRun(p.data, static_cast<uint8_t>(y), 320);
  const auto r = ReadPictureOf(p);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(g_video[0], 1);
  EXPECT_EQ(g_video[317], 317 % 190 + 1);
  EXPECT_EQ(g_video[318], 191);
  EXPECT_EQ(g_video[319], 0xC5);
  EXPECT_EQ(g_video[320], 1);
  EXPECT_EQ(g_video[199 * 320 + 319], 199);
  EXPECT_EQ(g_video[64000], 0);
}

TEST(ReadPicture, TheShippedPictureFillsTheFontLogoAndBarRows) {
  const auto r = RunBody(ReadIntoGraphicsMode);
  ASSERT_EQ(r.status, 0) << r.output;
  // One nonzero byte anywhere in rows first to last, both included, is enough.
  auto rows_used = [](int first, int last) {
    for (int i = first * 320; i < (last + 1) * 320; ++i)
      if (g_video[i]) return true;
    return false;
  };
  EXPECT_TRUE(rows_used(0, 47));
  EXPECT_TRUE(rows_used(49, 84));
  EXPECT_TRUE(rows_used(85, 88));
}

TEST(ReadPicture, AFailedHeaderOrMarkerTestDecodesNothingAndIsNoError) {
  struct Case {
    const char* what;
    int offset;  // header byte to change, or -1 for the marker
    uint8_t value;
  };
  const Case cases[] = {{"manufacturer", 0, 11}, {"version", 1, 3}, {"bits per pixel", 3, 4},
                        {"planes", 65, 3},        {"marker", -1, 13}};
  for (const Case& c : cases) {
    // A fresh picture for each case, so exactly one test in the reader can fail; its stripes are
    // all nonzero, so any decoding would show.
    PictureParts p = StripedPicture();
    if (c.offset >= 0) p.header[c.offset] = c.value;
    else p.marker = c.value;
    const auto r = ReadPictureOf(p);
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_TRUE(AllZero()) << c.what;
  }
}

TEST(ReadPicture, TheEncodingByteIsNotTested) {
  PictureParts p = StripedPicture();
  p.header[2] = 0;
  ReadPictureOf(p);
  // Row 5 has colour 6: the runs are still decoded as runs although the header says otherwise.
  EXPECT_EQ(g_video[5 * 320 + 7], 6);
}

TEST(ReadPicture, ARunAcrossALineEndIsWrittenWholeAndTheNextLineStartsAtItsRow) {
  PictureParts p = StandardPicture();
  for (int y = 0; y < 200; ++y) {
    // 315 is five full runs of 63, so the run of 10 starts at column 315 and crosses the line end
    // at its sixth byte.
    AppendRun(p.data, static_cast<uint8_t>(y + 1), 315);
    AppendRun(p.data, 0xEE, 10);  // 325 bytes: 5 past the line end
  }
  const auto r = ReadPictureOf(p);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(g_video[0 * 320 + 319], 0xEE);
  // Each row starts at y * 320, not where the previous line stopped, and the 5 surplus bytes do
  // not count towards the next line. Only the last line's overrun survives, since no later line
  // covers it.
  EXPECT_EQ(g_video[1 * 320 + 0], 2);  // the overrun of line 0 is overwritten by line 1
  EXPECT_EQ(g_video[199 * 320 + 314], 200);
  for (int i = 64000; i < 64005; ++i) EXPECT_EQ(g_video[i], 0xEE) << i;  // behind the screen
  EXPECT_EQ(g_video[64005], 0);
}

TEST(ReadPicture, OffsetsWrapAtSixteenBits) {
  // 205 lines: line 204 starts at 65280, and its last 64 bytes land at 0.
  PictureParts p = StripedPicture(205);
  p.header[10] = 204;
  const auto r = ReadPictureOf(p);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(g_video[65535], 205);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(g_video[i], 205) << i;
  EXPECT_EQ(g_video[64], 1);
}

TEST(ReadPicture, ARunOfZeroConsumesItsValueAndWritesNothing) {
  PictureParts p = StandardPicture();
  // C0h is a run of 0 with the value 77h, C2h a run of 2 with 33h. Were the 77h not consumed, it
  // would appear as a literal at offset 0. With the 318 bytes that follow, the line is exactly 320
  // long.
  p.data = {0xC0, 0x77, 0xC2, 0x33};
  AppendRun(p.data, 9, 318);
  for (int y = 1; y < 200; ++y) AppendRun(p.data, 1, 320);
  ReadPictureOf(p);
  EXPECT_EQ(g_video[0], 0x33);
  EXPECT_EQ(g_video[2], 9);
  EXPECT_EQ(g_video[319], 9);
}

TEST(ReadPicture, ANonPositiveHeightDecodesNothing) {
  PictureParts p = StripedPicture();
  // The height becomes 199 - 200 + 1 = 0, so the valid data behind the header is not decoded.
  p.header[6] = 200;  // YMin 200, YMax 199
  ReadPictureOf(p);
  EXPECT_TRUE(AllZero());
}

TEST(ReadPicture, FailuresToReadTheProgramFileEndWithTheRunTimeErrorReport) {
  struct Case {
    const char* what;
    std::string path;
    int status;
  };
  PictureParts runaway = StripedPicture();
  // Low and high byte of the bytes per line. The 200 lines now ask for about 13 million bytes
  // where the data holds 64000, so the reader runs on through the marker and palette to the end of
  // the file.
  runaway.header[66] = 0xFF;  // 65535 bytes per line: the data runs past the end of the file
  runaway.header[67] = 0xFF;
  const Case cases[] = {
      {"missing file", "/nonexistent/bbsintro", 2},
      {"shorter than the picture", WriteProgramFile(std::vector<uint8_t>(1000, 0)), 100},
      {"data past the end", WriteProgramFile(PictureFile(runaway)), 100},
  };
  for (const Case& c : cases) {
    const auto r = RunBody(ReadIntoGraphicsMode, c.path);
    EXPECT_EQ(r.status, c.status) << c.what;
    char expected[32];
    std::snprintf(expected, sizeof expected, "Runtime error %03d at ", c.status);
    // rfind with position 0 matches only at the very start, so the report must be the first
    // output. Status 2 is printed as 002; the address after "at" is not compared.
    EXPECT_EQ(r.output.rfind(expected, 0), 0u) << c.what << ": " << r.output;
  }
}

}  // namespace

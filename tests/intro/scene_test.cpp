// The scene elements: projection, depth colours, stars, logo, band clear,
// bars, scroller and the sprite cut.
#include <gtest/gtest.h>

#include <cstring>

#include "intro/display.h"
#include "intro/scene.h"
#include "intro_fixture.h"
#include "pc/machine.h"
#include "pc/video.h"

namespace {

using introtest::Bench;

bool RowClear(int y) {
  for (int x = 0; x < 320; ++x)
    if (BackBuffer[y * 320 + x]) return false;
  return true;
}

bool RowFull(int y, uint8_t v) {
  for (int x = 0; x < 320; ++x)
    if (BackBuffer[y * 320 + x] != v) return false;
  return true;
}

TEST(Projection, TruncatesTowardZeroAndKeepsNearStarsOffScreen) {
  struct Case {
    int16_t x, y, z;
    int16_t sx, sy;
  };
  // The expected values follow 160 + x * 128 / z and 84 + y * 128 / z. For x = -160 at depth 400
  // the quotient is -51.2, which truncates to -51 and gives 109; rounding down would give 108.
  const Case cases[] = {
      {-1, -1, 400, 160, 84},   {-160, 83, 400, 109, 110}, {159, -84, 400, 210, 58},
      {1, 1, 2, 224, 148},      {1, -1, 2, 224, 20},       {-1, 1, 1, 32, 212},
      {1, -1, 1, 288, -44},     {-160, -84, 1, -20320, -10668},
  };
  for (const Case& c : cases) {
    const StarScreenPosition p = Project(c.x, c.y, c.z);
    EXPECT_EQ(p.sx, c.sx) << c.x << "," << c.y << "," << c.z;
    EXPECT_EQ(p.sy, c.sy) << c.x << "," << c.y << "," << c.z;
  }
}

TEST(Projection, TheWindowIsColumnsOneTo319AndRowsSixTo172) {
  struct Case {
    int16_t sx, sy;
    bool inside;
  };
  const Case cases[] = {{0, 100, false}, {1, 100, true},  {319, 100, true}, {320, 100, false},
                        {100, 5, false}, {100, 6, true}, {100, 172, true}, {100, 173, false}};
  for (const Case& c : cases) EXPECT_EQ(InsideStarWindow({c.sx, c.sy}), c.inside) << c.sx << "," << c.sy;
}

TEST(DepthColour, BoundariesGoFromBrightNearToDarkFar) {
  // The nearest colour spans 100 depths and the other four 75 each; both sides of every boundary
  // are listed.
  const std::pair<int16_t, uint8_t> cases[] = {{1, 10},   {100, 10}, {101, 11}, {175, 11}, {176, 12},
                                               {250, 12}, {251, 13}, {325, 13}, {326, 14}, {400, 14}};
  for (const auto& [z, colour] : cases) EXPECT_EQ(DepthColour(z), colour) << z;
}

TEST(Stars, DrawAndEraseOnlyInsideTheWindowAndAdvanceWraps) {
  Bench bench;
  for (int i = 1; i <= kStarCount; ++i) Star(i) = {-160, -84, 1};  // all far outside
  Star(1) = {10, 10, 200};    // (166, 90), colour 12
  Star(2) = {20, 20, 400};    // (166, 90) too, colour 14: the later star shows
  Star(3) = {1, -1, 1};       // sy = -44: outside
  Star(4) = {10, 10, 100};    // (172, 96), colour 10
  ProjectStars();
  DrawStars();
  EXPECT_EQ(BackBuffer[90 * 320 + 166], 14);
  EXPECT_EQ(BackBuffer[96 * 320 + 172], 10);
  int drawn = 0;
  for (int i = 0; i < 64000; ++i) drawn += BackBuffer[i] != 0;
  // Stars 1 and 2 share a pixel and star 3 is outside, so the four stars set above light two
  // pixels.
  EXPECT_EQ(drawn, 2);
  AdvanceStars();
  EXPECT_EQ(Star(1).z, 199);
  EXPECT_EQ(Star(3).z, 400);  // from depth 1 back to the far plane
  EraseStars();              // at the stored positions, not the new depths
  for (int i = 0; i < 64000; ++i) ASSERT_EQ(BackBuffer[i], 0) << i;
}

// Counts the lit pixels inside the star window. The colour and place are those of the last one
// found, row by row, and stay untouched when there is none, so callers can rely on them only for a
// count of 1.
int StarPixels(const uint8_t* video, uint8_t& colour, int& x, int& y) {
  int n = 0;
  for (int row = 6; row <= 172; ++row)
    for (int col = 1; col <= 319; ++col)
      if (uint8_t v = video[row * 320 + col]) {
        ++n;
        colour = v;
        x = col;
        y = row;
      }
  return n;
}

TEST(SpawnStars, ShowsOneMoreStarEachFrameForFourHundredFramesAndSpreadsTheDepths) {
  Bench bench;
  int first_count = -1, first_x = 0, first_y = 0;
  uint8_t first_colour = 0;
  bench.backend.OnFrame([&](pc::Machine& m, int64_t n) {
    if (n == 1) first_count = StarPixels(m.Video().Graphics(), first_colour, first_x, first_y);
  });
  bench.backend.Begin(bench.machine);
  SetGraphicsMode();
  SpawnStars();
  EXPECT_EQ(bench.machine.Now(), pc::FrameStart(400));  // 400 retraces from time 0
  EXPECT_EQ(first_count, 1);
  EXPECT_EQ(first_colour, 14);
  // These limits are the projections of the extreme positions, x from -160 to 159 and y from -84
  // to 83, at depth 400, where the first star shows.
  EXPECT_GE(first_x, 109);
  EXPECT_LE(first_x, 210);
  EXPECT_GE(first_y, 58);
  EXPECT_LE(first_y, 110);
  EXPECT_EQ(Star(1).z, 400);
  // The depths fit a star k that enters at 400 in frame k and has advanced 401 - k times by the
  // end, leaving k - 1. Star 1 would reach 0 and is back at 400 instead.
  for (int k = 2; k <= kStarCount; ++k) ASSERT_EQ(Star(k).z, k - 1) << k;
  for (int i = 1; i <= kStarCount; ++i) {
    ASSERT_NE(Star(i).x, 0);
    ASSERT_NE(Star(i).y, 0);
    ASSERT_GE(Star(i).x, -160);
    ASSERT_LE(Star(i).x, 159);
    ASSERT_GE(Star(i).y, -84);
    ASSERT_LE(Star(i).y, 83);
  }
  for (int i = 0; i < 64000; ++i) ASSERT_EQ(BackBuffer[i], 0) << i;  // no star pixel left behind
}

TEST(SpawnStars, TheSameTimeOfDayGivesTheSameStars) {
  StarPosition first[kStarCount];
  for (int pass = 0; pass < 2; ++pass) {
    Bench bench;
    SetGraphicsMode();
    SpawnStars();
    // The first pass saves the field before the second, on a machine of its own, overwrites it.
    if (pass == 0) std::memcpy(first, StarField.Star, sizeof first);
    else EXPECT_EQ(std::memcmp(first, StarField.Star, sizeof first), 0);
  }
}

TEST(RecedeStars, StarsDriftToTheFarPlaneAndVanishThere) {
  Bench bench;
  // At depth 399 and at 400 these stars all project to (176, 93), so a count of 1 says only that
  // something was drawn. The 0 in frame 2 is what shows that stars resting at depth 400 are left
  // out.
  for (int i = 1; i <= kStarCount; ++i) Star(i) = {50, 30, 400};
  Star(7) = {50, 30, 399};  // (176, 93)... drawn in the first frame only
  std::vector<int> counts;
  bench.backend.OnFrame([&](pc::Machine& m, int64_t) {
    uint8_t c;
    int x, y;
    counts.push_back(StarPixels(m.Video().Graphics(), c, x, y));
  });
  bench.backend.Begin(bench.machine);
  SetGraphicsMode();
  RecedeStars();
  ASSERT_EQ(counts.size(), 400u);  // frames 0..399; frame k + 1 shows the k-th present
  EXPECT_EQ(counts[1], 1);
  EXPECT_EQ(counts[2], 0);
  EXPECT_EQ(counts[399], 0);
  EXPECT_EQ(Star(7).z, 400);
}

TEST(Logo, ClipsAtRow173AndIsTransparent) {
  Bench bench;
  // Each logo row is filled with its own number, so a pixel on the screen tells which row it came
  // from; column 1 is 0 to test transparency.
  for (int r = 1; r <= kLogoRows; ++r)
    for (int c = 1; c <= kLogoColumns; ++c) Logo(r, c) = static_cast<uint8_t>(c == 1 ? 0 : r);
  auto rows_drawn = [] {
    std::vector<int> rows;
    for (int y = 0; y < 200; ++y)
      if (!RowClear(y)) rows.push_back(y);
    return rows;
  };
  DrawLogo(173);
  EXPECT_TRUE(rows_drawn().empty());
  // Logo row r lands on screen row y + r and column c on x = 100 + c. From 171 just rows 1 and 2
  // fit above the limit, while 137 is the lowest place where all 36 do, ending at 173.
  DrawLogo(171);
  EXPECT_EQ(rows_drawn(), (std::vector<int>{172, 173}));
  EXPECT_EQ(BackBuffer[172 * 320 + 101], 0);  // transparent column 1
  EXPECT_EQ(BackBuffer[172 * 320 + 102], 1);
  EXPECT_EQ(BackBuffer[173 * 320 + 219], 2);
  EXPECT_EQ(BackBuffer[173 * 320 + 220], 0);
  std::memset(BackBuffer, 0, 64000);
  DrawLogo(137);
  const auto rows = rows_drawn();
  ASSERT_EQ(rows.size(), 36u);
  EXPECT_EQ(rows.front(), 138);
  EXPECT_EQ(rows.back(), 173);
  std::memset(BackBuffer, 0, 64000);
  DrawLogo(71);
  EXPECT_EQ(rows_drawn().front(), 72);
  EXPECT_EQ(rows_drawn().back(), 107);
}

TEST(Logo, TheBandClearCoversFortyRowsAndStopsAbove174) {
  struct Case {
    uint8_t y;
    int first, last;
  };
  // Forty rows from 132 end at 171, so that band stays where it was asked for. From 133 the band
  // already sits at its lowest place, 134 to 173, and 173 gives the same rows.
  const Case cases[] = {{71, 71, 110}, {132, 132, 171}, {133, 134, 173}, {173, 134, 173}};
  for (const Case& c : cases) {
    Bench bench;
    std::memset(BackBuffer, 0x5A, 64000);
    ClearLogoBand(c.y);
    for (int y = 0; y < 200; ++y) {
      const bool cleared = y >= c.first && y <= c.last;
      ASSERT_TRUE(cleared ? RowClear(y) : RowFull(y, 0x5A)) << int(c.y) << " row " << y;
    }
  }
}

TEST(Bars, AreOpaqueAtTheirRows) {
  Bench bench;
  // Every third column is colour 0, so column 3, at x = 2, shows whether the bar overwrites the
  // 5Ah background there. Bar row r lands on screen row y + r, here 175 to 178.
  for (int r = 1; r <= kBarRows; ++r)
    for (int c = 1; c <= 320; ++c) Bar(r, c) = static_cast<uint8_t>(c % 3 == 0 ? 0 : r * 10);
  std::memset(BackBuffer, 0x5A, 64000);
  DrawBar(174);
  EXPECT_EQ(BackBuffer[175 * 320 + 0], 10);
  EXPECT_EQ(BackBuffer[175 * 320 + 2], 0);  // colour 0 is drawn
  EXPECT_EQ(BackBuffer[178 * 320 + 319], 40);
  EXPECT_TRUE(RowFull(174, 0x5A));
  EXPECT_TRUE(RowFull(179, 0x5A));
}

TEST(CutSprites, TakesTheFontLogoAndBarFromTheirPlaces) {
  Bench bench;
  uint8_t* video = pc::GraphicsMemory();
  // Adding 1 keeps every pixel nonzero, and a step of one column or one row always changes the
  // value, so a cut that is off by one in either direction is noticed.
  auto pixel = [](int x, int y) { return static_cast<uint8_t>((x * 7 + y * 13) % 251 + 1); };
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) video[y * 320 + x] = pixel(x, y);
  CutSprites();
  EXPECT_EQ(Glyph('0', 1, 1), pixel(0, 0));
  EXPECT_EQ(Glyph('C', 16, 16), pixel(19 * 16 + 15, 15));  // n = 19: the last cell of the first row
  EXPECT_EQ(Glyph('D', 1, 1), pixel(0, 16));                // n = 20
  // Glyph cells are 16 pixels square, twenty to a row, starting with '0'. 'Z' is n = 42, which is
  // row 2, column 2, so its corner is at (32, 32).
  EXPECT_EQ(Glyph('Z', 16, 16), pixel(2 * 16 + 15, 32 + 15));
  EXPECT_EQ(Logo(1, 1), pixel(1, 49));
  EXPECT_EQ(Logo(36, 119), pixel(119, 84));
  EXPECT_EQ(Bar(1, 1), pixel(0, 85));
  EXPECT_EQ(Bar(4, 320), pixel(319, 88));
}

// ---------------------------------------------------------------------------
// The scroller.

void SetScrollText(const char* text) {
  // The text is stored with its length in the first byte and its characters from index 1. The
  // length must not exceed 255, since the cast would keep just its low eight bits.
  ScrollText[0] = static_cast<uint8_t>(std::strlen(text));
  std::memcpy(ScrollText + 1, text, ScrollText[0]);
  ScrollIndex = 1;
  ScrollColumn = 1;
}

// Column c of glyph `code` shows as colour code + c in every row r (times r).
void NumberedGlyphs() {
  for (int code = kFirstGlyphCode; code <= kLastGlyphCode; ++code)
    for (int r = 1; r <= 16; ++r)
      for (int c = 1; c <= 16; ++c) Glyph(static_cast<uint8_t>(code), r, c) = static_cast<uint8_t>(code + c + r);
}

// The pixel at the right edge, where a step brings in the new column; glyph rows 1 to 16 are
// screen rows 180 to 195.
uint8_t Fed(int row) { return BackBuffer[(179 + row) * 320 + 319]; }

TEST(Scroller, FeedsSixteenGlyphColumnsThenAGapAndSpacesAsSeventeenBlack) {
  Bench bench;
  NumberedGlyphs();
  SetScrollText("A B");
  std::vector<uint8_t> fed_row1, fed_row16;
  // Each character takes 17 steps: steps 0 to 16 belong to 'A', 17 to 33 to the space and 34 to 50
  // to 'B'.
  for (int step = 0; step < 3 * 17; ++step) {
    ScrollStep();
    fed_row1.push_back(Fed(1));
    fed_row16.push_back(Fed(16));
  }
  for (int c = 1; c <= 16; ++c) {
    EXPECT_EQ(fed_row1[c - 1], 'A' + c + 1) << c;
    EXPECT_EQ(fed_row16[c - 1], 'A' + c + 16) << c;
    EXPECT_EQ(fed_row1[34 + c - 1], 'B' + c + 1) << c;
  }
  EXPECT_EQ(fed_row1[16], 0);  // the gap column
  for (int i = 17; i < 34; ++i) EXPECT_EQ(fed_row1[i], 0) << i;  // the space
  EXPECT_EQ(fed_row1[50], 0);
  // What was fed moves one pixel left per step.
  EXPECT_EQ(BackBuffer[180 * 320 + 319 - 50], 'A' + 1 + 1);
  EXPECT_TRUE(RowClear(179));
  EXPECT_TRUE(RowClear(196));
}

TEST(Scroller, WrapsToTheFirstCharacterWithoutAnExtraGap) {
  Bench bench;
  NumberedGlyphs();
  SetScrollText("XY");
  // Two characters of 17 steps bring the position back to the start; the next step feeds the first
  // column of 'X' straight after the gap of 'Y'.
  for (int step = 0; step < 2 * 17; ++step) ScrollStep();
  EXPECT_EQ(ScrollIndex, 1);
  EXPECT_EQ(ScrollColumn, 1);
  ScrollStep();
  EXPECT_EQ(Fed(1), 'X' + 1 + 1);
}

TEST(Scroller, AFullLengthTextComesBackToItsFirstCharacter) {
  Bench bench;
  NumberedGlyphs();
  std::string text(255, 'K');
  SetScrollText(text.c_str());
  // This is the last step of the last character a length byte can count. An index kept in one byte
  // would roll over from 255 to 0 here instead of passing the length, so the return to 1 is
  // checked at this limit.
  ScrollIndex = 255;
  ScrollColumn = 17;
  ScrollStep();
  EXPECT_EQ(ScrollIndex, 1);
  EXPECT_EQ(ScrollColumn, 1);
}

}  // namespace

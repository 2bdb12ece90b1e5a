/*
 * Checks how emulated VGA memory becomes 32-bit pixels and how that picture is fitted to a window.
 * The tests fill a Vga through its ports and memory, convert a frame, and compare the pixels with
 * DacPixel, which is itself pinned first against known levels. The scaling tests then go from
 * Letterbox to PlanSharpScale to SharpScaler, each building on the one before, with TwoPassPixel
 * as a slow floating-point model of the expected result. Sentinel pixels past the row ends catch
 * writes beyond the picture's width.
 */
#include "pc/frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace pc {
namespace {

// Through the DAC's ports, as a program sets a colour.
void SetDac(Vga& vga, int index, uint8_t r, uint8_t g, uint8_t b) {
  // The index goes out first, then red, green and blue in that order: the three writes to 3C9h are
  // told apart only by their sequence.
  vga.PortOut(0x3C8, static_cast<uint8_t>(index));
  vga.PortOut(0x3C9, r);
  vga.PortOut(0x3C9, g);
  vga.PortOut(0x3C9, b);
}

TEST(DacPixel, SixBitLevelsGiveTheVgaEightBitLevels) {
  Vga vga;
  // 1 and 32 tell a true widening from a bare shift: 32 shifted left by two is 128, but 130 (82h)
  // is wanted, just as 63 must reach 255 and not 252.
  const struct {
    uint8_t level;
    uint32_t byte;
  } cases[] = {{0, 0x00}, {21, 0x55}, {42, 0xAA}, {63, 0xFF}, {1, 0x04}, {32, 0x82}};
  for (const auto& c : cases) {
    // One channel per entry, the other two zero, so a swapped channel order can't pass.
    SetDac(vga, 5, c.level, 0, 0);
    SetDac(vga, 6, 0, c.level, 0);
    SetDac(vga, 7, 0, 0, c.level);
    EXPECT_EQ(DacPixel(vga.Dac(), 5), 0xFF000000u | c.byte << 16) << int(c.level);
    EXPECT_EQ(DacPixel(vga.Dac(), 6), 0xFF000000u | c.byte << 8) << int(c.level);
    EXPECT_EQ(DacPixel(vga.Dac(), 7), 0xFF000000u | c.byte) << int(c.level);
  }
}

TEST(ConvertGraphicsFrame, EveryPixelThroughTheDacIntoAPitchedBuffer) {
  auto vga = std::make_unique<Vga>();
  vga->SetMode(0x13);
  // Red holds the low six bits of the index and green its high six, so no two entries share a
  // colour and a wrong index shows. Entry 200 is red 8, green 50, blue 55.
  for (int i = 0; i < 256; ++i) SetDac(*vga, i, i & 63, (i >> 2) & 63, 63 - (i & 63));
  uint8_t* g = vga->Graphics();
  // The cast wraps the sum to a byte: x 10, y 20 gives 330, stored as 74. The differing steps for
  // x and y make neighbouring pixels and rows differ.
  for (int y = 0; y < kGraphicsHeight; ++y)
    for (int x = 0; x < kGraphicsWidth; ++x) g[y * 320 + x] = static_cast<uint8_t>(x * 7 + y * 13);
  // 16 pixels wider than the picture, so a converter that took the width for the pitch would
  // misplace each row after the first.
  const int pitch = 336;
  std::vector<uint32_t> out(pitch * kGraphicsHeight, 0x12345678u);
  ConvertGraphicsFrame(*vga, out.data(), pitch);
  for (int y = 0; y < kGraphicsHeight; ++y) {
    for (int x = 0; x < kGraphicsWidth; ++x)
      ASSERT_EQ(out[y * pitch + x], DacPixel(vga->Dac(), static_cast<uint8_t>(x * 7 + y * 13))) << x << "," << y;
    ASSERT_EQ(out[y * pitch + 320], 0x12345678u) << "row " << y << " overran its width";
  }
}

// A text screen with one glyph drawn as alternating rows, so that
// foreground and background both show.
class TextFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vga_ = std::make_unique<Vga>();
    // Even lines light the left four dots, odd lines none.
    for (int line = 0; line < 16; ++line) glyphs_['A'][line] = line % 2 ? 0x00 : 0xF0;
    // Colour 14 shows DAC entry 3Eh and colour 1 entry 01h: make them distinct.
    SetDac(*vga_, 0x3E, 63, 63, 0);
    SetDac(*vga_, 0x0E, 1, 2, 3);  // what colour 14 would show without the attribute controller
    SetDac(*vga_, 0x01, 0, 0, 42);
    out_.assign(kTextWidth * kTextHeight, 0);
  }
  void Put(int row, int column, uint8_t ch, uint8_t attribute) {
    // A cell is two bytes, character then attribute, 80 cells to a row: row 2, column 3 is at byte
    // 326.
    uint8_t* cell = vga_->Text() + (row * 80 + column) * 2;
    cell[0] = ch;
    cell[1] = attribute;
  }
  uint32_t At(int x, int y) const { return out_[y * kTextWidth + x]; }
  // Leaves the cell width to its default of 8 dots; the 9-dot test calls ConvertTextFrame itself.
  void Convert(int64_t frame) { ConvertTextFrame(*vga_, glyphs_, frame, out_.data(), kTextWidth); }

  std::unique_ptr<Vga> vga_;
  // Zeroed, so a character that no test draws shows nothing but its background.
  uint8_t glyphs_[256][16] = {};
  std::vector<uint32_t> out_;
};

TEST_F(TextFrameTest, GlyphBitsInForegroundAndBackgroundThroughTheAttributeController) {
  Put(2, 3, 'A', 0x1E);  // yellow on blue
  // Moves the cursor away from the cells under test; frame 0 is one in which it shows.
  vga_->cursor_row = 10;
  Convert(0);
  const uint32_t yellow = DacPixel(vga_->Dac(), 0x3E);
  const uint32_t blue = DacPixel(vga_->Dac(), 0x01);
  const int x0 = 3 * 8, y0 = 2 * 16;
  for (int line = 0; line < 16; ++line)
    for (int x = 0; x < 8; ++x)
      ASSERT_EQ(At(x0 + x, y0 + line), (line % 2 == 0 && x < 4) ? yellow : blue) << x << "," << line;
  // A blank cell in attribute 07h beside it: background black.
  EXPECT_EQ(At(x0 + 8, y0), DacPixel(vga_->Dac(), 0));
}

TEST_F(TextFrameTest, BlinkingCharactersAndTheCursorFollowTheFrameCount) {
  // Bit 7 asks for blinking and the low four bits still pick colour 14.
  Put(0, 0, 'A', 0x8E);  // blinking
  vga_->cursor_row = 1;
  vga_->cursor_column = 5;
  const uint32_t yellow = DacPixel(vga_->Dac(), 0x3E);
  const uint32_t grey = DacPixel(vga_->Dac(), 7);
  // The cursor changes every 8 frames and the character every 16, so frame 8 hides the cursor
  // alone, frame 16 swaps the two, and frame 32 starts the cycle again.
  const struct {
    int64_t frame;
    bool character_on;
    bool cursor_on;
  } cases[] = {{0, true, true}, {7, true, true}, {8, true, false}, {16, false, true}, {31, false, false}, {32, true, true}};
  for (const auto& c : cases) {
    Convert(c.frame);
    EXPECT_EQ(At(0, 0) == yellow, c.character_on) << "frame " << c.frame;
    // The BIOS's underline cursor (lines 6-7 of 8) is lines 13-14 of a 16-line cell.
    EXPECT_EQ(At(5 * 8, 16 + 13) == grey && At(5 * 8 + 7, 16 + 14) == grey, c.cursor_on) << "frame " << c.frame;
    // The lines just above and below the cursor stay clear in both of its phases.
    EXPECT_NE(At(5 * 8, 16 + 12), grey);
    EXPECT_NE(At(5 * 8, 16 + 15), grey);
  }
  // Bit 5 of the start line hides the cursor. Frame 0 is used because the cursor would otherwise
  // be on.
  vga_->cursor_start_line = 0x20 | 6;  // cursor off
  Convert(0);
  EXPECT_NE(At(5 * 8, 16 + 13), grey);
}

// 9-dot cells (720x400): the ninth dot is the background, but for the
// line-drawing characters C0h-DFh, which repeat their eighth, and the cursor.
TEST_F(TextFrameTest, NineDotCellsWidenOnlyLineDrawingCharactersAndTheCursor) {
  // Only the eighth dot is lit, on each line, so the ninth can turn yellow only by repeating it.
  for (int line = 0; line < 16; ++line) glyphs_[0xC4][line] = glyphs_[0xBF][line] = glyphs_[0xE0][line] = 0x01;
  Put(0, 0, 0xBF, 0x0E);  // just below the range
  Put(0, 1, 0xC4, 0x0E);
  Put(0, 2, 0xE0, 0x0E);  // just above it
  Put(0, 3, 'A', 0x1E);
  vga_->cursor_row = 1;
  vga_->cursor_column = 4;
  out_.assign(kWideTextWidth * kTextHeight, 0);
  ConvertTextFrame(*vga_, glyphs_, 0, out_.data(), kWideTextWidth, kWideCellWidth);
  // At() steps by the 8-dot width, so this wider buffer needs its own accessor.
  auto at = [this](int x, int y) { return out_[y * kWideTextWidth + x]; };
  const uint32_t yellow = DacPixel(vga_->Dac(), 0x3E);
  const uint32_t black = DacPixel(vga_->Dac(), 0);
  const uint32_t blue = DacPixel(vga_->Dac(), 0x01);
  const uint32_t grey = DacPixel(vga_->Dac(), 7);
  const struct {
    int column;
    uint32_t eighth, ninth;
  } cases[] = {{0, yellow, black}, {1, yellow, yellow}, {2, yellow, black}};
  for (const auto& c : cases) {
    EXPECT_EQ(at(c.column * 9 + 7, 5), c.eighth) << c.column;
    EXPECT_EQ(at(c.column * 9 + 8, 5), c.ninth) << c.column;
  }
  // Cells start every 9 dots: 'A' at 27, its top line 4 dots of foreground.
  EXPECT_EQ(at(27, 0), yellow);
  // Dots 27 to 30 are the glyph's lit half and 31 to 34 its unlit half; 35 is the ninth dot, in
  // the cell's own blue.
  EXPECT_EQ(at(30, 0), yellow);
  EXPECT_EQ(at(31, 0), blue);
  EXPECT_EQ(at(35, 0), blue);
  // The cursor's lines cover the whole cell, its ninth dot too.
  EXPECT_EQ(at(4 * 9, 16 + 13), grey);
  EXPECT_EQ(at(4 * 9 + 8, 16 + 13), grey);
  EXPECT_EQ(at(4 * 9 + 8, 16 + 12), black);
}

// The tighter side sets the size and the spare space is halved: 800x480 allows 480 * 4 / 3 = 640
// across, leaving 80 on each side; 640x600 allows 480 down, leaving 60 above and below.
TEST(Letterbox, LargestCentredFourByThreeRectangle) {
  const struct {
    int w, h;
    Rect r;
  } cases[] = {{640, 480, {0, 0, 640, 480}},
               {800, 480, {80, 0, 640, 480}},
               {640, 600, {0, 60, 640, 480}},
               {1920, 1080, {240, 0, 1440, 1080}},
               {320, 240, {0, 0, 320, 240}}};
  for (const auto& c : cases) {
    const Rect r = Letterbox(c.w, c.h);
    EXPECT_EQ(r.x, c.r.x) << c.w << "x" << c.h;
    EXPECT_EQ(r.y, c.r.y) << c.w << "x" << c.h;
    EXPECT_EQ(r.w, c.r.w) << c.w << "x" << c.h;
    EXPECT_EQ(r.h, c.r.h) << c.w << "x" << c.h;
  }
}

// Each factor is the letterbox side over the source side, rounded up, and at least 1. For 1000x700
// from 320x200, 933 / 320 = 2.9 gives 3 and 700 / 200 = 3.5 gives 4. The plan is exact when the
// enlarged picture is the letterbox's own size, so no filtering is left to do.
TEST(PlanSharpScale, SmallestWholeMultipleInEachDirectionThatCoversTheLetterbox) {
  const struct {
    int w, h, source_w, source_h;
    int x_factor, y_factor;
    bool exact;
  } cases[] = {
      {640, 480, 320, 200, 2, 3, false},     // rows 2.4 times: 3 each, then down to 480
      {1000, 700, 320, 200, 3, 4, false},    // letterbox 933x700
      {1920, 1080, 320, 200, 5, 6, false},   // letterbox 1440x1080
      {320, 240, 320, 200, 1, 2, false},     // the smallest window
      {1600, 1200, 320, 200, 5, 6, true},    // exactly 1600x1200: nearest alone
      {640, 480, 640, 400, 1, 2, false},     // text mode
      {320, 240, 640, 400, 1, 1, false},     // smaller than the text picture
      {2000, 1000, 400, 300, 4, 4, false},   // letterbox 1333x1000
      {1200, 900, 400, 300, 3, 3, true},
      {1200, 1000, 400, 300, 3, 3, true},    // letterbox 1200x900 between black bands
  };
  for (const auto& c : cases) {
    const SharpScale plan = PlanSharpScale(c.w, c.h, c.source_w, c.source_h);
    const Rect box = Letterbox(c.w, c.h);
    const std::string where = std::to_string(c.w) + "x" + std::to_string(c.h) + " from " +
                              std::to_string(c.source_w) + "x" + std::to_string(c.source_h);
    EXPECT_EQ(plan.letterbox.x, box.x) << where;
    EXPECT_EQ(plan.letterbox.y, box.y) << where;
    EXPECT_EQ(plan.letterbox.w, box.w) << where;
    EXPECT_EQ(plan.letterbox.h, box.h) << where;
    EXPECT_EQ(plan.x_factor, c.x_factor) << where;
    EXPECT_EQ(plan.y_factor, c.y_factor) << where;
    // The plan's width and height are those of the enlarged picture before it is filtered down,
    // not of the letterbox.
    EXPECT_EQ(plan.width, c.source_w * c.x_factor) << where;
    EXPECT_EQ(plan.height, c.source_h * c.y_factor) << where;
    EXPECT_EQ(plan.Exact(), c.exact) << where;
  }
}

// The two passes as a GPU does them: nearest up by the whole factors, then
// linear filtering with the edges clamped, in floating point.
uint32_t TwoPassPixel(const std::vector<uint32_t>& source, int sw, int sh, const SharpScale& plan, int x, int y) {
  // Maps an output pixel's centre to a position between texel centres. With 480 rows out of 600,
  // row 0 falls at 0.125 and row 1 at 1.375. When both sizes are equal the result is the pixel's
  // own index, so the blend weights are zero.
  auto position = [](int out, int size, int image) {
    const double u = (out + 0.5) * image / size - 0.5;
    return std::clamp(u, 0.0, image - 1.0);
  };
  const double u = position(x, plan.letterbox.w, plan.width);
  const double v = position(y, plan.letterbox.h, plan.height);
  const int i0 = static_cast<int>(u), j0 = static_cast<int>(v);
  // At the last column or row the neighbour is the texel itself, which keeps the lookup inside the
  // source.
  const int i1 = std::min(i0 + 1, plan.width - 1), j1 = std::min(j0 + 1, plan.height - 1);
  const double tx = u - i0, ty = v - j0;
  // The enlarged picture is never built: dividing by the factors finds the source pixel a texel
  // was copied from. With a factor of 3, texel rows 3 to 5 all read source row 1.
  auto texel = [&](int i, int j, int shift) {
    return static_cast<double>(source[(j / plan.y_factor) * sw + i / plan.x_factor] >> shift & 0xFF);
  };
  uint32_t pixel = 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const double top = texel(i0, j0, shift) * (1 - tx) + texel(i1, j0, shift) * tx;
    const double bottom = texel(i0, j1, shift) * (1 - tx) + texel(i1, j1, shift) * tx;
    pixel |= static_cast<uint32_t>(std::lround(top * (1 - ty) + bottom * ty)) << shift;
  }
  (void)sh;
  return pixel;
}

// Covers the alpha byte too, so a pixel that lost its opacity counts as a large difference.
int LargestChannelDifference(uint32_t a, uint32_t b) {
  int largest = 0;
  for (int shift = 0; shift < 32; shift += 8)
    largest = std::max(largest, std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)));
  return largest;
}

TEST(SharpScaler, MatchesNearestUpThenLinearDownOnEveryPixel) {
  const struct {
    int w, h, source_w, source_h;
  } cases[] = {{640, 480, 320, 200},  {1000, 700, 320, 200}, {1920, 1080, 320, 200}, {320, 240, 320, 200},
               {640, 480, 640, 400},  {320, 240, 640, 400},  {1000, 700, 640, 400},  {1200, 900, 400, 300},
               {1280, 960, 320, 200}, {960, 720, 320, 200},  {1440, 1080, 320, 200}, {1440, 1080, 640, 400}};
  uint32_t seed = 12345;
  for (const auto& c : cases) {
    std::vector<uint32_t> source(c.source_w * c.source_h);
    // A fixed seed makes the noise the same on each run, while carrying it from case to case gives
    // each its own picture. Noise puts sharp steps between neighbours, where blending errors are
    // largest. The generator's upper 24 bits become the colour.
    for (uint32_t& p : source) p = 0xFF000000u | (seed = seed * 1664525u + 1013904223u) >> 8;
    const SharpScale plan = PlanSharpScale(c.w, c.h, c.source_w, c.source_h);
    SharpScaler scaler;
    // Prepare comes before Scale and takes the same source size that the plan was made for.
    scaler.Prepare(plan, c.source_w, c.source_h);
    const int pitch = plan.letterbox.w + 3;
    std::vector<uint32_t> out(pitch * plan.letterbox.h, 0x12345678u);
    scaler.Scale(source.data(), c.source_w, out.data(), pitch);
    // Gathers the largest error over the picture, so a bad case reports once and not for each
    // pixel.
    int worst = 0;
    for (int y = 0; y < plan.letterbox.h; ++y) {
      for (int x = 0; x < plan.letterbox.w; ++x) {
        const uint32_t expected = TwoPassPixel(source, c.source_w, c.source_h, plan, x, y);
        worst = std::max(worst, LargestChannelDifference(out[y * pitch + x], expected));
      }
      ASSERT_EQ(out[y * pitch + plan.letterbox.w], 0x12345678u) << "row " << y << " overran its width";
    }
    // 8-bit steps in each direction: at most a level or two from the exact blend.
    EXPECT_LE(worst, 2) << c.w << "x" << c.h << " from " << c.source_w << "x" << c.source_h;
    // With nothing to blend, the tolerance is dropped and the pixels must be plain copies.
    if (plan.Exact()) {
      for (int y = 0; y < plan.letterbox.h; ++y)
        for (int x = 0; x < plan.letterbox.w; ++x)
          ASSERT_EQ(out[y * pitch + x], source[(y / plan.y_factor) * c.source_w + x / plan.x_factor]) << x << "," << y;
    }
  }
}

TEST(SharpScaler, EverySourceRowGetsAboutTheSameShareOfTheWindow) {
  // 200 rows in 480: each row about 2.4 window rows, where nearest pixels
  // alone would double some rows and triple others.
  const SharpScale plan = PlanSharpScale(640, 480, 320, 200);
  SharpScaler scaler;
  scaler.Prepare(plan, 320, 200);
  std::vector<uint32_t> source(320 * 200), out(640 * 480);
  // 480 / 200 is 12 / 5, so the pattern repeats every five source rows; ten rows cover it twice.
  for (int row = 40; row < 50; ++row) {
    std::fill(source.begin(), source.end(), 0xFF000000u);
    std::fill(source.begin() + row * 320, source.begin() + row * 320 + 320, 0xFFFFFFFFu);
    scaler.Scale(source.data(), 320, out.data(), 640);
    double share = 0;
    // Adds up the white row's brightness down one column, which gives its height in window rows,
    // partial ones included. The ideal is 2.4; a row shown 2 or 3 times would miss the bounds.
    for (int y = 0; y < 480; ++y) share += (out[y * 640 + 100] & 0xFF) / 255.0;
    EXPECT_GE(share, 2.2) << "row " << row;
    EXPECT_LE(share, 2.55) << "row " << row;
  }
}

}  // namespace
}  // namespace pc

/*
 * Checks the drawing of the VGA's memory into 32-bit pixels, and the rectangle the picture gets in
 * a window. The tests fill DAC entries and screen memory, convert a frame and compare pixels with
 * DacPixel, which has a test of its own against fixed values. Text frames also depend on the frame
 * number, which drives the blinking.
 */
#include "pc/sdl/frame.h"

#include <gtest/gtest.h>

#include <vector>

namespace pc {
namespace {

// Three bytes an entry, red, green and blue, each a level from 0 to 63.
void SetDac(Vga& vga, int index, uint8_t r, uint8_t g, uint8_t b) {
  uint8_t* e = vga.DacForTest() + index * 3;
  e[0] = r;
  e[1] = g;
  e[2] = b;
}

// The expected bytes repeat the top two bits of the level at the bottom: 21 gives 84 | 1 = 85
// (55h), 32 gives 128 | 2 = 130 (82h). Three entries with one colour each show that no channel
// lands in another's place.
TEST(DacPixel, SixBitLevelsGiveTheVgaEightBitLevels) {
  Vga vga;
  const struct {
    uint8_t level;
    uint32_t byte;
  } cases[] = {{0, 0x00}, {21, 0x55}, {42, 0xAA}, {63, 0xFF}, {1, 0x04}, {32, 0x82}};
  for (const auto& c : cases) {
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
  // Gives each entry its own colour. Red and blue repeat every 64 entries and green tells the runs
  // apart: entries 5 and 69 share red 5, but have green 1 and 17.
  for (int i = 0; i < 256; ++i) SetDac(*vga, i, i & 63, (i >> 2) & 63, 63 - (i & 63));
  uint8_t* g = vga->Graphics();
  for (int y = 0; y < kGraphicsHeight; ++y)
    for (int x = 0; x < kGraphicsWidth; ++x) g[y * 320 + x] = static_cast<uint8_t>(x * 7 + y * 13);
  // Counted in pixels, 16 more than a row needs. The fill value just behind each row must survive,
  // which shows that rows are placed by pitch and written only to their width.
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
    // F0h lights the left four pixels of the even lines; the odd lines are all background.
    for (int line = 0; line < 16; ++line) glyphs_['A'][line] = line % 2 ? 0x00 : 0xF0;
    // Colour 14 shows DAC entry 3Eh and colour 1 entry 01h: make them distinct.
    SetDac(*vga_, 0x3E, 63, 63, 0);
    SetDac(*vga_, 0x0E, 1, 2, 3);  // what colour 14 would show without the attribute controller
    SetDac(*vga_, 0x01, 0, 0, 42);
    out_.assign(kTextWidth * kTextHeight, 0);
  }
  // A cell is two bytes, character then attribute, with 80 cells to a row.
  void Put(int row, int column, uint8_t ch, uint8_t attribute) {
    uint8_t* cell = vga_->Text() + (row * 80 + column) * 2;
    cell[0] = ch;
    cell[1] = attribute;
  }
  uint32_t At(int x, int y) const { return out_[y * kTextWidth + x]; }
  void Convert(int64_t frame) { ConvertTextFrame(*vga_, glyphs_, frame, out_.data(), kTextWidth); }

  std::unique_ptr<Vga> vga_;
  uint8_t glyphs_[256][16] = {};
  std::vector<uint32_t> out_;
};

TEST_F(TextFrameTest, GlyphBitsInForegroundAndBackgroundThroughTheAttributeController) {
  Put(2, 3, 'A', 0x1E);  // yellow on blue
  // Keeps the cursor out of the cells that are compared.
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
  // Bit 7 of the attribute is the blink; what remains is colour 14 on background 0.
  Put(0, 0, 'A', 0x8E);  // blinking
  vga_->cursor_row = 1;
  vga_->cursor_column = 5;
  const uint32_t yellow = DacPixel(vga_->Dac(), 0x3E);
  const uint32_t grey = DacPixel(vga_->Dac(), 7);
  // The character changes every 16 frames and the cursor every 8, both starting visible: at frame
  // 16 the character is off while the cursor is on again, and at 31 both are off.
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
    // The lines just above and below the cursor stay free of it in each case.
    EXPECT_NE(At(5 * 8, 16 + 12), grey);
    EXPECT_NE(At(5 * 8, 16 + 15), grey);
  }
  // Bit 5 of the start line hides the cursor. Frame 0 is one where it would otherwise show.
  vga_->cursor_start_line = 0x20 | 6;  // cursor off
  Convert(0);
  EXPECT_NE(At(5 * 8, 16 + 13), grey);
}

// The side that limits the picture is kept and the rest is split evenly: 800x480 allows 480 * 4 /
// 3 = 640 across, leaving 160, so x is 80. At 640x600 the width limits: 640 * 3 / 4 = 480, so y is
// 60.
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

}  // namespace
}  // namespace pc

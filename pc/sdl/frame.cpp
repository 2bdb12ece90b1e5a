/*
 * Turns a Vga's memory into 32-bit pixels. Both converters first build a table of ready pixels
 * from the DAC and then look colours up in it, so a palette change shows in the next frame
 * converted. The text converter also takes the cursor's rows from CursorScanLines and derives both
 * blink phases from the frame number alone.
 */
#include "pc/sdl/frame.h"

namespace pc {

uint32_t DacPixel(const uint8_t* dac, int index) {
  // 6 bits to 8: the top bits repeat into the bottom, so 63 is full white.
  auto expand = [](uint8_t v) -> uint32_t { return static_cast<uint32_t>(v << 2 | v >> 4); };
  const uint8_t* e = dac + index * 3;
  return 0xFF000000u | expand(e[0]) << 16 | expand(e[1]) << 8 | expand(e[2]);
}

void ConvertGraphicsFrame(const Vga& vga, uint32_t* out, int pitch) {
  uint32_t lut[256];
  for (int i = 0; i < 256; ++i) lut[i] = DacPixel(vga.Dac(), i);
  const uint8_t* src = vga.Graphics();
  for (int y = 0; y < kGraphicsHeight; ++y, out += pitch, src += kGraphicsWidth)
    for (int x = 0; x < kGraphicsWidth; ++x) out[x] = lut[src[x]];
}

bool CursorScanLines(const Vga& vga, int& first, int& last) {
  if (!vga.CursorVisible()) return false;
  first = vga.cursor_start_line & 0x1F;
  last = vga.cursor_end_line & 0x1F;
  if (first <= 7 && last <= 7) {
    // 06h-07h (the underline) becomes 0Dh-0Eh, 00h-07h the full block.
    first = first < 6 ? first * 2 : first * 2 + 1;
    last = last * 2 + (last == 7 ? 0 : 1);
  }
  if (last > kGlyphHeight - 1) last = kGlyphHeight - 1;
  return first <= last;
}

void ConvertTextFrame(const Vga& vga, const uint8_t glyphs[256][16], int64_t frame, uint32_t* out, int pitch) {
  uint32_t colours[16];
  for (int c = 0; c < 16; ++c) colours[c] = DacPixel(vga.Dac(), vga.TextColourDacIndex(c));
  const bool blink_on = (frame / 16) % 2 == 0;
  // An empty range that matches no line. It stands in the cursor's dark phase or when the cursor
  // is off, so the result of CursorScanLines needs no check.
  int cursor_first = 0, cursor_last = -1;
  if ((frame / 8) % 2 == 0) CursorScanLines(vga, cursor_first, cursor_last);
  const uint8_t* cells = vga.Text();
  for (int row = 0; row < Vga::kTextRows; ++row) {
    for (int column = 0; column < Vga::kTextColumns; ++column) {
      const uint8_t* cell = cells + (row * Vga::kTextColumns + column) * 2;
      const uint8_t attribute = cell[1];
      const uint32_t fg = colours[attribute & 15];
      // Bit 7 is the blink flag, which leaves three bits of background: attribute 9Fh is colour 15
      // on 1, blinking.
      const uint32_t bg = colours[attribute >> 4 & 7];
      const bool hidden = (attribute & 0x80) && !blink_on;
      const bool cursor_here = row == vga.cursor_row && column == vga.cursor_column;
      const uint8_t* glyph = glyphs[cell[0]];
      uint32_t* p = out + row * kGlyphHeight * pitch + column * kGlyphWidth;
      for (int line = 0; line < kGlyphHeight; ++line, p += pitch) {
        uint8_t bits = hidden ? 0 : glyph[line];
        // Comes after the blink test, so the cursor still shows over a hidden character.
        if (cursor_here && line >= cursor_first && line <= cursor_last) bits = 0xFF;
        for (int x = 0; x < kGlyphWidth; ++x) p[x] = bits & (0x80 >> x) ? fg : bg;
      }
    }
  }
}

Rect Letterbox(int w, int h) {
  Rect r{0, 0, w, h};
  // Compares w/h with 4/3 without division: 1920x1080 gives 5760 > 4320, so the picture is 1440
  // wide at x = 240.
  if (w * 3 > h * 4) {
    r.w = h * 4 / 3;
    r.x = (w - r.w) / 2;
  } else {
    r.h = w * 3 / 4;
    r.y = (h - r.h) / 2;
  }
  return r;
}

}  // namespace pc

// Display frames as the monitor shows them: graphics memory (mode 13h) or the
// 80x25 text cells (mode 03h) seen through the DAC, as 32-bit XRGB pixels.
// Nothing here knows SDL; the backend uploads the result.
#pragma once
#include <cstdint>

#include "pc/vga.h"

namespace pc {

constexpr int kGraphicsWidth = 320;
constexpr int kGraphicsHeight = 200;
constexpr int kGlyphWidth = 8;
constexpr int kGlyphHeight = 16;
constexpr int kTextWidth = Vga::kTextColumns * kGlyphWidth;   // 640
constexpr int kTextHeight = Vga::kTextRows * kGlyphHeight;    // 400

// A 6-bit DAC entry as an opaque 32-bit pixel 0xFFRRGGBB.
uint32_t DacPixel(const uint8_t* dac, int index);

// 320x200 pixels from graphics memory; `pitch` is in pixels.
void ConvertGraphicsFrame(const Vga& vga, uint32_t* out, int pitch);

// 640x400 pixels from the text cells, 8x16 glyphs in CP437 order. Display
// frame `frame` sets the blink phases as on the VGA: the cursor's blink
// period is 16 frames, that of characters with the blink attribute bit 32.
void ConvertTextFrame(const Vga& vga, const uint8_t glyphs[256][16], int64_t frame, uint32_t* out, int pitch);

// The cursor's scan lines within a 16-line cell (the BIOS's 8-line values
// stretched as the VGA BIOS does); false when the cursor is off.
bool CursorScanLines(const Vga& vga, int& first, int& last);

// The largest 4:3 rectangle centred in a w x h window.
struct Rect {
  int x, y, w, h;
};
Rect Letterbox(int w, int h);

}  // namespace pc

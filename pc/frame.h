// Display frames as the monitor shows them: graphics memory (mode 13h) or the
// 80x25 text cells (mode 03h) seen through the DAC, as 32-bit XRGB pixels.
// Nothing here knows a host: the window and the video export both draw through it,
// scaled to their size by the sharp scaler below.
#pragma once
#include <cstdint>
#include <vector>

#include "pc/vga.h"

namespace pc {

constexpr int kGraphicsWidth = 320;
constexpr int kGraphicsHeight = 200;
constexpr int kGlyphWidth = 8;
constexpr int kGlyphHeight = 16;
constexpr int kTextWidth = Vga::kTextColumns * kGlyphWidth;   // 640
constexpr int kTextHeight = Vga::kTextRows * kGlyphHeight;    // 400
// The VGA's own text mode has 9-dot cells: 720x400.
constexpr int kWideCellWidth = 9;
constexpr int kWideTextWidth = Vga::kTextColumns * kWideCellWidth;  // 720

// A 6-bit DAC entry as an opaque 32-bit pixel 0xFFRRGGBB.
uint32_t DacPixel(const uint8_t* dac, int index);

// 320x200 pixels from graphics memory; `pitch` is in pixels.
void ConvertGraphicsFrame(const Vga& vga, uint32_t* out, int pitch);

// One 8x16 text cell: the glyph's rows (bit 7 the left pixel) in `fg` on `bg`.
void DrawGlyph(const uint8_t rows[kGlyphHeight], uint32_t fg, uint32_t bg, uint32_t* out, int pitch);

// The text cells as pixels, 8x16 glyphs in CP437 order: cells `cell_width`
// dots wide, 8 (640x400) or 9 (720x400), where the ninth dot is the
// background but for the line-drawing characters C0h-DFh, which repeat their
// eighth, and the cursor. Display frame `frame` sets the blink phases as on
// the VGA: the cursor's blink period is 16 frames, that of characters with
// the blink attribute bit 32.
void ConvertTextFrame(const Vga& vga, const uint8_t glyphs[256][16], int64_t frame, uint32_t* out, int pitch,
                      int cell_width = kGlyphWidth);

// The cursor's scan lines within a 16-line cell (the BIOS's 8-line values
// stretched as the VGA BIOS does); false when the cursor is off.
bool CursorScanLines(const Vga& vga, int& first, int& last);

// The largest 4:3 rectangle centred in a w x h window.
struct Rect {
  int x, y, w, h;
};
Rect Letterbox(int w, int h);

// Sharp pixels in a w x h window: the source picture is first scaled up with
// nearest pixels by a whole factor in each direction (every row repeated the
// same number of times, every column too), to the smallest such image that
// covers the letterbox, and that image is then filtered linearly down to the
// letterbox. So a factor such as 2.4 does not double some rows and triple
// others, and no edge is blurred over more than one pixel of the window.
struct SharpScale {
  Rect letterbox;
  int x_factor, y_factor;  // the first pass's whole factors, at least 1
  int width, height;       // the first pass's image
  // The letterbox is exactly that image: the first pass alone is sharp.
  bool Exact() const { return width == letterbox.w && height == letterbox.h; }
};
SharpScale PlanSharpScale(int w, int h, int source_width, int source_height);

// Both passes of the sharp scale in one on the CPU, for renderers whose own
// linear pass costs too much: XRGB source pixels to the letterbox's size.
// Each window pixel blends at most two neighbouring source pixels in each
// direction, in 256ths, as linear filtering of the first pass's image would.
class SharpScaler {
 public:
  // Prepares the weights for a source_width x source_height picture shown
  // as `plan` says (a plan for that picture); cheap when nothing changed.
  void Prepare(const SharpScale& plan, int source_width, int source_height);
  // `source` holds the prepared picture; `out` gets plan.letterbox.w x .h pixels.
  void Scale(const uint32_t* source, int source_pitch, uint32_t* out, int out_pitch);

 private:
  // Source pixel `index` blended with `index + 1` by `weight` 256ths of the latter.
  struct Tap {
    int index;
    unsigned weight;
  };
  // Window columns in runs: `count` copies of a source pixel, or one blend.
  struct Span {
    int index;
    int count;
    unsigned weight;
  };
  static constexpr int kShortRun = 4;
  static std::vector<Tap> Taps(int source, int factor, int out);
  // The source row scaled across, kept for the window rows that follow.
  const uint32_t* Across(const uint32_t* source, int source_pitch, int row);

  int source_width_ = 0, source_height_ = 0, out_width_ = 0, out_height_ = 0;
  int x_factor_ = 0, y_factor_ = 0;
  bool columns_whole_ = false;  // the first pass's width is the letterbox's
  std::vector<Span> columns_;
  std::vector<Tap> rows_;
  std::vector<uint32_t> across_[2];
  int across_row_[2] = {-1, -1};
};

}  // namespace pc

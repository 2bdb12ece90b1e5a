/*
 * Turns the display state held in a Vga into 32-bit pixels and enlarges the picture for a window
 * at a 4:3 shape. ConvertGraphicsFrame and ConvertTextFrame take their colours through DacPixel
 * and write at the source's own size. PlanSharpScale then picks a box and whole-number factors,
 * Prepare turns that plan into tables, and Scale applies them to a frame. Prepare must run before
 * Scale, and again when a size changes. Pitches count pixels, not bytes.
 */
#include "pc/frame.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace pc {

// Each DAC component must lie in 0 to 63: 32 becomes 128 | 2 = 130, while 64 or more would spill
// past its own eight bits.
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
  // Only the end is clamped, so a start past the cell leaves an empty range: in a 16-line cell, 20
  // to 25 becomes 20 to 15 and the result is false.
  if (last > kGlyphHeight - 1) last = kGlyphHeight - 1;
  return first <= last;
}

void DrawGlyph(const uint8_t rows[kGlyphHeight], uint32_t fg, uint32_t bg, uint32_t* out, int pitch) {
  for (int line = 0; line < kGlyphHeight; ++line, out += pitch) {
    for (int x = 0; x < kGlyphWidth; ++x) out[x] = rows[line] & (0x80 >> x) ? fg : bg;
  }
}

void ConvertTextFrame(const Vga& vga, const uint8_t glyphs[256][16], int64_t frame, uint32_t* out, int pitch,
                      int cell_width) {
  const bool ninth = cell_width == kWideCellWidth;
  uint32_t colours[16];
  for (int c = 0; c < 16; ++c) colours[c] = DacPixel(vga.Dac(), vga.TextColourDacIndex(c));
  const bool blink_on = (frame / 16) % 2 == 0;
  int cursor_first = 0, cursor_last = -1;
  // The result can be ignored: a hidden cursor leaves the range 0 to -1, and crossed lines leave
  // first above last, so no line matches. The cursor changes every 8 frames, blinking text every
  // 16.
  if ((frame / 8) % 2 == 0) CursorScanLines(vga, cursor_first, cursor_last);
  const uint8_t* cells = vga.Text();
  for (int row = 0; row < Vga::kTextRows; ++row) {
    for (int column = 0; column < Vga::kTextColumns; ++column) {
      const uint8_t* cell = cells + (row * Vga::kTextColumns + column) * 2;
      const uint8_t attribute = cell[1];
      const uint32_t fg = colours[attribute & 15];
      // Bit 7 is the blink flag, so only three bits choose the background: 9Eh is colour 14 on
      // colour 1, blinking.
      const uint32_t bg = colours[attribute >> 4 & 7];
      const bool hidden = (attribute & 0x80) && !blink_on;
      const bool cursor_here = row == vga.cursor_row && column == vga.cursor_column;
      const uint8_t* glyph = glyphs[cell[0]];
      uint8_t rows[kGlyphHeight];
      for (int line = 0; line < kGlyphHeight; ++line) {
        rows[line] = hidden ? 0 : glyph[line];
        // Set after the blink test, so the cursor still shows in a cell whose character is blinked
        // off.
        if (cursor_here && line >= cursor_first && line <= cursor_last) rows[line] = 0xFF;
      }
      uint32_t* p = out + row * kGlyphHeight * pitch + column * (ninth ? kWideCellWidth : kGlyphWidth);
      DrawGlyph(rows, fg, bg, p, pitch);
      if (!ninth) continue;
      // The ninth dot: the background, but for the line-drawing characters'
      // eighth dot repeated and the cursor's lines.
      const bool line_drawing = cell[0] >= 0xC0 && cell[0] <= 0xDF;
      for (int line = 0; line < kGlyphHeight; ++line, p += pitch) {
        const bool cursor_line = cursor_here && line >= cursor_first && line <= cursor_last;
        p[kGlyphWidth] = cursor_line || (line_drawing && (rows[line] & 1)) ? fg : bg;
      }
    }
  }
}

Rect Letterbox(int w, int h) {
  Rect r{0, 0, w, h};
  // 1920 x 1080 gives 5760 > 4320, so the box is 1440 wide at x = 240; 1280 x 1024 takes the other
  // branch, 960 high at y = 32.
  if (w * 3 > h * 4) {
    r.w = h * 4 / 3;
    r.x = (w - r.w) / 2;
  } else {
    r.h = w * 3 / 4;
    r.y = (h - r.h) / 2;
  }
  return r;
}

SharpScale PlanSharpScale(int w, int h, int source_width, int source_height) {
  const Rect box = Letterbox(w, h);
  // Rounds up, so the enlarged image is never smaller than the box: 1440 over 320 gives 5, an
  // image 1600 wide.
  auto covering = [](int size, int source) { return std::max(1, (size + source - 1) / source); };
  const int x_factor = covering(box.w, source_width);
  const int y_factor = covering(box.h, source_height);
  return {box, x_factor, y_factor, source_width * x_factor, source_height * y_factor};
}

namespace {

uint32_t BlendPixels(uint32_t a, uint32_t b, unsigned weight) {
  const unsigned keep = 256 - weight;
  // Red and blue share one multiplication: each sum is at most 255 x 256 + 128 = 65408, so blue
  // cannot carry into red.
  const uint32_t red_blue = ((a & 0xFF00FFu) * keep + (b & 0xFF00FFu) * weight + 0x800080u) >> 8 & 0xFF00FFu;
  const uint32_t green = ((a & 0xFF00u) * keep + (b & 0xFF00u) * weight + 0x8000u) >> 8 & 0xFF00u;
  return 0xFF000000u | red_blue | green;
}

// Sixteen bytes at a time in 16-bit lanes (255 x 256 + 128 fits).
void BlendRows(const uint32_t* a, const uint32_t* b, unsigned weight, uint32_t* out, int pixels) {
  using Bytes = uint8_t __attribute__((vector_size(16)));
  using Words = uint16_t __attribute__((vector_size(32)));
  const auto* pa = reinterpret_cast<const uint8_t*>(a);
  const auto* pb = reinterpret_cast<const uint8_t*>(b);
  auto* po = reinterpret_cast<uint8_t*>(out);
  const auto w = static_cast<uint16_t>(weight), keep = static_cast<uint16_t>(256 - weight);
  const int bytes = pixels * 4;
  int i = 0;
  for (; i + 16 <= bytes; i += 16) {
    Bytes x, y;
    std::memcpy(&x, pa + i, 16);
    std::memcpy(&y, pb + i, 16);
    const Words sum = __builtin_convertvector(x, Words) * keep + __builtin_convertvector(y, Words) * w + 128;
    const Bytes r = __builtin_convertvector(sum >> 8, Bytes);
    std::memcpy(po + i, &r, 16);
  }
  for (; i < bytes; ++i) po[i] = static_cast<uint8_t>((pa[i] * keep + pb[i] * w + 128) >> 8);
}

}  // namespace

// Gives each window pixel a source index and the weight of the next source pixel in 256ths. With
// source 320, factor 5 and out 1440, x = 4 has u = 9 x 1600 x 128 / 1440 - 128 = 1152: image pixel
// 4, the last copy of source pixel 0, with weight 128, an even mix of source pixels 0 and 1.
std::vector<SharpScaler::Tap> SharpScaler::Taps(int source, int factor, int out) {
  std::vector<Tap> taps(out);
  const int64_t image = static_cast<int64_t>(source) * factor;
  for (int x = 0; x < out; ++x) {
    // The window pixel's centre in the first pass's image, in 256ths of its
    // pixels, less half a pixel: the pixel at or before it and the next.
    const int64_t u = std::max<int64_t>(0, (2 * x + 1) * image * 128 / out - 128);
    const int64_t pixel = u >> 8;
    // Stopping here keeps index + 1 inside the source wherever a weight is set.
    if (pixel >= image - 1) {
      taps[x] = {source - 1, 0};
      continue;
    }
    const int first = static_cast<int>(pixel / factor);
    const bool between = (pixel + 1) / factor != first;
    taps[x] = {first, between ? static_cast<unsigned>(u & 255) : 0u};
  }
  return taps;
}

void SharpScaler::Prepare(const SharpScale& plan, int source_width, int source_height) {
  // The box's x and y are not compared because no table depends on them; Scale writes from out
  // itself and adds no offset.
  if (source_width == source_width_ && source_height == source_height_ && plan.letterbox.w == out_width_ &&
      plan.letterbox.h == out_height_ && plan.x_factor == x_factor_ && plan.y_factor == y_factor_)
    return;
  source_width_ = source_width;
  source_height_ = source_height;
  out_width_ = plan.letterbox.w;
  out_height_ = plan.letterbox.h;
  x_factor_ = plan.x_factor;
  y_factor_ = plan.y_factor;
  columns_.clear();
  for (const Tap& t : Taps(source_width, plan.x_factor, out_width_)) {
    // Only plain copies merge into a span; a blended pixel stands alone.
    if (!t.weight && !columns_.empty() && !columns_.back().weight && columns_.back().index == t.index) {
      ++columns_.back().count;
    } else {
      columns_.push_back({t.index, 1, t.weight});
    }
  }
  rows_ = Taps(source_height, plan.y_factor, out_height_);
  // The window's usual sizes are whole multiples across: only copies.
  columns_whole_ = plan.width == out_width_;
  // The slack takes the fixed-size block that Across writes for a short span, which can run past
  // the row's end.
  for (auto& row : across_) row.resize(out_width_ + kShortRun);
}

const uint32_t* SharpScaler::Across(const uint32_t* source, int source_pitch, int row) {
  // Neighbouring rows differ in parity, so Scale can hold the upper row while the lower one is
  // built.
  const int slot = row & 1;
  uint32_t* out = across_[slot].data();
  if (across_row_[slot] == row) return out;
  const uint32_t* in = source + static_cast<std::ptrdiff_t>(row) * source_pitch;
  uint32_t* o = out;
  if (columns_whole_) {
    across_row_[slot] = row;
    if (x_factor_ == 2) {
      for (int x = 0; x < source_width_; ++x) o[2 * x] = o[2 * x + 1] = in[x];
    } else {
      for (int x = 0; x < source_width_; ++x, o += x_factor_) std::fill_n(o, x_factor_, in[x]);
    }
    return out;
  }
  for (const Span& span : columns_) {
    const uint32_t pixel = in[span.index];
    if (span.weight) {
      *o++ = BlendPixels(pixel, in[span.index + 1], span.weight);
    } else if (span.count <= kShortRun) {
      // A short run as a whole block: the next span or the slack takes the rest.
      for (int k = 0; k < kShortRun; ++k) o[k] = pixel;
      o += span.count;
    } else {
      o = std::fill_n(o, span.count, pixel);
    }
  }
  across_row_[slot] = row;
  return out;
}

void SharpScaler::Scale(const uint32_t* source, int source_pitch, uint32_t* out, int out_pitch) {
  // The cache knows rows by number only; without this reset, rows of the previous frame would be
  // reused.
  across_row_[0] = across_row_[1] = -1;
  for (int y = 0; y < out_height_; ++y, out += out_pitch) {
    const Tap t = rows_[y];
    const uint32_t* upper = Across(source, source_pitch, t.index);
    if (t.weight) {
      BlendRows(upper, Across(source, source_pitch, t.index + 1), t.weight, out, out_width_);
    } else {
      std::memcpy(out, upper, sizeof(uint32_t) * out_width_);
    }
  }
}

}  // namespace pc

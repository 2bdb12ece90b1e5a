#include "pc/vga.h"

#include <cstring>

namespace pc {

namespace {

// The 16 CGA colours of the BIOS's 256-colour palette (entries 0-15).
constexpr uint8_t kCgaColours[16][3] = {
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
    {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
// Entries 16-31: a grey ramp.
constexpr uint8_t kGreyRamp[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
// Entries 32-247: 24 hues at three intensities and three saturations; each
// row gives the five component values from the hue's low to its high.
constexpr uint8_t kHueLevels[9][5] = {
    {0, 16, 31, 47, 63},  {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
    {0, 7, 14, 21, 28},   {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
    {0, 4, 8, 12, 16},    {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};

// One hue circle: blue, magenta, red, yellow, green, cyan and back, as
// indices into a row of kHueLevels for R, G and B.
void HueCircle(const uint8_t levels[5], uint8_t* out) {
  static constexpr uint8_t kSteps[24][3] = {
      {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
      {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
      {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4}};
  for (int i = 0; i < 24; ++i)
    for (int c = 0; c < 3; ++c) out[i * 3 + c] = levels[kSteps[i][c]];
}

}  // namespace

Vga::Vga() {
  DefaultPalette(0x03, dac_);
  for (int i = 0; i < kTextBytes; i += 2) {
    text_[i] = ' ';
    text_[i + 1] = 0x07;
  }
}

void Vga::DefaultPalette(uint8_t mode, uint8_t dac[768]) {
  std::memset(dac, 0, 768);
  if (mode == 0x13) {
    std::memcpy(dac, kCgaColours, sizeof kCgaColours);
    for (int i = 0; i < 16; ++i) dac[(16 + i) * 3] = dac[(16 + i) * 3 + 1] = dac[(16 + i) * 3 + 2] = kGreyRamp[i];
    for (int row = 0; row < 9; ++row) HueCircle(kHueLevels[row], dac + (32 + row * 24) * 3);
    return;
  }
  // Text modes: the 64 EGA colours, each component 2/3 from its primary bit
  // and 1/3 from its secondary bit (bits 0-2 blue, green, red; 3-5 again).
  for (int i = 0; i < 64; ++i) {
    const int blue = (i & 1 ? 42 : 0) + (i & 8 ? 21 : 0);
    const int green = (i & 2 ? 42 : 0) + (i & 16 ? 21 : 0);
    const int red = (i & 4 ? 42 : 0) + (i & 32 ? 21 : 0);
    dac[i * 3] = static_cast<uint8_t>(red);
    dac[i * 3 + 1] = static_cast<uint8_t>(green);
    dac[i * 3 + 2] = static_cast<uint8_t>(blue);
  }
}

void Vga::SetMode(uint8_t mode) {
  if (mode == 0x13) {
    mode_ = VideoMode::kGraphics320x200;
    std::memset(graphics_, 0, sizeof graphics_);
  } else {
    mode_ = VideoMode::kText80x25;
    for (int i = 0; i < kTextBytes; i += 2) {
      text_[i] = ' ';
      text_[i + 1] = 0x07;
    }
    cursor_start_line = 6;
    cursor_end_line = 7;
  }
  cursor_row = 0;
  cursor_column = 0;
  DefaultPalette(mode_ == VideoMode::kGraphics320x200 ? 0x13 : 0x03, dac_);
  dac_read_index_ = dac_write_index_ = 0;
  dac_read_component_ = dac_write_component_ = 0;
}

bool Vga::Decodes(uint16_t port) const { return port >= 0x3C6 && port <= 0x3C9; }

void Vga::PortOut(uint16_t port, uint8_t value) {
  switch (port) {
    case 0x3C7:
      dac_read_index_ = value;
      dac_read_component_ = 0;
      break;
    case 0x3C8:
      dac_write_index_ = value;
      dac_write_component_ = 0;
      break;
    case 0x3C9:
      dac_latch_[dac_write_component_++] = value & 63;
      if (dac_write_component_ == 3) {
        std::memcpy(dac_ + dac_write_index_ * 3, dac_latch_, 3);
        ++dac_write_index_;
        dac_write_component_ = 0;
      }
      break;
    default:
      break;
  }
}

uint8_t Vga::PortIn(uint16_t port) {
  switch (port) {
    case 0x3C6:
      return 0xFF;
    case 0x3C9: {
      const uint8_t v = dac_[dac_read_index_ * 3 + dac_read_component_++];
      if (dac_read_component_ == 3) {
        ++dac_read_index_;
        dac_read_component_ = 0;
      }
      return v;
    }
    default:
      return 0xFF;
  }
}

}  // namespace pc

// The VGA as the programs reach it: 64 KiB of graphics memory at A000h, the
// colour text memory at B800h, the DAC behind ports 3C7h/3C8h/3C9h, the
// attribute controller's 16 text colours, the cursor, and the BIOS mode set.
// The retrace bit of port 3DAh depends on time and lives in the Machine.
#pragma once
#include <cstdint>

namespace pc {

enum class VideoMode : uint8_t { kText80x25 = 0x03, kGraphics320x200 = 0x13 };

class Vga {
 public:
  static constexpr int kTextColumns = 80;
  static constexpr int kTextRows = 25;
  static constexpr int kTextBytes = kTextColumns * kTextRows * 2;  // page 0

  Vga();

  // BIOS INT 10h AH=00h: 13h clears graphics memory, 03h clears the text
  // screen to blanks in 07h and homes the cursor; both load the BIOS colours.
  void SetMode(uint8_t mode);
  VideoMode Mode() const { return mode_; }

  // DAC ports: 3C7h read index, 3C8h write index, 3C9h data (R, G, B in turn,
  // 6 bits; the index moves on after B). 3C6h pixel mask reads FFh.
  bool Decodes(uint16_t port) const;
  void PortOut(uint16_t port, uint8_t value);
  uint8_t PortIn(uint16_t port);

  uint8_t* Graphics() { return graphics_; }
  uint8_t* Text() { return text_; }
  const uint8_t* Graphics() const { return graphics_; }
  const uint8_t* Text() const { return text_; }
  // DAC entry i as R, G, B at dac[i * 3 .. i * 3 + 2], 0..63.
  const uint8_t* Dac() const { return dac_; }
  // The DAC index that text colour 0..15 shows (attribute controller).
  uint8_t TextColourDacIndex(int colour) const { return attribute_palette_[colour & 15]; }

  // Cursor (BIOS position and CRTC shape).
  uint8_t cursor_row = 0;
  uint8_t cursor_column = 0;
  uint8_t cursor_start_line = 6;  // mode 03h: the BIOS reports lines 06h-07h
  uint8_t cursor_end_line = 7;
  bool CursorVisible() const { return (cursor_start_line & 0x20) == 0; }

  static void DefaultPalette(uint8_t mode, uint8_t dac[768]);

 private:
  VideoMode mode_ = VideoMode::kText80x25;
  uint8_t graphics_[65536] = {};
  uint8_t text_[32768] = {};
  uint8_t dac_[768] = {};
  uint8_t attribute_palette_[16] = {0, 1, 2, 3, 4, 5, 0x14, 7, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
  uint8_t dac_read_index_ = 0;
  uint8_t dac_write_index_ = 0;
  uint8_t dac_read_component_ = 0;
  uint8_t dac_write_component_ = 0;
  uint8_t dac_latch_[3] = {};
};

}  // namespace pc

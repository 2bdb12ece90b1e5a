// The AdLib-compatible FM card: a YM3812 behind two I/O ports. Writing the base port latches
// a register index, writing base + 1 stores data into that register; reading the base port
// gives the chip's status, reading base + 1 gives FFh (nothing drives the bus there).
#pragma once

#include <cstdint>

#include "pc/opl2.h"

namespace pc {

class AdlibCard {
 public:
  explicit AdlibCard(uint16_t base = 0x388) : base_(base) { chip_.Reset(); }

  bool Decodes(uint16_t port) const { return port == base_ || port == base_ + 1; }
  void PortOut(uint16_t port, uint8_t value);
  uint8_t PortIn(uint16_t port);
  Opl2& Chip() { return chip_; }
  uint16_t Base() const { return base_; }

 private:
  uint16_t base_;
  uint8_t index_ = 0;
  Opl2 chip_;
};

}  // namespace pc

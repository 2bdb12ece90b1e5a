/*
 * Routes port accesses to the chip, with index_ carrying the register number from one write to the
 * next.
 */
#include "pc/adlibcard.h"

namespace pc {

void AdlibCard::PortOut(uint16_t port, uint8_t value) {
  if (port == base_)
    index_ = value;
  else if (port == base_ + 1)
    chip_.WriteRegister(index_, value);
}

uint8_t AdlibCard::PortIn(uint16_t port) { return port == base_ ? chip_.ReadStatus() : 0xff; }

}  // namespace pc

// The BIOS keyboard services (pc/keys.h) on a real PC: INT 16h.
#include <cstdint>

#include "pc/dos/dos.h"
#include "pc/keys.h"

namespace pc {

bool BiosKeyAvailable() {
  dos::Regs r;
  r.ax = 0x0100;
  dos::Int<0x16>(r);
  return !r.zero;  // ZF set: no key waits
}

uint16_t BiosReadKey() {
  dos::Regs r;
  r.ax = 0x0000;
  dos::Int<0x16>(r);
  return static_cast<uint16_t>(r.ax);
}

}  // namespace pc

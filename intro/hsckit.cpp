// Until the player kit is written: a machine without a sound card.
#include "intro/hsckit.h"

void HscKitEntry(HscKitRegisters& regs) {
  if (regs.ah == kHscDetect) {
    regs.ax = 0xFFFF;
    regs.carry = true;
  }
}

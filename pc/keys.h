// The BIOS keyboard services (INT 16h) as every platform gives them to the
// programs. A key word has the scan code in the high byte and the character in
// the low byte (0 for an extended key); Ctrl-Break leaves the word 0000h.
// Keys wait in the order they came (the PC's buffer holds 15).
#pragma once
#include <cstdint>

namespace pc {

bool BiosKeyAvailable();  // 01h: a key word is waiting; none is taken
uint16_t BiosReadKey();   // 00h: takes the next key word, waiting for one

}  // namespace pc

// Ports and interrupts, as every platform gives them to the programs (the
// emulated PC of pc/machine.h, a real PC under DOS in pc/dos, ...).
//
// Ports every platform decodes: 3C6h-3C9h (the VGA's DAC: pixel mask, read
// and write index, data as R, G, B in turn, 6 bits each, the index moving on
// after B), 3DAh (input status: bit 3 is set during the vertical retrace,
// which starts about 70 times a second and lasts 2 of the frame's 449 lines)
// and the FM card's two ports where one is fitted (388h/389h, or the base the
// program probes). A loop that waits for bit 3 to change always ends (on the
// emulated PC the wait is what moves its time on). A port where nothing
// answers reads FFh, as on most real PCs.
#pragma once
#include <cstdint>

namespace pc {

uint8_t PortIn(uint16_t port);
void PortOut(uint16_t port, uint8_t value);

// CLI and STI. They nest: only the outermost pair turns interrupts off and on
// again, so the tick handler never runs in between. A program's end closes a
// section it left open.
void DisableInterrupts();
void EnableInterrupts();

// The timer-tick vector (interrupt 1Ch, 1,193,182 / 65,536 times a second).
// Only 1Ch is wired: GetIntVec of any other number gives null and SetIntVec
// of it does nothing. The handler runs between the program's statements, with
// interrupts off, and must not block. GetIntVec hands out the vector found
// there as a function; SetIntVec of that function puts the same vector back.
using InterruptHandler = void (*)();
InterruptHandler GetIntVec(uint8_t number);               // INT 21h 35h
void SetIntVec(uint8_t number, InterruptHandler handler);  // INT 21h 25h

}  // namespace pc

// What a DOS program with graphics, the timer tick and DOS memory blocks
// (bbsintro) needs beyond the pc/ interface.
#pragma once
#include <cstdint>

namespace pc::dos {

// Timer ticks that the tick stub has taken since the program started.
uint32_t TicksTaken();

// RunProgram (pc/dos/program.h) in flat real mode. Under a V86-mode memory
// manager, where flat real mode cannot be had, it writes why and ends the
// program with status 1 before anything else happens.
[[noreturn]] void RunFlatProgram(void (*entry)());

}  // namespace pc::dos

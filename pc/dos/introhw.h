// What the DOS build of bbsintro needs beyond the pc/ interface.
#pragma once
#include <cstdint>

namespace pc::dos {

// Timer ticks that the tick stub has taken since the program started.
uint32_t TicksTaken();

// Puts the processor into flat real mode. False under a V86-mode memory
// manager, where it cannot be done.
bool EnterFlatRealMode();

}  // namespace pc::dos

// Hooks for the test build of the DOS programs. The product links
// pc/dos/probe_off.cpp, where they do nothing; the test build links
// pc/dos/probe_on.cpp, which dumps frames, the DAC and the FM writes for the
// differential tests against the native machine.
#pragma once
#include <cstdint>

namespace pc::dos {

// Before the program's entry, with the command tail readable.
void ProbeStart();
// Every read of the input status port 3DAh, with the value read.
void ProbeInputStatus(uint8_t value);
// Every write to the FM card's ports 388h and 389h.
void ProbeFmPort(uint16_t port, uint8_t value);
// Inside the tick stub, before the program's handler runs.
void ProbeTick();
// A fixed time of day instead of the clock's; false: use the clock.
bool ProbeTimeOfDay(uint8_t& hour, uint8_t& minute, uint8_t& second, uint8_t& hundredths);

}  // namespace pc::dos

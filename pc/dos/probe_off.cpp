// The product's probe: nothing is watched.
#include "pc/dos/probe.h"

namespace pc::dos {

void ProbeStart() {}
void ProbeInputStatus(uint8_t) {}
void ProbeFmPort(uint16_t, uint8_t) {}
void ProbeTick() {}
bool ProbeTimeOfDay(uint8_t&, uint8_t&, uint8_t&, uint8_t&) { return false; }

}  // namespace pc::dos

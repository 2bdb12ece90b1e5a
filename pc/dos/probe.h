// Hooks for the test build of a DOS program: what the differential tests
// watch (retraces waited, FM register writes) and a fixed time of day. The
// product installs none; the test build's DOS main calls ProbeStart
// (tests/dos/probe.cpp), which installs them.
#pragma once
#include <cstdint>

namespace pc::dos {

struct ProbeHooks {
  void (*input_status)(uint8_t value);          // every read of port 3DAh
  void (*fm_port)(uint16_t port, uint8_t value);  // every write to 388h or 389h
  // A fixed time of day instead of the clock's; false: the clock's.
  bool (*time_of_day)(uint8_t& hour, uint8_t& minute, uint8_t& second, uint8_t& hundredths);
};

void SetProbeHooks(const ProbeHooks* hooks);  // pc/dos/ports.cpp
const ProbeHooks* InstalledProbeHooks();      // null in the product

// Timer ticks that the tick stub has taken since the program started.
uint32_t TicksTaken();

// Reads the probe's options from the command tail, installs the hooks and an
// exit procedure that writes what was seen; before the program's entry.
void ProbeStart();

}  // namespace pc::dos

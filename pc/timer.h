// Waits and the time of day, as every platform gives them to the programs.
#pragma once
#include <cstdint>

namespace pc {

// Returns after `ms` milliseconds; the timer tick runs during the wait. On
// the emulated PC exactly that much of its time passes; on a real PC at least
// that much (counted on the timer chip).
void WaitMs(uint32_t ms);

// INT 21h 2Ch: the time of day, hundredths included.
void GetTimeOfDay(uint8_t& hour, uint8_t& minute, uint8_t& second, uint8_t& hundredths);

}  // namespace pc

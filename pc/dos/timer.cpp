// Waits and the time of day (pc/timer.h) on a real PC.
//
// Millisecond waits are counted on the PIT's channel 0 (1,193,182 Hz).
//
// The BIOS tick (55 ms) is too coarse for 10 ms waits, and a calibrated loop
// goes wrong wherever the CPU's speed changes (DOSBox adjusts its cycles as
// it runs). So a wait reads the counter of channel 0, the one that drives
// the timer tick, and adds up how far it has counted down since the last
// read. The BIOS runs that channel in mode 3, whose counter steps by two and
// runs down twice per period; at the start the channel is set to mode 2 with
// the same divisor (65536), so the tick's rate is unchanged and the counter
// steps by one per clock; the end sets mode 3 back. A wait polls far more
// often than once per 55 ms period, so no wrap of the counter goes unseen.
#include <cstdint>

#include "pc/dos/dos.h"
#include "pc/dos/probe.h"
#include "pc/timer.h"

namespace pc {

namespace {

constexpr uint16_t kPitChannel0 = 0x40;
constexpr uint16_t kPitControl = 0x43;

// Both keep the interrupt flag as they found it, so that a wait inside the
// program's DisableInterrupts section leaves interrupts off.
void ProgramChannel0(uint8_t mode) {
  const uint16_t flags = dos::SaveFlagsAndCli();
  dos::OutByte(kPitControl, static_cast<uint8_t>(0x30 | mode << 1));  // channel 0, low then high byte
  dos::OutByte(kPitChannel0, 0);                                        // divisor 65536
  dos::OutByte(kPitChannel0, 0);
  dos::RestoreFlags(flags);
}

uint16_t ReadChannel0() {
  const uint16_t flags = dos::SaveFlagsAndCli();
  dos::OutByte(kPitControl, 0x00);  // latch channel 0
  const uint8_t low = dos::InByte(kPitChannel0);
  const uint8_t high = dos::InByte(kPitChannel0);
  dos::RestoreFlags(flags);
  return static_cast<uint16_t>(high << 8 | low);
}

}  // namespace

namespace dos {

void StartTimer() { ProgramChannel0(2); }
void StopTimer() { ProgramChannel0(3); }

}  // namespace dos

void WaitMs(uint32_t ms) {
  // 1,193,182 clocks a second: 1193.182 a millisecond.
  const uint32_t clocks = ms * 1193u + ms * 182u / 1000u;
  uint32_t counted = 0;
  uint16_t last = ReadChannel0();
  while (counted < clocks) {
    const uint16_t now = ReadChannel0();
    counted += static_cast<uint16_t>(last - now);  // the counter runs down
    last = now;
  }
}

void GetTimeOfDay(uint8_t& hour, uint8_t& minute, uint8_t& second, uint8_t& hundredths) {
  const dos::ProbeHooks* probe = dos::InstalledProbeHooks();
  if (probe && probe->time_of_day(hour, minute, second, hundredths)) return;
  dos::Regs r;
  r.ax = 0x2C00;  // DOS: CH hour, CL minute, DH second, DL hundredths
  dos::Int<0x21>(r);
  hour = static_cast<uint8_t>(r.cx >> 8);
  minute = static_cast<uint8_t>(r.cx);
  second = static_cast<uint8_t>(r.dx >> 8);
  hundredths = static_cast<uint8_t>(r.dx);
}

}  // namespace pc

// Ports and interrupts (pc/ports.h) on a real PC: port I/O, with the test
// build's probe watching the retrace bit and the FM card; the nesting CLI and
// STI; the timer-tick vector 1Ch with a real interrupt handler (tick.asm),
// which calls the program's C++ handler.
#include <cstdint>

#include "pc/dos/dos.h"
#include "pc/dos/probe.h"
#include "pc/ports.h"

extern "C" {
void DosTickStub();
void DosTickSetSegment();
void DosCallFar(const uint16_t* far_vector);
void DosTickBody();
}

namespace pc {

namespace {

const dos::ProbeHooks* g_probe = nullptr;

// The program's handler that the stub calls, and the vector found before it
// (offset, segment), which GetIntVec hands out as ChainPrevious1C.
InterruptHandler g_tick_handler = nullptr;
uint16_t g_previous_1c[2] = {0, 0};
volatile uint32_t g_ticks = 0;
// DisableInterrupts nests: only the outermost pair clears and sets IF.
int g_interrupts_off = 0;

void ChainPrevious1C() { DosCallFar(g_previous_1c); }

dos::FarPointer Stub() { return dos::OwnHandler(DosTickStub); }

}  // namespace

uint8_t PortIn(uint16_t port) {
  const uint8_t value = dos::InByte(port);
  if (g_probe && port == 0x3DA) g_probe->input_status(value);
  return value;
}

void PortOut(uint16_t port, uint8_t value) {
  dos::OutByte(port, value);
  if (g_probe && (port & 0xFFFE) == 0x388) g_probe->fm_port(port, value);
}

void DisableInterrupts() {
  if (g_interrupts_off++ == 0) dos::Cli();
}

void EnableInterrupts() {
  if (g_interrupts_off > 0 && --g_interrupts_off == 0) dos::Sti();
}

InterruptHandler GetIntVec(uint8_t number) {
  if (number != 0x1C) return nullptr;
  const dos::FarPointer v = dos::GetVector(number);
  const dos::FarPointer stub = Stub();
  if (v.segment == stub.segment && v.offset == stub.offset) return g_tick_handler;
  g_previous_1c[0] = v.offset;
  g_previous_1c[1] = v.segment;
  return ChainPrevious1C;
}

void SetIntVec(uint8_t number, InterruptHandler handler) {
  if (number != 0x1C) return;
  if (handler == ChainPrevious1C) {
    dos::SetVector(number, dos::FarPointer{g_previous_1c[0], g_previous_1c[1]});
    return;
  }
  DosTickSetSegment();
  g_tick_handler = handler;
  dos::SetVector(number, Stub());
}

namespace dos {

uint32_t TicksTaken() { return g_ticks; }

void SetProbeHooks(const ProbeHooks* hooks) { g_probe = hooks; }
const ProbeHooks* InstalledProbeHooks() { return g_probe; }

}  // namespace dos

}  // namespace pc

// Called by the stub at every tick, with interrupts off, DS and ES the
// program's segment and a stack of its own.
extern "C" void DosTickBody() {
  pc::g_ticks = pc::g_ticks + 1;
  if (pc::g_tick_handler) pc::g_tick_handler();
}

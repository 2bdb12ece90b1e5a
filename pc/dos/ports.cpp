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

// --- a retrace that falls in a tick ----------------------------------------------
//
// The music's tick writes the chip, and every register write takes 41 reads
// of the card's ports: on the ISA bus about 41 us, whatever the processor's
// speed, so a busy tick lasts a millisecond or more. The vertical retrace
// lasts 2 lines (64 us). A tick that came while the program waited for the
// next retrace and covered its start used to cost a frame: the program saw
// the bit clear before the tick and clear again after it. So while the
// program waits (its last read of 3DAh found no retrace), the tick looks at
// the bit at its start, before each of its port writes and at its end, and
// the program's next read of 3DAh reports the retrace the tick saw.
constexpr uint16_t kInputStatusPort = 0x3DA;
constexpr uint8_t kRetraceBit = 0x08;
volatile bool g_in_tick = false;
volatile bool g_waiting_for_retrace = false;
volatile bool g_retrace_in_tick = false;

void NoteRetraceInTick() {
  if (g_waiting_for_retrace && (dos::InByte(kInputStatusPort) & kRetraceBit)) g_retrace_in_tick = true;
}

}  // namespace

uint8_t PortIn(uint16_t port) {
  if (port != kInputStatusPort) return dos::InByte(port);
  // The read and the note of a retrace seen in a tick, with no tick between
  // them: one that fell after the note was taken and before it was cleared
  // would be lost.
  const uint16_t flags = dos::SaveFlagsAndCli();
  uint8_t value = dos::InByte(port);
  if (g_retrace_in_tick) value |= kRetraceBit;
  g_retrace_in_tick = false;
  g_waiting_for_retrace = !(value & kRetraceBit);
  dos::RestoreFlags(flags);
  if (g_probe) g_probe->input_status(value);
  return value;
}

void PortOut(uint16_t port, uint8_t value) {
  if (g_in_tick) NoteRetraceInTick();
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
  pc::g_in_tick = true;
  pc::NoteRetraceInTick();
  if (pc::g_tick_handler) pc::g_tick_handler();
  pc::NoteRetraceInTick();
  pc::g_in_tick = false;
}

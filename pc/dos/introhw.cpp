// The PC as bbsintro reaches it on a real machine: port I/O (the DAC, the
// retrace bit, the FM card), graphics memory at A000h, DOS memory blocks for
// the BackBuffer, the timer-tick vector with a real interrupt handler, the
// interrupt flag, and the time of day.
//
// Graphics memory and DOS blocks lie outside the program's 64 KiB segment,
// yet the intro uses them through plain pointers. In flat real mode
// (pc/dos/flatmode.asm) DS has a 4 GiB limit, so a 32-bit near pointer is
// linear address - DS x 16, and the program runs unchanged.
#include <cstddef>
#include <cstdint>

#include "pc/dos/dos.h"
#include "pc/dos/introhw.h"
#include "pc/dos/probe.h"
#include "pc/dos/program.h"
#include "pc/memory.h"
#include "pc/ports.h"
#include "pc/timer.h"
#include "pc/video.h"

extern "C" {
void DosTickStub();
void DosTickSetSegment();
void DosCallFar(const uint16_t* far_vector);
int DosEnterFlatRealMode();
void DosTickBody();
}

namespace pc {

namespace {

const dos::ProbeHooks* g_probe = nullptr;

uint32_t SegmentBase() { return static_cast<uint32_t>(dos::OwnSegment()) << 4; }

// --- the timer tick ------------------------------------------------------------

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
// lasts 2 lines (64 us). A tick that comes while the program waits for the
// next retrace and covers its start used to cost a frame: the program saw
// the bit clear before the tick and clear again after it. So while the
// program waits (its last read of 3DAh found no retrace), the tick looks at
// the bit at its start, before each of its port writes and at its end, and the program's
// next read of 3DAh reports the retrace the tick saw.
constexpr uint16_t kInputStatusPort = 0x3DA;
constexpr uint8_t kRetraceBit = 0x08;
volatile bool g_in_tick = false;
volatile bool g_waiting_for_retrace = false;
volatile bool g_retrace_in_tick = false;

void NoteRetraceInTick() {
  if (g_waiting_for_retrace && (dos::InByte(kInputStatusPort) & kRetraceBit)) g_retrace_in_tick = true;
}

// The program's block is cut to its 64 KiB segment before the first
// allocation (the MZ header asks for no more, but a loader may give more).
bool g_block_shrunk = false;

void ShrinkProgramBlock() {
  uint16_t ax = 0x4A00;
  asm volatile("int $0x21" : "+a"(ax) : "b"(static_cast<uint16_t>(0x1000)) : "memory", "cc");
}

}  // namespace

// --- ports, graphics memory, time of day ------------------------------------------

uint8_t PortIn(uint16_t port) {
  uint8_t value = dos::InByte(port);
  if (port == kInputStatusPort) {
    if (g_retrace_in_tick) value |= kRetraceBit;
    g_retrace_in_tick = false;
    g_waiting_for_retrace = !(value & kRetraceBit);
    if (g_probe) g_probe->input_status(value);
  }
  return value;
}

void PortOut(uint16_t port, uint8_t value) {
  if (g_in_tick) NoteRetraceInTick();
  dos::OutByte(port, value);
  if (g_probe && (port & 0xFFFE) == 0x388) g_probe->fm_port(port, value);
}

uint8_t* GraphicsMemory() { return reinterpret_cast<uint8_t*>(0xA0000 - SegmentBase()); }

// The BIOS data area lies below the program's segment, where a near pointer
// cannot point: the caller gets a copy, fresh at every call, to read.
const uint8_t* BiosDataArea() {
  static uint8_t copy[256];
  for (uint16_t i = 0; i < sizeof copy; ++i) copy[i] = dos::FarPeek(dos::kBiosDataSegment, i);
  return copy;
}

void GetTimeOfDay(uint8_t& hour, uint8_t& minute, uint8_t& second, uint8_t& hundredths) {
  if (g_probe && g_probe->time_of_day(hour, minute, second, hundredths)) return;
  dos::Regs r;
  r.ax = 0x2C00;  // DOS: CH hour, CL minute, DH second, DL hundredths
  dos::Int<0x21>(r);
  hour = static_cast<uint8_t>(r.cx >> 8);
  minute = static_cast<uint8_t>(r.cx);
  second = static_cast<uint8_t>(r.dx >> 8);
  hundredths = static_cast<uint8_t>(r.dx);
}

// --- the tick vector -----------------------------------------------------------------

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

void DisableInterrupts() {
  if (g_interrupts_off++ == 0) dos::Cli();
}

void EnableInterrupts() {
  if (g_interrupts_off > 0 && --g_interrupts_off == 0) dos::Sti();
}

// --- DOS memory --------------------------------------------------------------------

uint8_t* AllocateBlock(uint32_t bytes) {
  if (!g_block_shrunk) {
    ShrinkProgramBlock();
    g_block_shrunk = true;
  }
  if (bytes > 0xFFFF0) return nullptr;
  dos::Regs r;
  r.ax = 0x4800;
  r.bx = (bytes + 15) >> 4;
  dos::Int<0x21>(r);
  if (r.carry) return nullptr;
  return reinterpret_cast<uint8_t*>(((r.ax & 0xFFFF) << 4) - SegmentBase());
}

void ReleaseBlock(uint8_t* block) {
  if (!block) return;
  const uint16_t segment = static_cast<uint16_t>((dos::Offset(block) + SegmentBase()) >> 4);
  uint16_t ax = 0x4900;
  asm volatile("pushw %%es\n\tmovw %1, %%es\n\tint $0x21\n\tpopw %%es" : "+a"(ax) : "r"(segment) : "memory", "cc");
}

namespace dos {

uint32_t TicksTaken() { return g_ticks; }

void SetProbeHooks(const ProbeHooks* hooks) { g_probe = hooks; }

void RunFlatProgram(void (*entry)()) {
  if (DosEnterFlatRealMode() != 0) {
    static const char kMessage[] =
        "This program needs the processor in real mode, but a memory manager runs DOS in\r\n"
        "virtual 8086 mode (EMM386, QEMM or the like). Start DOS without it and try again.\r\n";
    WriteHandle1(kMessage, sizeof kMessage - 1);
    Regs r;
    r.ax = 0x4C01;
    Int<0x21>(r);
  }
  RunProgram(entry);
}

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

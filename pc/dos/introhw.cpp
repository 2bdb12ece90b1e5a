// The PC as bbsintro reaches it on a real machine in real mode: port I/O, the
// BIOS video mode services, graphics memory at A000h, DOS memory blocks, the
// timer-tick vector, the interrupt flag and the time of day.
//
// The program runs in flat real mode (pc/dos/flatmode.asm): its near pointers
// are 32-bit offsets from DS's base with a 4 GiB limit, so graphics memory and
// blocks from DOS are plain pointers, offset = linear address - DS x 16.
#include <cstddef>
#include <cstdint>

#include "pc/dos/introhw.h"
#include "pc/dos/probe.h"
#include "pc/machine.h"

extern "C" {
void DosTickStub();
void DosTickSetSegment();
void DosCallFar(const uint16_t* far_vector);
void DosTickBody();
}

namespace pc {

namespace {

uint32_t DataBase() {
  uint16_t ds;
  asm volatile("movw %%ds, %0" : "=r"(ds));
  return static_cast<uint32_t>(ds) << 4;
}

uint16_t CodeSegment() {
  uint16_t cs;
  asm volatile("movw %%cs, %0" : "=r"(cs));
  return cs;
}

// --- the timer tick ----------------------------------------------------------

// The C++ handler that the stub calls, and the vector that was there before
// (offset, segment) when GetIntVec handed it out as ChainPrevious1C.
InterruptHandler g_tick_handler = nullptr;
uint16_t g_previous_1c[2] = {0, 0};
volatile uint32_t g_ticks = 0;
int g_interrupts_off = 0;

void ChainPrevious1C() { DosCallFar(g_previous_1c); }

void ReadVector(uint8_t number, uint16_t& offset, uint16_t& segment) {
  uint16_t bx, es;
  asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %1\n\tpopw %%es"
               : "=b"(bx), "=r"(es)
               : "a"(static_cast<uint16_t>(0x3500 | number))
               : "memory", "cc");
  offset = bx;
  segment = es;
}

void WriteVector(uint8_t number, uint16_t offset, uint16_t segment) {
  asm volatile("pushw %%ds\n\tmovw %2, %%ds\n\tint $0x21\n\tpopw %%ds"
               :
               : "a"(static_cast<uint16_t>(0x2500 | number)), "d"(offset), "r"(segment)
               : "memory", "cc");
}

uint16_t StubOffset() { return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&DosTickStub)); }

// --- DOS memory -----------------------------------------------------------------

bool g_block_shrunk = false;

uint16_t ProgramSegmentPrefix() {
  uint16_t bx;
  asm volatile("int $0x21" : "=b"(bx) : "a"(static_cast<uint16_t>(0x6200)) : "cc");
  return bx;
}

// DOS gives a started program all of its free memory; the program's block
// is cut down to what the image, its data and its stack take, so that
// function 48h finds room for the BackBuffer.
void ShrinkProgramBlock() {
  extern char DosImageEnd[];  // from the linker script: the end of bss and stack
  const uint32_t end_linear = DataBase() + reinterpret_cast<uintptr_t>(DosImageEnd);
  const uint16_t psp = ProgramSegmentPrefix();
  const uint16_t paragraphs = static_cast<uint16_t>((end_linear - (static_cast<uint32_t>(psp) << 4) + 15) >> 4);
  uint16_t ax = 0x4A00;
  asm volatile("pushw %%es\n\tmovw %2, %%es\n\tint $0x21\n\tpopw %%es"
               : "+a"(ax)
               : "b"(paragraphs), "r"(psp)
               : "memory", "cc");
}

}  // namespace

// --- ports and BIOS video ------------------------------------------------------

uint8_t PortIn(uint16_t port) {
  uint8_t value;
  asm volatile("inb %1, %0" : "=a"(value) : "d"(port));
  if (port == 0x3DA) dos::ProbeInputStatus(value);
  return value;
}

void PortOut(uint16_t port, uint8_t value) {
  asm volatile("outb %0, %1" : : "a"(value), "d"(port));
  if ((port & 0xFFFE) == 0x388) dos::ProbeFmPort(port, value);
}

uint8_t* GraphicsMemory() { return reinterpret_cast<uint8_t*>(0xA0000 - DataBase()); }

void BiosSetVideoMode(uint8_t mode) {
  uint16_t ax = mode;
  asm volatile("int $0x10" : "+a"(ax) : : "bx", "cx", "dx", "si", "di", "memory", "cc");
}

uint8_t BiosVideoMode() {
  uint16_t ax = 0x0F00;
  asm volatile("int $0x10" : "+a"(ax) : : "bx", "memory", "cc");
  return static_cast<uint8_t>(ax & 0x7F);
}

// --- DOS --------------------------------------------------------------------------

void GetTimeOfDay(uint8_t& hour, uint8_t& minute, uint8_t& second, uint8_t& hundredths) {
  if (dos::ProbeTimeOfDay(hour, minute, second, hundredths)) return;
  uint16_t cx, dx;
  asm volatile("int $0x21" : "=c"(cx), "=d"(dx) : "a"(static_cast<uint16_t>(0x2C00)) : "cc");
  hour = static_cast<uint8_t>(cx >> 8);
  minute = static_cast<uint8_t>(cx);
  second = static_cast<uint8_t>(dx >> 8);
  hundredths = static_cast<uint8_t>(dx);
}

InterruptHandler GetIntVec(uint8_t number) {
  if (number != 0x1C) return nullptr;
  uint16_t offset, segment;
  ReadVector(number, offset, segment);
  if (segment == CodeSegment() && offset == StubOffset()) return g_tick_handler;
  g_previous_1c[0] = offset;
  g_previous_1c[1] = segment;
  return ChainPrevious1C;
}

void SetIntVec(uint8_t number, InterruptHandler handler) {
  if (number != 0x1C) return;
  if (handler == ChainPrevious1C) {
    WriteVector(number, g_previous_1c[0], g_previous_1c[1]);
    return;
  }
  DosTickSetSegment();
  g_tick_handler = handler;
  WriteVector(number, StubOffset(), CodeSegment());
}

uint8_t* AllocateBlock(uint32_t bytes) {
  if (!g_block_shrunk) {
    ShrinkProgramBlock();
    g_block_shrunk = true;
  }
  if (bytes > 0xFFFF0) return nullptr;
  const uint16_t paragraphs = static_cast<uint16_t>((bytes + 15) >> 4);
  uint16_t ax = 0x4800;
  bool failed;
  asm volatile("int $0x21" : "+a"(ax), "=@ccc"(failed) : "b"(paragraphs) : "memory");
  if (failed) return nullptr;
  return reinterpret_cast<uint8_t*>((static_cast<uint32_t>(ax) << 4) - DataBase());
}

void ReleaseBlock(uint8_t* block) {
  if (!block) return;
  const uint16_t segment = static_cast<uint16_t>((reinterpret_cast<uintptr_t>(block) + DataBase()) >> 4);
  uint16_t ax = 0x4900;
  asm volatile("pushw %%es\n\tmovw %1, %%es\n\tint $0x21\n\tpopw %%es" : "+a"(ax) : "r"(segment) : "memory", "cc");
}

// --- interrupts ----------------------------------------------------------------

void DisableInterrupts() {
  if (g_interrupts_off++ == 0) asm volatile("cli" ::: "memory");
}

void EnableInterrupts() {
  if (g_interrupts_off > 0 && --g_interrupts_off == 0) asm volatile("sti" ::: "memory");
}

namespace dos {

uint32_t TicksTaken() { return g_ticks; }

}  // namespace dos

}  // namespace pc

// Called by the stub at every tick with interrupts off, DS and ES the
// program's and a stack of its own.
extern "C" void DosTickBody() {
  ++pc::g_ticks;
  pc::dos::ProbeTick();
  if (pc::g_tick_handler) pc::g_tick_handler();
}

// What the DOS layer's own files share: BIOS and DOS calls through a
// register block, port I/O, and bytes in other segments. Only pc/dos/
// includes this; the programs see the pc/ interface alone.
//
// Calls: Int<0x21>(r) loads AX BX CX DX SI DI, DS and ES from r, raises the
// interrupt, and gives back the registers, ES, and the carry and zero flags.
// DS and ES start as the program's segment, where near pointers point, so a
// buffer's address goes into DX or DI as it is (Offset()); a call that takes
// or gives a segment (a vector, a DOS block) sets r.ds or reads r.es.
#pragma once
#include <cstddef>
#include <cstdint>

namespace pc::dos {

// The program's own segment (CS = DS = ES = SS = the PSP's).
inline uint16_t OwnSegment() {
  uint16_t s;
  asm volatile("movw %%ds, %0" : "=r"(s));
  return s;
}

// Where the program's segment starts: a near pointer p is linear address
// SegmentBase() + p (in flat real mode past 64 KiB too).
inline uint32_t SegmentBase() { return static_cast<uint32_t>(OwnSegment()) << 4; }

struct Regs {
  uint32_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0;
  uint16_t ds = OwnSegment(), es = OwnSegment();
  bool carry = false;
  bool zero = false;
};

template <uint8_t N>
inline void Int(Regs& r) {
  // Every general register carries a value, so the segments and the flags go
  // through memory on the stack (SS is always the program's); DS and ES are
  // the program's again before the compiler's code runs on.
  uint16_t ds = r.ds, es = r.es;
  uint8_t carry, zero;
  asm volatile(
      "movw %[es], %%es\n\t"
      "movw %[ds], %%ds\n\t"
      "int %[n]\n\t"
      "setc %%ss:%[c]\n\t"
      "setz %%ss:%[z]\n\t"
      "movw %%es, %%ss:%[es]\n\t"
      "pushw %%ss\n\tpopw %%ds\n\t"
      "pushw %%ss\n\tpopw %%es"
      : [c] "=m"(carry), [z] "=m"(zero), [es] "+m"(es), "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx),
        "+S"(r.si), "+D"(r.di)
      : [n] "i"(N), [ds] "m"(ds)
      : "memory", "cc");
  r.es = es;
  r.carry = carry != 0;
  r.zero = zero != 0;
}

inline uint32_t Offset(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

inline uint8_t InByte(uint16_t port) {
  uint8_t v;
  asm volatile("inb %1, %0" : "=a"(v) : "Nd"(port));
  return v;
}
inline void OutByte(uint16_t port, uint8_t v) { asm volatile("outb %0, %1" : : "a"(v), "Nd"(port)); }

inline void Cli() { asm volatile("cli" ::: "memory"); }
inline void Sti() { asm volatile("sti" ::: "memory"); }

// A short section with interrupts off that keeps the flag as it found it:
// inside the program's own DisableInterrupts pair (pc/ports.h) interrupts
// stay off after it.
inline uint16_t SaveFlagsAndCli() {
  uint16_t flags;
  asm volatile("pushfw\n\tpopw %0\n\tcli" : "=r"(flags) : : "memory");
  return flags;
}
inline void RestoreFlags(uint16_t flags) { asm volatile("pushw %0\n\tpopfw" : : "r"(flags) : "memory", "cc"); }
inline bool InterruptsEnabled() {
  uint16_t flags;
  asm volatile("pushfw\n\tpopw %0" : "=r"(flags));
  return (flags & 0x0200) != 0;
}

// Bytes in any segment, through FS (the compiler never uses FS).
inline uint8_t FarPeek(uint16_t segment, uint16_t offset) {
  uint8_t v;
  asm volatile("movw %1, %%fs\n\tmovb %%fs:(%2), %0" : "=q"(v) : "r"(segment), "r"(uint32_t{offset}) : "memory");
  return v;
}
inline uint16_t FarPeekWord(uint16_t segment, uint16_t offset) {
  uint16_t v;
  asm volatile("movw %1, %%fs\n\tmovw %%fs:(%2), %0" : "=r"(v) : "r"(segment), "r"(uint32_t{offset}) : "memory");
  return v;
}
inline void FarPoke(uint16_t segment, uint16_t offset, uint8_t v) {
  asm volatile("movw %0, %%fs\n\tmovb %2, %%fs:(%1)" : : "r"(segment), "r"(uint32_t{offset}), "q"(v) : "memory");
}
inline void FarPokeWord(uint16_t segment, uint16_t offset, uint16_t v) {
  asm volatile("movw %0, %%fs\n\tmovw %2, %%fs:(%1)" : : "r"(segment), "r"(uint32_t{offset}), "r"(v) : "memory");
}

// Text memory of the colour text modes, and the BIOS data area.
constexpr uint16_t kTextSegment = 0xB800;
constexpr uint16_t kBiosDataSegment = 0x0040;

// An interrupt vector: offset and segment.
struct FarPointer {
  uint16_t offset = 0;
  uint16_t segment = 0;
};
FarPointer GetVector(uint8_t number);           // INT 21h 35h
void SetVector(uint8_t number, FarPointer to);  // INT 21h 25h

// A handler of our own segment (its offset) as a vector.
FarPointer OwnHandler(void (*handler)());

// The break check found the screen in a graphics mode: Halt writes "^C" and
// a line end after the exit procedures instead.
void WriteBreakReportAtEnd();

// Writes to DOS standard output (handle 1), whole.
void WriteHandle1(const char* text, size_t n);

// The timer that millisecond waits count (timer.cpp): set up at the start,
// given back as the BIOS had it at the end.
void StartTimer();
void StopTimer();

}  // namespace pc::dos

extern "C" {
// pc/dos/cstring.asm: copies and fills between any two segments, n < 64 KiB.
void FarCopy(uint16_t to_segment, uint32_t to_offset, uint16_t from_segment, uint32_t from_offset, uint32_t n);
void FarFill(uint16_t segment, uint32_t offset, uint8_t value, uint32_t n);
// pc/dos/start.asm: the program's C++ side, entered once.
[[noreturn]] void DosMain();
// pc/dos/interrupts.asm: set by the break handlers (INT 1Bh, 23h); the
// critical-error handler's code, 100h + DI's low byte, 0 when none is kept.
extern volatile uint8_t BreakFlag;
extern volatile uint16_t CriticalErrorCode;
}

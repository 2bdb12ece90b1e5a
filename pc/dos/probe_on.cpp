// The test build's probe: what the differential tests compare with the
// native machine, written to files in the current directory.
//
// Options in the command tail (the intro itself reads none):
//   T=HHMMSSCC  the time of day that the program reads, fixed (star seed)
//   D=N,N,...   dump the screen at the start of the Nth retrace the program
//               waited for (the kit's detection waits count too)
//   X=N,N,...   dump the screen at the Nth retrace after the one that the
//               frame taking the first Escape had waited for
//
// FRAMES.BIN  per dump: the count N (4 bytes), the video mode (1 byte), the
//             64000 bytes of graphics memory and the 768 DAC bytes
// OPL.BIN     the first kFmLog FM register writes, then the last kFmTail:
//             4 bytes each: timer ticks taken so far (16 bits), register, value
// RUN.TXT     retraces waited, timer ticks, BIOS ticks of the first and last
//             retrace waited in mode 13h, and "escape N" for every Escape
//             taken, N the retrace that the frame taking it had waited for
#include <cstddef>
#include <cstdint>

#include "pc/dos/introhw.h"
#include "pc/dos/probe.h"
#include "pc/machine.h"
#include "pc/run.h"

namespace pc::dos {

namespace {

constexpr int kMaxDumps = 32;
constexpr int kFmLog = 3072;
constexpr int kFmTail = 256;
constexpr uint8_t kRetraceBit = 0x08;

struct FmWrite {
  uint16_t tick;
  uint8_t reg;
  uint8_t value;
};

struct ProbeState {
  bool fixed_time = false;
  uint8_t time[4] = {};
  uint32_t dumps[kMaxDumps] = {};
  int dump_count = 0;
  uint32_t after_escape[kMaxDumps] = {};
  int after_escape_count = 0;
  uint8_t last_status = 0xFF;
  uint32_t retraces = 0;
  uint32_t graphics_retraces = 0;  // waited in mode 13h
  uint32_t first_graphics_retrace = 0;
  uint32_t first_graphics_bios_tick = 0;
  uint32_t last_bios_tick = 0;
  uint16_t last_key_head = 0;
  uint32_t escapes[4] = {};
  int escape_count = 0;
  uint8_t fm_index = 0;
  uint32_t fm_count = 0;
  FmWrite fm[kFmLog];
  FmWrite fm_tail[kFmTail];
  uint8_t dac[768];
};
ProbeState g;

uint32_t DataBase() {
  uint16_t ds;
  asm volatile("movw %%ds, %0" : "=r"(ds));
  return static_cast<uint32_t>(ds) << 4;
}

uint8_t RawIn(uint16_t port) {
  uint8_t v;
  asm volatile("inb %1, %0" : "=a"(v) : "d"(port));
  return v;
}

void RawOut(uint16_t port, uint8_t v) { asm volatile("outb %0, %1" : : "a"(v), "d"(port)); }

const volatile uint8_t* Linear(uint32_t address) {
  return reinterpret_cast<const volatile uint8_t*>(address - DataBase());
}

uint32_t BiosTicks() {
  const volatile uint8_t* p = Linear(0x46C);
  return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16 | p[3] << 24);
}

uint8_t BiosMode() { return Linear(0x449)[0] & 0x7F; }

uint16_t BiosWord(uint16_t offset) {
  const volatile uint8_t* p = Linear(0x400 + offset);
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// A key taken from the BIOS keyboard buffer since the last retrace: an
// Escape is noted with the retrace that the frame taking it had waited for.
void NoteKeysTaken() {
  const uint16_t head = BiosWord(0x1A);
  if (head == g.last_key_head) return;
  if (BiosWord(g.last_key_head) == 0x011B && g.escape_count < 4) g.escapes[g.escape_count++] = g.retraces - 1;
  g.last_key_head = head;
}

// DOS files through INT 21h, the data addressed as segment:offset.
uint16_t Create(const char* name, bool append) {
  uint16_t ax = 0x3D01;  // open for writing
  bool failed = true;
  if (append) {
    asm volatile("int $0x21" : "+a"(ax), "=@ccc"(failed) : "d"(name) : "memory");
    if (!failed) {
      uint16_t handle = ax, seek = 0x4202;
      asm volatile("int $0x21" : "+a"(seek) : "b"(handle), "c"(0), "d"(0) : "memory", "cc");
      return handle;
    }
  }
  ax = 0x3C00;
  asm volatile("int $0x21" : "+a"(ax), "=@ccc"(failed) : "c"(0), "d"(name) : "memory");
  return failed ? 0xFFFF : ax;
}

void WriteFar(uint16_t handle, uint16_t segment, uint16_t offset, uint16_t count) {
  uint16_t ax = 0x4000;
  asm volatile("pushw %%ds\n\tmovw %4, %%ds\n\tint $0x21\n\tpopw %%ds"
               : "+a"(ax)
               : "b"(handle), "c"(count), "d"(offset), "r"(segment)
               : "memory", "cc");
}

void Write(uint16_t handle, const void* data, uint16_t count) {
  const uint32_t linear = DataBase() + reinterpret_cast<uintptr_t>(data);
  WriteFar(handle, static_cast<uint16_t>(linear >> 4), static_cast<uint16_t>(linear & 15), count);
}

void Close(uint16_t handle) {
  uint16_t ax = 0x3E00;
  asm volatile("int $0x21" : "+a"(ax) : "b"(handle) : "memory", "cc");
}

void DumpFrame(uint32_t n) {
  RawOut(0x3C7, 0);
  for (uint8_t& c : g.dac) c = RawIn(0x3C9);
  const uint16_t f = Create("FRAMES.BIN", true);
  if (f == 0xFFFF) return;
  const uint8_t mode = BiosMode();
  Write(f, &n, 4);
  Write(f, &mode, 1);
  WriteFar(f, 0xA000, 0, 64000);
  Write(f, g.dac, sizeof g.dac);
  Close(f);
}

// Decimal digits of v into text; returns the length.
int Decimal(uint32_t v, char* text) {
  char digits[10];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v);
  for (int i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
  return n;
}

void WriteLine(uint16_t f, const char* key, uint32_t value) {
  char line[40];
  int n = 0;
  while (*key) line[n++] = *key++;
  line[n++] = ' ';
  n += Decimal(value, line + n);
  line[n++] = '\r';
  line[n++] = '\n';
  Write(f, line, static_cast<uint16_t>(n));
}

void WriteResults() {
  uint16_t f = Create("OPL.BIN", false);
  if (f != 0xFFFF) {
    const uint32_t head = g.fm_count < kFmLog ? g.fm_count : kFmLog;
    Write(f, g.fm, static_cast<uint16_t>(head * sizeof(FmWrite)));
    if (g.fm_count > kFmLog) {
      // The tail ring in order, oldest first.
      const uint32_t beyond = g.fm_count - kFmLog;
      const uint32_t kept = beyond < kFmTail ? beyond : kFmTail;
      for (uint32_t i = 0; i < kept; ++i) Write(f, &g.fm_tail[(g.fm_count - kept + i) % kFmTail], sizeof(FmWrite));
    }
    Close(f);
  }
  f = Create("RUN.TXT", false);
  if (f == 0xFFFF) return;
  WriteLine(f, "retraces", g.retraces);
  WriteLine(f, "graphics-retraces", g.graphics_retraces);
  WriteLine(f, "first-graphics-retrace", g.first_graphics_retrace);
  WriteLine(f, "first-graphics-bios-tick", g.first_graphics_bios_tick);
  WriteLine(f, "last-retrace-bios-tick", g.last_bios_tick);
  WriteLine(f, "fm-writes", g.fm_count);
  WriteLine(f, "ticks", TicksTaken());
  for (int i = 0; i < g.escape_count; ++i) WriteLine(f, "escape", g.escapes[i]);
  Close(f);
}

uint32_t Number(const char*& p) {
  uint32_t v = 0;
  while (*p >= '0' && *p <= '9') v = v * 10 + static_cast<uint32_t>(*p++ - '0');
  return v;
}

}  // namespace

void ProbeStart() {
  for (const char* p = CommandTail(); *p;) {
    if (p[0] == 'T' && p[1] == '=') {
      p += 2;
      for (uint8_t& part : g.time) {
        part = static_cast<uint8_t>((p[0] - '0') * 10 + (p[1] - '0'));
        p += 2;
      }
      g.fixed_time = true;
    } else if ((p[0] == 'D' || p[0] == 'X') && p[1] == '=') {
      uint32_t* list = p[0] == 'D' ? g.dumps : g.after_escape;
      int& count = p[0] == 'D' ? g.dump_count : g.after_escape_count;
      p += 2;
      do {
        if (*p == ',') ++p;
        if (count < kMaxDumps) list[count++] = Number(p);
      } while (*p == ',');
    } else {
      ++p;
    }
  }
  g.last_key_head = BiosWord(0x1A);
  AddExitProc(WriteResults);
}

void ProbeInputStatus(uint8_t value) {
  if ((value & kRetraceBit) && !(g.last_status & kRetraceBit)) {
    ++g.retraces;
    NoteKeysTaken();
    g.last_bios_tick = BiosTicks();
    if (BiosMode() == 0x13) {
      if (g.graphics_retraces++ == 0) {
        g.first_graphics_retrace = g.retraces;
        g.first_graphics_bios_tick = g.last_bios_tick;
      }
    }
    for (int i = 0; i < g.dump_count; ++i)
      if (g.dumps[i] == g.retraces) DumpFrame(g.retraces);
    for (int i = 0; i < g.after_escape_count && g.escape_count > 0; ++i)
      if (g.escapes[0] + g.after_escape[i] == g.retraces) DumpFrame(g.retraces);
  }
  g.last_status = value;
}

void ProbeFmPort(uint16_t port, uint8_t value) {
  if (port == 0x388) {
    g.fm_index = value;
    return;
  }
  const FmWrite w{static_cast<uint16_t>(TicksTaken()), g.fm_index, value};
  if (g.fm_count < kFmLog) {
    g.fm[g.fm_count] = w;
  } else {
    g.fm_tail[(g.fm_count - kFmLog) % kFmTail] = w;
  }
  ++g.fm_count;
}

void ProbeTick() {}

bool ProbeTimeOfDay(uint8_t& hour, uint8_t& minute, uint8_t& second, uint8_t& hundredths) {
  if (!g.fixed_time) return false;
  hour = g.time[0];
  minute = g.time[1];
  second = g.time[2];
  hundredths = g.time[3];
  return true;
}

}  // namespace pc::dos

// The test build's probe: what the differential tests compare with the
// native machine, written to files in the current directory.
//
// Options in the command tail (the intro itself reads none):
//   T=HHMMSSCC  the time of day that the program reads, fixed (star seed)
//   D=N,N,...   dump the screen at the start of the Nth retrace the program
//               waited for (the kit's detection waits count too)
//   X=N,N,...   dump the screen at the Nth retrace after the one that a
//               frame taking an Escape had waited for
//
// FRAMES.BIN  per dump: the count N (4 bytes), the video mode (1 byte), the
//             64000 bytes of graphics memory and the 768 DAC bytes
// OPL.BIN     the first kFmLog FM register writes, then the last kFmTail:
//             4 bytes each: timer ticks taken so far (16 bits), register, value
// RUN.TXT     retraces waited, timer ticks, the conventional memory held in
//             the show (the probe's own block left out), BIOS ticks of the first and last
//             retrace waited in mode 13h, and "escape N" for every Escape
//             taken, N the retrace that the frame taking it had waited for
#include <cstddef>
#include <cstdint>

#include "pc/dos/dos.h"
#include "pc/dos/probe.h"
#include "pc/memory.h"
#include "pc/run.h"

namespace pc::dos {

namespace {

constexpr int kMaxDumps = 32;
constexpr int kFmLog = 4096;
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
  uint32_t memory_bytes = 0;  // conventional memory the program holds in the show
  // Frames missed: display frames between two waited retraces beyond the one
  // waited for, by phase (0 opening, 1 spawn, 2 slide in, 3 rest, 4 slide
  // out, 5 recession), from the time of each retrace on the PIT.
  uint32_t last_retrace_clock = 0;
  uint32_t missed[6] = {};
  uint32_t missed_with_tick = 0;  // of them, frames in whose time the music's tick ran
  uint32_t miss_gaps[4] = {};     // graphics-mode misses by the frames lost at once: 1, 2, 3, 4 or more
  uint32_t last_retrace_ticks = 0;
  uint16_t last_key_head = 0;
  uint32_t escapes[4] = {};
  int escape_count = 0;
  uint8_t fm_index = 0;
  uint32_t fm_count = 0;
  // In a DOS block of its own, which the program reaches in flat real mode.
  FmWrite* fm;
  FmWrite* fm_tail;
  uint8_t dac[768];
};
ProbeState g;

uint8_t BiosByte(uint16_t offset) { return FarPeek(kBiosDataSegment, offset); }
uint16_t BiosWord(uint16_t offset) { return FarPeekWord(kBiosDataSegment, offset); }
uint32_t BiosTicks() { return BiosWord(0x6C) | static_cast<uint32_t>(BiosWord(0x6E)) << 16; }
uint8_t BiosMode() { return BiosByte(0x49) & 0x7F; }

// The time in PIT clocks (1,193,182 a second): BIOS ticks x 65536 and the
// count of channel 0, which the DOS layer runs in mode 2 (down by 1 a clock).
// The interrupt flag stays as it was (the hooks run inside the program's
// DisableInterrupts sections too).
uint32_t ClockNow() {
  const uint16_t flags = SaveFlagsAndCli();
  OutByte(0x43, 0x00);
  const uint8_t low = InByte(0x40);
  const uint8_t high = InByte(0x40);
  uint32_t ticks = BiosTicks();
  OutByte(0x20, 0x0A);  // the PIC's request register: is the timer's interrupt waiting?
  const bool tick_waiting = (InByte(0x20) & 0x01) != 0;
  RestoreFlags(flags);
  const uint32_t into_tick = 65536u - static_cast<uint32_t>(high << 8 | low);
  // The count has started over but the BIOS has not yet counted that tick.
  if (tick_waiting && into_tick < 32768u) ++ticks;
  return ticks * 65536u + into_tick;
}

int Phase(uint32_t retrace) {
  const uint32_t first = g.first_graphics_retrace;
  if (first == 0 || retrace <= first) return 0;
  if (retrace <= first + 400) return 1;
  if (retrace <= first + 451) return 2;
  const uint32_t escape = g.escape_count ? g.escapes[g.escape_count - 1] : 0;
  if (escape == 0 || retrace <= escape) return 3;
  return retrace <= escape + 51 ? 4 : 5;
}

void NoteMissedFrames() {
  constexpr uint32_t kClocksPerFrame = 17025;  // 1,193,182 / 70.086
  const uint32_t now = ClockNow();
  if (g.last_retrace_clock != 0) {
    const uint32_t frames = (now - g.last_retrace_clock + kClocksPerFrame / 2) / kClocksPerFrame;
    if (frames > 1) g.missed[Phase(g.retraces)] += frames - 1;
    if (frames > 1 && Phase(g.retraces) != 0) {
      if (TicksTaken() != g.last_retrace_ticks) g.missed_with_tick += frames - 1;
      ++g.miss_gaps[frames - 2 < 3 ? frames - 2 : 3];
    }
  }
  g.last_retrace_clock = now;
  g.last_retrace_ticks = TicksTaken();
}

// The conventional memory that the program holds: every block of the DOS
// memory chain that the program owns, with its 16-byte header, but for the
// probe's own log block.
uint32_t MemoryHeld() {
  Regs r;
  r.ax = 0x5200;  // the list of lists at ES:BX; the first block's segment before it
  Int<0x21>(r);
  const uint16_t es = r.es;
  const uint16_t bx = static_cast<uint16_t>(r.bx);
  const uint16_t psp = OwnSegment();
  const uint16_t log_block = static_cast<uint16_t>(((static_cast<uint32_t>(psp) << 4) + Offset(g.fm)) >> 4);
  uint32_t bytes = 0;
  for (uint16_t mcb = FarPeekWord(es, static_cast<uint16_t>(bx - 2));;) {
    const uint8_t kind = FarPeek(mcb, 0);
    const uint16_t owner = FarPeekWord(mcb, 1);
    const uint16_t size = FarPeekWord(mcb, 3);
    if (owner == psp && static_cast<uint16_t>(mcb + 1) != log_block) bytes += (static_cast<uint32_t>(size) + 1) * 16;
    if (kind != 'M') break;
    mcb = static_cast<uint16_t>(mcb + size + 1);
  }
  return bytes;
}

// A key taken from the BIOS keyboard buffer since the last retrace: an
// Escape is noted with the retrace that the frame taking it had waited for.
void NoteKeysTaken() {
  const uint16_t head = BiosWord(0x1A);
  if (head == g.last_key_head) return;
  if (BiosWord(g.last_key_head) == 0x011B && g.escape_count < 4) g.escapes[g.escape_count++] = g.retraces - 1;
  g.last_key_head = head;
}

// DOS files through INT 21h; `append` opens an existing file at its end.
uint16_t Create(const char* name, bool append) {
  Regs r;
  if (append) {
    r.ax = 0x3D01;
    r.dx = Offset(name);
    Int<0x21>(r);
    if (!r.carry) {
      const uint32_t handle = r.ax & 0xFFFF;
      r = Regs{};
      r.ax = 0x4202;
      r.bx = handle;
      Int<0x21>(r);
      return static_cast<uint16_t>(handle);
    }
  }
  r = Regs{};
  r.ax = 0x3C00;
  r.dx = Offset(name);
  Int<0x21>(r);
  return r.carry ? 0xFFFF : static_cast<uint16_t>(r.ax);
}

// Writes count bytes from segment:offset.
void WriteFar(uint16_t handle, uint16_t segment, uint16_t offset, uint16_t count) {
  Regs r;
  r.ax = 0x4000;
  r.bx = handle;
  r.cx = count;
  r.dx = offset;
  r.ds = segment;
  Int<0x21>(r);
}

void Write(uint16_t handle, const void* data, uint16_t count) {
  WriteFar(handle, OwnSegment(), static_cast<uint16_t>(Offset(data)), count);
}

void Close(uint16_t handle) {
  Regs r;
  r.ax = 0x3E00;
  r.bx = handle;
  Int<0x21>(r);
}

void DumpFrame(uint32_t n) {
  OutByte(0x3C7, 0);
  for (uint8_t& c : g.dac) c = InByte(0x3C9);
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
  if (f != 0xFFFF && g.fm) {
    const uint32_t head = g.fm_count < kFmLog ? g.fm_count : kFmLog;
    const uint32_t linear = (static_cast<uint32_t>(OwnSegment()) << 4) + Offset(g.fm);
    WriteFar(f, static_cast<uint16_t>(linear >> 4), 0, static_cast<uint16_t>(head * sizeof(FmWrite)));
    if (g.fm_count > kFmLog) {
      // The tail ring in order, oldest first.
      const uint32_t beyond = g.fm_count - kFmLog;
      const uint32_t kept = beyond < kFmTail ? beyond : kFmTail;
      for (uint32_t i = 0; i < kept; ++i) {
        const FmWrite w = g.fm_tail[(g.fm_count - kept + i) % kFmTail];
        Write(f, &w, sizeof w);
      }
    }
  }
  if (f != 0xFFFF) Close(f);
  f = Create("RUN.TXT", false);
  if (f == 0xFFFF) return;
  WriteLine(f, "retraces", g.retraces);
  WriteLine(f, "graphics-retraces", g.graphics_retraces);
  WriteLine(f, "first-graphics-retrace", g.first_graphics_retrace);
  WriteLine(f, "first-graphics-bios-tick", g.first_graphics_bios_tick);
  WriteLine(f, "last-retrace-bios-tick", g.last_bios_tick);
  WriteLine(f, "fm-writes", g.fm_count);
  WriteLine(f, "memory-bytes", g.memory_bytes);
  for (uint32_t m : g.missed) WriteLine(f, "missed", m);
  WriteLine(f, "missed-with-tick", g.missed_with_tick);
  for (uint32_t m : g.miss_gaps) WriteLine(f, "miss-gap", m);
  WriteLine(f, "ticks", TicksTaken());
  for (int i = 0; i < g.escape_count; ++i) WriteLine(f, "escape", g.escapes[i]);
  Close(f);
}

uint32_t Number(const char*& p) {
  uint32_t v = 0;
  while (*p >= '0' && *p <= '9') v = v * 10 + static_cast<uint32_t>(*p++ - '0');
  return v;
}

void InputStatus(uint8_t value) {
  if ((value & kRetraceBit) && !(g.last_status & kRetraceBit)) {
    ++g.retraces;
    NoteKeysTaken();
    NoteMissedFrames();
    g.last_bios_tick = BiosTicks();
    if (BiosMode() == 0x13) {
      if (g.graphics_retraces++ == 0) {
        g.memory_bytes = MemoryHeld();
        g.first_graphics_retrace = g.retraces;
        g.first_graphics_bios_tick = g.last_bios_tick;
      }
    }
    for (int i = 0; i < g.dump_count; ++i)
      if (g.dumps[i] == g.retraces) DumpFrame(g.retraces);
    for (int e = 0; e < g.escape_count; ++e)
      for (int i = 0; i < g.after_escape_count; ++i)
        if (g.escapes[e] + g.after_escape[i] == g.retraces) DumpFrame(g.retraces);
  }
  g.last_status = value;
}

void FmPort(uint16_t port, uint8_t value) {
  if (port == 0x388) {
    g.fm_index = value;
    return;
  }
  const FmWrite w{static_cast<uint16_t>(TicksTaken()), g.fm_index, value};
  if (!g.fm) return;
  if (g.fm_count < kFmLog) {
    g.fm[g.fm_count] = w;
  } else {
    g.fm_tail[(g.fm_count - kFmLog) % kFmTail] = w;
  }
  ++g.fm_count;
}

bool TimeOfDay(uint8_t& hour, uint8_t& minute, uint8_t& second, uint8_t& hundredths) {
  if (!g.fixed_time) return false;
  hour = g.time[0];
  minute = g.time[1];
  second = g.time[2];
  hundredths = g.time[3];
  return true;
}

const ProbeHooks kHooks = {InputStatus, FmPort, TimeOfDay};

}  // namespace

void ProbeStart() {
  // The command tail from the PSP: RunProgram, which reads it for
  // CommandTail(), has not run yet.
  char tail[128];
  const uint8_t length = FarPeek(OwnSegment(), 0x80);
  int n = 0;
  for (; n < length && n < 127; ++n) tail[n] = static_cast<char>(FarPeek(OwnSegment(), static_cast<uint16_t>(0x81 + n)));
  tail[n] = 0;
  for (const char* p = tail; *p;) {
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
  g.fm = reinterpret_cast<FmWrite*>(AllocateBlock((kFmLog + kFmTail) * sizeof(FmWrite)));
  if (g.fm) g.fm_tail = g.fm + kFmLog;
  AddExitProc(WriteResults);
  SetProbeHooks(&kHooks);
}

}  // namespace pc::dos

// The program's run on DOS: start (in flat real mode for a program with
// graphics), exit procedures, halt with a status
// through INT 21h function 4Ch, run-time errors, the command tail and the
// program's own path, interrupt vectors.
#include "pc/run.h"

#include <cstdint>

#include "pc/console.h"
#include "pc/dos/dos.h"
#include "pc/dos/program.h"
#include "pc/programstate.h"

extern "C" {
void BreakHandler();
void CriticalErrorHandler();
int DosEnterFlatRealMode();  // flatmode.asm
}

namespace pc::dos {
// Defined only by a test build of the layer (tests/dos/screendump.cpp): called at the
// very end of a run, after the exit procedures and the error report.
[[gnu::weak]] void AtVeryEnd();
}  // namespace pc::dos

namespace pc {

namespace {

struct DosRun {
  RunState run;  // exit procedures, a recorded run-time error
  bool ending;   // Halt has begun: a Halt from an exit procedure ends only that one
  bool break_report_at_end;  // "^C" after the exit procedures (see CheckBreak)
  uint8_t status;
  dos::FarPointer old_break_vector;
  // The command tail (at most 127 characters) and the program's path.
  char command_tail[128];
  char program_path[256];
};
DosRun g_run;

void ReadCommandTail() {
  const uint16_t psp = dos::OwnSegment();
  const uint8_t length = dos::FarPeek(psp, 0x80);
  int n = 0;
  for (int i = 0; i < length && i < 127; ++i) {
    const char c = static_cast<char>(dos::FarPeek(psp, static_cast<uint16_t>(0x81 + i)));
    if (c == '\r') break;
    g_run.command_tail[n++] = c;
  }
  g_run.command_tail[n] = 0;
}

// Behind the environment's strings (each zero-terminated, the last one
// followed by a second zero) come a word count and the program's full path.
void ReadProgramPath() {
  const uint16_t environment = dos::FarPeekWord(dos::OwnSegment(), 0x2C);
  uint16_t at = 0;
  while (at < 0x7FF0 && (dos::FarPeek(environment, at) != 0 || dos::FarPeek(environment, at + 1) != 0)) ++at;
  at = static_cast<uint16_t>(at + 2);
  if (dos::FarPeekWord(environment, at) < 1) return;
  at = static_cast<uint16_t>(at + 2);
  for (int i = 0; i < 255; ++i) {
    const char c = static_cast<char>(dos::FarPeek(environment, static_cast<uint16_t>(at + i)));
    if (c == 0) break;
    g_run.program_path[i] = c;
  }
}

void PutDecimal3(char* out, uint16_t v) {
  out[0] = static_cast<char>('0' + v / 100 % 10);
  out[1] = static_cast<char>('0' + v / 10 % 10);
  out[2] = static_cast<char>('0' + v % 10);
}

void PutHex4(char* out, uint16_t v) {
  for (int i = 0; i < 4; ++i) out[i] = "0123456789ABCDEF"[(v >> (12 - 4 * i)) & 15];
}

// "Runtime error NNN at SSSS:OOOO." with the offset of the failing call in
// the program's segment; the segment part is relative to the program, 0000.
void ReportRunError() {
  char text[] = "Runtime error 000 at 0000:0000.\r\n";
  PutDecimal3(text + 14, g_run.run.error_code % 1000);
  PutHex4(text + 26, static_cast<uint16_t>(g_run.run.error_place));
  WriteStandardOutput(text, sizeof text - 1);
}

}  // namespace

void AddExitProc(ExitProc proc) {
  if (g_run.run.exit_proc_count < RunState::kExitProcs) g_run.run.exit_procs[g_run.run.exit_proc_count++] = proc;
}

void Halt(uint8_t status) {
  if (!g_run.ending) {
    g_run.ending = true;
    g_run.status = status;
  }
  while (g_run.run.exit_proc_count > 0) g_run.run.exit_procs[--g_run.run.exit_proc_count]();
  if (g_run.break_report_at_end) {
    g_run.break_report_at_end = false;
    ConsoleTeletype("^C\r\n", 4);
  }
  if (g_run.run.error) {
    g_run.run.error = false;
    ReportRunError();
  }
  if (dos::AtVeryEnd) dos::AtVeryEnd();
  if (g_run.old_break_vector.segment != 0) {  // RunProgram has taken the vector and the timer
    dos::StopTimer();
    dos::SetVector(0x1B, g_run.old_break_vector);
  }
  dos::Regs r;
  r.ax = 0x4C00u | g_run.status;
  dos::Int<0x21>(r);
  __builtin_unreachable();
}

void RunError(uint16_t code) {
  const uint32_t caller = dos::Offset(__builtin_return_address(0));
  if (!g_run.ending) {
    g_run.run.error = true;
    g_run.run.error_code = code;
    g_run.run.error_place = static_cast<uint16_t>(caller);
  }
  Halt(static_cast<uint8_t>(code));
}

const char* CommandTail() { return g_run.command_tail; }
const char* ProgramPath() { return g_run.program_path; }

void WriteStandardOutput(const char* text, size_t n) { dos::WriteHandle1(text, n); }

namespace dos {

void WriteBreakReportAtEnd() { g_run.break_report_at_end = true; }

void WriteHandle1(const char* text, size_t n) {
  while (n > 0) {
    Regs r;
    r.ax = 0x4000;
    r.bx = 1;
    r.cx = n;
    r.dx = Offset(text);
    Int<0x21>(r);
    if (r.carry || r.ax == 0) return;
    text += r.ax;
    n -= r.ax;
  }
}

FarPointer GetVector(uint8_t number) {
  Regs r;
  r.ax = 0x3500u | number;
  Int<0x21>(r);
  return FarPointer{static_cast<uint16_t>(r.bx), r.es};
}

void SetVector(uint8_t number, FarPointer to) {
  Regs r;
  r.ax = 0x2500u | number;
  r.ds = to.segment;
  r.dx = to.offset;
  Int<0x21>(r);
}

FarPointer OwnHandler(void (*handler)()) {
  return FarPointer{static_cast<uint16_t>(Offset(reinterpret_cast<const void*>(handler))), OwnSegment()};
}

void RunProgram(void (*entry)()) {
  ReadCommandTail();
  ReadProgramPath();
  // INT 1Bh is the BIOS's and must be given back at the end; DOS itself
  // restores 23h and 24h from the PSP when the program ends.
  g_run.old_break_vector = GetVector(0x1B);
  SetVector(0x1B, OwnHandler(BreakHandler));
  SetVector(0x23, OwnHandler(BreakHandler));
  SetVector(0x24, OwnHandler(CriticalErrorHandler));
  StartTimer();
  ConsoleStart();
  entry();
  Halt(0);
}

namespace {

// The BIOS's display combination (INT 10h 1A00h) answers with AL = 1Ah on a
// VGA or MCGA BIOS and names the active display in BL: 07h/08h a VGA (mono,
// colour), 0Bh/0Ch an MCGA. EGA, CGA, Hercules and Tandy BIOSes do not know
// the call.
bool HaveVga() {
  Regs r;
  r.ax = 0x1A00;
  Int<0x10>(r);
  const uint8_t active = static_cast<uint8_t>(r.bx);
  return (r.ax & 0xFF) == 0x1A && (active == 0x07 || active == 0x08 || active == 0x0B || active == 0x0C);
}

[[noreturn]] void EndBeforeStart(const char* message, size_t n) {
  WriteHandle1(message, n);
  Regs r;
  r.ax = 0x4C01;
  Int<0x21>(r);
  __builtin_unreachable();
}

}  // namespace

void RunFlatProgram(void (*entry)()) {
  // Without VGA the first wait for the retrace bit may never end (port 3DAh
  // of a Hercules card always reads FFh): say so before the screen changes.
  if (!HaveVga()) {
    static const char kMessage[] = "This program needs a VGA display.\r\n";
    EndBeforeStart(kMessage, sizeof kMessage - 1);
  }
  if (DosEnterFlatRealMode() != 0) {
    static const char kMessage[] =
        "This program needs the processor in real mode, but a memory manager runs DOS in\r\n"
        "virtual 8086 mode (EMM386, QEMM or the like). Start DOS without it and try again.\r\n";
    EndBeforeStart(kMessage, sizeof kMessage - 1);
  }
  RunProgram(entry);
}

}  // namespace dos

}  // namespace pc

extern "C" {
// Called for a pure virtual function; the programs have none.
void __cxa_pure_virtual() { pc::RunError(211); }
}

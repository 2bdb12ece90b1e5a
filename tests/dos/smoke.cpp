// The smallest DOS program of the layer: start-up, .bss, constructors, the
// command tail, the program's path, output through DOS and an exit status.
// It writes "tail=[...]" "path=...EXE" "bss=0 ctor=1" as lines, then
// "cli=0 0 sti=1": the interrupt flag after a millisecond wait and after a
// read of the time of day inside a DisableInterrupts section (both still
// off) and after it ends (on); and ends with the status given as the first
// word of its tail (0-255).
#include <cstring>

#include "pc/dos/dos.h"
#include "pc/dos/program.h"
#include "pc/ports.h"
#include "pc/run.h"
#include "pc/timer.h"

namespace {

struct Constructed {
  int value;
  Constructed() : value(pc::CommandTail() == nullptr ? 2 : 1) {}
};
Constructed g_constructed;
char g_zeroed[512];

void Say(const char* text) { pc::WriteStandardOutput(text, std::strlen(text)); }

void Smoke() {
  Say("tail=[");
  Say(pc::CommandTail());
  Say("]\r\npath=");
  const char* path = pc::ProgramPath();
  const size_t n = std::strlen(path);
  Say(n >= 9 && std::memcmp(path + n - 9, "SMOKE.EXE", 9) == 0 ? "SMOKE.EXE" : path);
  int nonzero = 0;
  for (char c : g_zeroed) nonzero += c != 0;
  Say(nonzero == 0 ? "\r\nbss=0" : "\r\nbss=dirty");
  Say(g_constructed.value == 1 ? " ctor=1\r\n" : " ctor=missing\r\n");
  pc::DisableInterrupts();
  pc::WaitMs(2);
  const bool after_wait = pc::dos::InterruptsEnabled();
  uint8_t hour, minute, second, hundredths;
  pc::GetTimeOfDay(hour, minute, second, hundredths);
  const bool after_time = pc::dos::InterruptsEnabled();
  pc::EnableInterrupts();
  Say(after_wait ? "cli=1" : "cli=0");
  Say(after_time ? " 1" : " 0");
  Say(pc::dos::InterruptsEnabled() ? " sti=1\r\n" : " sti=0\r\n");
  int status = 0;
  for (const char* p = pc::CommandTail(); *p; ++p)
    if (*p >= '0' && *p <= '9') status = status * 10 + (*p - '0');
  pc::Halt(static_cast<uint8_t>(status));
}

}  // namespace

extern "C" void DosMain() { pc::dos::RunProgram(Smoke); }

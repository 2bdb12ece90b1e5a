#include "pc/run.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>

#include "pc/console.h"
#include "pc/machine.h"

namespace pc {

namespace {

struct RunState {
  ExitProc exit_procs[8] = {};
  int exit_proc_count = 0;
  bool error = false;
  uint16_t error_code = 0;
  uint32_t error_place = 0;
};
RunState g_run;
uint32_t g_run_number = 0;

void RunExitProcs() {
  while (g_run.exit_proc_count > 0) {
    const ExitProc proc = g_run.exit_procs[--g_run.exit_proc_count];
    try {
      proc();
    } catch (const ProgramExit&) {
      // An exit procedure that halts again ends only itself.
    }
  }
}

void ReportRunError() {
  char text[48];
  const int n = std::snprintf(text, sizeof text, "Runtime error %03u at %04X:%04X.\r\n", g_run.error_code % 1000,
                              g_run.error_place >> 16 & 0xFFFF, g_run.error_place & 0xFFFF);
  WriteStandardOutput(text, static_cast<size_t>(n));
}

}  // namespace

uint32_t ProgramRunNumber() { return g_run_number; }

void AddExitProc(ExitProc proc) {
  if (g_run.exit_proc_count < 8) g_run.exit_procs[g_run.exit_proc_count++] = proc;
}

void RunError(uint16_t code) {
  void* caller = __builtin_return_address(0);
  Dl_info info{};
  uintptr_t offset = reinterpret_cast<uintptr_t>(caller);
  if (dladdr(caller, &info) && info.dli_fbase) offset -= reinterpret_cast<uintptr_t>(info.dli_fbase);
  g_run.error = true;
  g_run.error_code = code;
  g_run.error_place = static_cast<uint32_t>(offset);
  throw ProgramExit{static_cast<uint8_t>(code)};
}

uint8_t RunProgram(Machine& m, void (*entry)()) {
  Machine::SetCurrent(&m);
  g_run = RunState{};
  ++g_run_number;
  uint8_t status = 0;
  try {
    ConsoleStart();
    entry();
  } catch (const ProgramExit& e) {
    status = e.status;
  }
  RunExitProcs();
  if (g_run.error) ReportRunError();
  return status;
}

}  // namespace pc

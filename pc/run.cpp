#include "pc/run.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <exception>

#include "pc/console.h"
#include "pc/machine.h"

namespace pc {

namespace {

RunState& Run() { return Machine::Current()->ProgramRun(); }

// Runs the exit procedures, last added first. One that halts ends only
// itself; one cut off by the backend ends only itself too, and the first
// such end is kept in `cut` for the caller.
void RunExitProcs(std::exception_ptr& cut) {
  RunState& run = Run();
  while (run.exit_proc_count > 0) {
    const ExitProc proc = run.exit_procs[--run.exit_proc_count];
    try {
      proc();
    } catch (const ProgramExit&) {
    } catch (...) {
      if (!cut) cut = std::current_exception();
    }
  }
}

void ReportRunError() {
  const RunState& run = Run();
  char text[48];
  const int n = std::snprintf(text, sizeof text, "Runtime error %03u at %04X:%04X.\r\n", run.error_code % 1000,
                              run.error_place >> 16 & 0xFFFF, run.error_place & 0xFFFF);
  WriteStandardOutput(text, static_cast<size_t>(n));
}

}  // namespace

void AddExitProc(ExitProc proc) {
  RunState& run = Run();
  if (run.exit_proc_count < RunState::kExitProcs) run.exit_procs[run.exit_proc_count++] = proc;
}

void RunError(uint16_t code) {
  void* caller = __builtin_return_address(0);
  Dl_info info{};
  uintptr_t offset = reinterpret_cast<uintptr_t>(caller);
  if (dladdr(caller, &info) && info.dli_fbase) offset -= reinterpret_cast<uintptr_t>(info.dli_fbase);
  RunState& run = Run();
  run.error = true;
  run.error_code = code;
  run.error_place = static_cast<uint32_t>(offset);
  throw ProgramExit{static_cast<uint8_t>(code)};
}

uint8_t RunProgram(Machine& m, void (*entry)()) {
  Machine::SetCurrent(&m);
  m.ProgramRun() = RunState{};
  uint8_t status = 0;
  std::exception_ptr cut;  // the backend's own end of the run, passed on
  try {
    ConsoleStart();
    entry();
  } catch (const ProgramExit& e) {
    status = e.status;
  } catch (...) {
    cut = std::current_exception();
  }
  RunExitProcs(cut);
  if (m.ProgramRun().error) ReportRunError();
  m.EndDisabledSection();
  if (cut) std::rethrow_exception(cut);
  return status;
}

}  // namespace pc

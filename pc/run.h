// Running a program on a machine, and the ways it ends: a return from its
// entry (status 0), Halt (any status), a run-time error or the break key.
// Exit procedures run on every one of these ends, last added first, and on a
// run that its backend cuts off (the headless frame limit) as well.
#pragma once
#include <cstdint>

namespace pc {

class Machine;

using ExitProc = void (*)();
void AddExitProc(ExitProc proc);

// Stops the program with "Runtime error NNN at SSSS:OOOO." and a line end on
// standard output, and NNN as the exit status. The place is the failing
// call's offset in the program image.
[[noreturn]] void RunError(uint16_t code);

// Runs entry() on m from a fresh console start; returns the exit status.
// Every way out runs the exit procedures, writes a recorded run-time error's
// report and ends a disabled section left open (the audio lock is free
// again). A backend's own end (any exception other than a program exit) is
// passed on to the caller after that.
uint8_t RunProgram(Machine& m, void (*entry)());

// What a program run keeps, held by its machine (plain data).
struct RunState {
  static constexpr int kExitProcs = 8;
  ExitProc exit_procs[kExitProcs] = {};
  int exit_proc_count = 0;
  bool error = false;
  uint16_t error_code = 0;
  uint32_t error_place = 0;
};

}  // namespace pc

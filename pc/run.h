// Running a program on a machine, and the ways it ends: a return from its
// entry (status 0), Halt (any status), a run-time error or the break key.
// Exit procedures run on every one of these ends, last added first.
#pragma once
#include <cstdint>

namespace pc {

class Machine;

using ExitProc = void (*)();
void AddExitProc(ExitProc proc);

// Counts the programs that RunProgram has started: code that keeps state from
// one run to the next (a registered exit procedure) can tell a new run.
uint32_t ProgramRunNumber();

// Stops the program with "Runtime error NNN at SSSS:OOOO." and a line end on
// standard output, and NNN as the exit status. The place is the failing
// call's offset in the program image.
[[noreturn]] void RunError(uint16_t code);

// Runs entry() on m from a fresh console start; returns the exit status.
uint8_t RunProgram(Machine& m, void (*entry)());

}  // namespace pc

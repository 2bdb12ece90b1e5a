// The program's run as every platform gives it to the programs: its command
// line, standard output, and the ways it ends: a return from its entry
// (status 0), Halt (any status), a run-time error or the break key. Exit
// procedures run on every one of these ends, last added first (natively also
// on a run that its backend cuts off, such as the headless frame limit). How
// a platform starts a program: pc::RunProgram natively (pc/machine.h),
// pc::dos::RunProgram on DOS (pc/dos/program.h).
#pragma once
#include <cstddef>
#include <cstdint>

namespace pc {

using ExitProc = void (*)();
// At most 8 are kept; more are not added.
void AddExitProc(ExitProc proc);

// Ends the program with `status` (INT 21h 4Ch) after the exit procedures; a
// Halt inside an exit procedure ends only that procedure.
[[noreturn]] void Halt(uint8_t status);

// Stops the program with "Runtime error NNN at SSSS:OOOO." and a line end on
// standard output, and NNN as the exit status. The place is the failing
// call's offset in the program image.
[[noreturn]] void RunError(uint16_t code);

const char* ProgramPath();  // the started program's full path ("" when unknown)
const char* CommandTail();  // the words after the program's name

// DOS standard output (handle 1), which shows on the screen through the BIOS
// teletype when it is not redirected.
void WriteStandardOutput(const char* text, size_t n);

}  // namespace pc

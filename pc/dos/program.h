// The entry of a DOS program: its DOS main (one line beside the program's
// native main) defines DosMain, which start-up calls, as
//   extern "C" void DosMain() { pc::dos::RunProgram(collection::TavroMain); }
#pragma once

namespace pc::dos {

// Takes over from start-up: command tail, own path, break and critical-error
// handlers, the timer for millisecond waits, the console; then runs entry()
// and ends the program with status 0 (Halt), as a return from it does.
[[noreturn]] void RunProgram(void (*entry)());

// RunProgram in flat real mode (flatmode.asm), for a program that uses
// graphics memory and DOS blocks through plain pointers (pc/video.h,
// pc/memory.h). Without a VGA display, or under a V86-mode memory manager,
// where flat real mode cannot be had, it writes why and ends the program with
// status 1 before anything else happens.
[[noreturn]] void RunFlatProgram(void (*entry)());

}  // namespace pc::dos

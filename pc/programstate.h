// What every platform keeps of the program's run for the code that they share
// (pc/consolecommon.cpp, and the run's end as each platform builds it): the
// console's state and the run's. Plain data, held by the emulated machine
// natively and by the DOS layer in its own globals; no program includes this.
#pragma once
#include <cstdint>

#include "pc/run.h"

namespace pc {

// What the console keeps between calls.
struct ConsoleState {
  uint8_t attribute = 0x07;  // of the text written
  uint8_t pending_scan = 0;  // the second half of an extended key
  bool scan_pending = false;
};
// The console state of the program now running: its machine's natively,
// the DOS layer's own on DOS.
ConsoleState& ConsoleStateOfRun();

// What a program run keeps: its exit procedures and a recorded run-time error.
struct RunState {
  static constexpr int kExitProcs = 8;
  ExitProc exit_procs[kExitProcs] = {};
  int exit_proc_count = 0;
  bool error = false;
  uint16_t error_code = 0;
  uint32_t error_place = 0;
};

}  // namespace pc

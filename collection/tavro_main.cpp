// tavro as a shell runs it: the program on an emulated PC whose screen is the terminal.
#include <cstdio>
#include <string>

#include "collection/tavro.h"
#include "pc/machine.h"
#include "pc/run.h"
#include "pc/terminal/terminal.h"

int main(int argc, char** argv) {
  pc::TerminalBackend backend;
  pc::Machine machine(backend);
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  // A tail cut short could name another file: refuse it whole.
  if (tail.size() >= pc::Machine::kCommandTailBytes) {
    std::fprintf(stderr, "tavro: the command line is too long\n");
    return 1;
  }
  machine.SetCommandTail(tail.c_str());
  machine.SetProgramPath(argv[0]);
  machine.UseRealTimeOfDay(true);
  backend.Begin(machine);
  const uint8_t status = pc::RunProgram(machine, collection::TavroMain);
  backend.Restore(machine);
  return status;
}

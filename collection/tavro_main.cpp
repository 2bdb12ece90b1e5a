// tavro as a shell runs it: the program on an emulated PC whose screen is the terminal.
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
  machine.SetCommandTail(tail.c_str());
  machine.SetProgramPath(argv[0]);
  machine.UseRealTimeOfDay(true);
  backend.Begin(machine);
  const uint8_t status = pc::RunProgram(machine, collection::TavroMain);
  backend.Restore(machine);
  return status;
}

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
    // The command tail is words between blanks: an argument that holds a
    // blank or a control character (or none at all) would become other
    // words, and so name other files. DOS never passes one; refuse it.
    const std::string word = argv[i];
    const char* what = word.empty() ? "is empty" : nullptr;
    std::string shown;  // control characters as ^A .. ^_, so the message shows them
    for (const char c : word) {
      if (c == ' ' && !what) what = "holds a space";
      if (static_cast<unsigned char>(c) < 0x20) {
        if (!what) what = "holds a control character";
        shown += '^';
        shown += static_cast<char>(c + 0x40);
      } else {
        shown += c;
      }
    }
    if (what) {
      std::fprintf(stderr,
                   "tavro: argument %d \"%s\" %s; the command line is split into words at blanks"
                   " and control characters, so it cannot name a file\n",
                   i, shown.c_str(), what);
      return 1;
    }
    if (i > 1) tail += ' ';
    tail += word;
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

// The native tavro for the comparison with TAVRO.EXE in DOSBox: the same
// program on the headless machine, run in the current directory with the
// arguments given, its exit status returned; the text screen at the end is
// written to DUMP as TAVROT.EXE writes SCREEN.DMP (4000 bytes of text
// memory, the cursor's row and column, 1 when it is hidden). With --break
// first, the break key is down when the program starts (as CTRLC.COM
// leaves a Ctrl-C waiting for TAVROT.EXE).
//   tavro_native [--break] DUMP [ARGUMENTS...]
#include <cstdio>
#include <string>

#include "collection/tavro.h"
#include "pc/headless/headless.h"
#include "pc/machine.h"
#include "pc/run.h"

int main(int argc, char** argv) {
  const bool press_break = argc > 1 && std::string(argv[1]) == "--break";
  if (press_break) {
    --argc;
    ++argv;
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: tavro_native [--break] DUMP [ARGUMENTS...]\n");
    return 1;
  }
  std::string tail;
  for (int i = 2; i < argc; ++i) tail += std::string(" ") + argv[i];
  pc::HeadlessRun run;
  pc::Machine& machine = run.machine();
  machine.SetCommandTail(tail.c_str());
  machine.SetProgramPath("C:\\TAVRO.EXE");
  if (press_break) run.backend().ScriptBreak(0);
  const int status = run.Run(collection::TavroMain);
  const pc::Vga& v = machine.Video();
  const uint8_t cursor[3] = {v.cursor_row, v.cursor_column, static_cast<uint8_t>(v.CursorVisible() ? 0 : 1)};
  FILE* dump = std::fopen(argv[1], "wb");
  if (!dump || std::fwrite(v.Text(), 1, pc::Vga::kTextBytes, dump) != pc::Vga::kTextBytes ||
      std::fwrite(cursor, 1, 3, dump) != 3 || std::fclose(dump) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return status;
}

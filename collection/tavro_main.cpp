// tavro as a shell runs it: the program on an emulated PC whose screen is the terminal.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "collection/tavro.h"
#include "pc/machine.h"
#include "pc/run.h"
#include "pc/terminal/terminal.h"

namespace {

// TAVRO.DOC as installed beside the program (bin/../share/doc/...), or in
// the source tree for a program run from its build folder; empty if neither.
std::string TavroDoc() {
  char self[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    std::string path(self, static_cast<size_t>(n));
    path = path.substr(0, path.rfind('/') + 1) + TAVRO_DOC_FROM_BIN;
    char real[4096];
    if (access(path.c_str(), R_OK) == 0 && realpath(path.c_str(), real)) return real;
  }
  return access(TAVRO_DOC_SOURCE, R_OK) == 0 ? TAVRO_DOC_SOURCE : "";
}

// List mode, and the list is not there: the screen says "please read
// TAVRO.DOC" as DOS users know it; here is where that file is.
void PointAtTheDoc(int argc, char** argv, uint8_t status) {
  const bool list_mode = argc >= 2 && (argc == 2 || argv[2][0] != '+');
  if (status != 2 || !list_mode || access("tavro.lst", F_OK) == 0 || access("TAVRO.LST", F_OK) == 0) return;
  const std::string doc = TavroDoc();
  if (!doc.empty()) std::fprintf(stderr, "tavro: TAVRO.DOC tells what tavro.lst holds: %s\n", doc.c_str());
}

}  // namespace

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
  PointAtTheDoc(argc, argv, status);
  return status;
}

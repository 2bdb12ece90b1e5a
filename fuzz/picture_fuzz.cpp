// libFuzzer target for the picture reader: the input is a whole program file.
// The reader must stop with a run-time error report or decode into graphics
// memory; it must never crash or write outside that memory's 64 KiB.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz/scratchfile.h"
#include "intro/display.h"
#include "pc/headless/headless.h"
#include "pc/machine.h"
#include "pc/run.h"

namespace {

void ReadPictureProgram() {
  SetGraphicsMode();
  ReadPicture();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* path = fuzzsupport::ScratchFile("program.bin");
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) std::abort();
  if (size && write(fd, data, size) != static_cast<ssize_t>(size)) std::abort();
  close(fd);

  // The run time leaves the file open when it stops the program, as DOS
  // does; close what this run left behind so long sessions keep their handles.
  const int first_free = dup(0);
  close(first_free);

  static pc::HeadlessBackend backend;
  static pc::Machine machine(backend);
  machine.SetProgramPath(path);
  const uint8_t status = pc::RunProgram(machine, ReadPictureProgram);
  if (status != 0 && status != 100 && status != 2) std::abort();  // only I/O errors may stop it
  for (int f = first_free; f < first_free + 4; ++f) close(f);
  return 0;
}

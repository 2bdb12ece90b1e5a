// For the tests only, linked into a test build of a program (TAVROT.EXE):
// at the very end of the run, the text screen as DOS shows it is written to
// SCREEN.DMP in the current directory: the 4000 bytes at B800h:0000, then
// the cursor's row and column (0-based) and 1 when it is hidden, else 0.
#include <cstdint>

#include "pc/dos/dos.h"
#include "pc/hostfile.h"
#include "pc/video.h"

namespace pc::dos {

void AtVeryEnd() {
  static uint8_t dump[4003];
  FarCopy(OwnSegment(), Offset(dump), kTextSegment, 0, 4000);
  uint8_t start_line, end_line;
  BiosReadCursor(0, dump[4000], dump[4001], start_line, end_line);
  dump[4002] = (start_line & 0x20) ? 1 : 0;
  int handle;
  if (host::CreateEmpty("SCREEN.DMP", handle) != 0) return;
  host::Write(handle, dump, sizeof dump);
  host::Close(handle);
}

}  // namespace pc::dos

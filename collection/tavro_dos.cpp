// tavro as a real DOS program (TAVRO.EXE): the same program on the PC itself.
#include "collection/tavro.h"
#include "pc/dos/program.h"

extern "C" void DosMain() { pc::dos::RunProgram(collection::TavroMain); }

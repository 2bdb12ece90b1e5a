// The test build of BBSINTRO.EXE: the product with the probe watching it.
#include "intro/intro.h"
#include "pc/dos/program.h"
#include "pc/dos/probe.h"

extern "C" void DosMain() {
  pc::dos::ProbeStart();
  pc::dos::RunFlatProgram(BbsIntroMain);
}

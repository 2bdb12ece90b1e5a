// BBSINTRO.EXE's entry on DOS: the intro in flat real mode.
#include "intro/intro.h"
#include "pc/dos/program.h"

extern "C" void DosMain() { pc::dos::RunFlatProgram(BbsIntroMain); }

// The intro's costs: the scene's work for one frame of the frame loop, and a
// whole run on the headless machine.
#include <benchmark/benchmark.h>

#include <cstring>

#include "intro/display.h"
#include "intro/intro.h"
#include "intro/scene.h"
#include "pc/console.h"
#include "pc/headless/headless.h"
#include "pc/machine.h"
#include "pc/memory.h"
#include "pc/run.h"

namespace {

// One frame's scene work as the frame loop does it, without the retrace wait
// and the copy to the screen: project, clear the band, draw, logo, scroller, erase.
void BM_SceneFrame(benchmark::State& state) {
  pc::HeadlessBackend backend;
  pc::Machine m(backend);
  m.SetProgramPath(INTRO_PROGRAM_BIN);
  pc::Machine::SetCurrent(&m);
  pc::ConsoleStart();
  BackBuffer = pc::AllocateBlock(kScreenBytes);
  std::memset(BackBuffer, 0, kScreenBytes);
  SetGraphicsMode();
  ReadPicture();
  CutSprites();
  ScrollText[0] = 0;
  for (const char* t = "DEEP ORBIT BBS @ "; *t; ++t) ScrollText[++ScrollText[0]] = static_cast<uint8_t>(*t);
  ScrollIndex = ScrollColumn = 1;
  SpawnStars();
  for (auto _ : state) {
    ProjectStars();
    ClearLogoBand(71);
    DrawStars();
    DrawLogo(71);
    ScrollStep();
    AdvanceStars();
    EraseStars();
    benchmark::DoNotOptimize(BackBuffer[90 * 320 + 160]);
  }
  pc::ReleaseBlock(BackBuffer);
  BackBuffer = nullptr;
  pc::Machine::SetCurrent(nullptr);
}
BENCHMARK(BM_SceneFrame)->Unit(benchmark::kMicrosecond);

// A whole run without a sound card, Escape in frame 700: about 1220 frames.
void BM_HeadlessFullRun(benchmark::State& state) {
  int64_t frames = 0;
  for (auto _ : state) {
    pc::HeadlessRun run;
    run.machine().SetProgramPath(INTRO_PROGRAM_BIN);
    run.backend().ScriptKey(700, pc::kKeyEscape);
    if (run.Run(BbsIntroMain) != 0) state.SkipWithError("the run failed");
    frames = run.backend().FramesShown();
  }
  state.counters["frames"] = static_cast<double>(frames);
}
BENCHMARK(BM_HeadlessFullRun)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

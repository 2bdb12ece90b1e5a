// The FM player kit's cost: its worst tick, an average tick of the intro's
// module, and the whole audio path (chip and ticks) as a share of one core.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "intro/hsckit.h"
#include "intro/hscmodule.h"
#include "pc/adlibcard.h"
#include "pc/headless/headless.h"
#include "pc/machine.h"

namespace {

constexpr int kPatternBytes = 1152;
constexpr int kPatterns = 0x633;

struct KitMachine {
  pc::HeadlessBackend backend;
  pc::Machine machine{backend};
  pc::AdlibCard card;

  explicit KitMachine(const uint8_t* module) {
    machine.AttachCard(&card);
    pc::Machine::SetCurrent(&machine);
    HscKitRegisters start;
    start.ah = kHscStart;
    start.es_si = module;
    HscKitEntry(start);
  }
  ~KitMachine() {
    HscKitRegisters stop;
    stop.ah = kHscStop;
    HscKitEntry(stop);
    pc::Machine::SetCurrent(nullptr);
  }
};

// Every tick a row in which all nine channels change instrument (0-8 and
// 9-17 in turn, all with fine tune), so each channel sends 16 registers.
std::vector<uint8_t> WorstCaseModule() {
  std::vector<uint8_t> m(kPatterns + 2 * kPatternBytes, 0);
  for (int i = 0; i < 18; ++i) {
    for (int b = 0; b < 11; ++b) m[i * 12 + b] = static_cast<uint8_t>(i + b);
    m[i * 12 + 11] = 0x30;
  }
  for (int p = 0; p < 51; ++p) m[0x600 + p] = 0xFF;
  m[0x600] = 0;
  m[0x601] = 1;
  m[0x602] = 0x81;
  uint8_t* p0 = &m[kPatterns];
  p0[1] = 0xF0;  // speed 1
  p0[3] = 0x01;  // and on to pattern 1
  uint8_t* p1 = &m[kPatterns + kPatternBytes];
  for (int row = 0; row < 64; ++row) {
    for (int c = 0; c < 9; ++c) {
      p1[row * 18 + c * 2] = 0x80;
      p1[row * 18 + c * 2 + 1] = static_cast<uint8_t>(c + (row % 2) * 9);
    }
  }
  return m;
}

void BM_WorstTick(benchmark::State& state) {
  const std::vector<uint8_t> module = WorstCaseModule();
  KitMachine km(module.data());
  const pc::InterruptHandler tick = km.machine.TickVector();
  tick();
  tick();  // now on pattern 1
  int64_t writes = 0;
  km.backend.OnChipWrite([&](int64_t, uint8_t, uint8_t) { ++writes; });
  for (auto _ : state) tick();
  state.counters["writes_per_tick"] = static_cast<double>(writes) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_WorstTick);

void BM_AverageTickOfTheIntroModule(benchmark::State& state) {
  KitMachine km(HscModule);
  const pc::InterruptHandler tick = km.machine.TickVector();
  for (auto _ : state) tick();
}
BENCHMARK(BM_AverageTickOfTheIntroModule);

// 60 s of the intro's music rendered as the audio callback renders it.
void BM_AudioPath60s(benchmark::State& state) {
  constexpr int kSamples = pc::kChipSampleRateHz * 60;
  KitMachine km(HscModule);
  std::vector<int16_t> block(1024);
  double seconds = 0;
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    for (int done = 0; done < kSamples; done += 1024) km.machine.RenderAudio(block.data(), 1024);
    benchmark::DoNotOptimize(block.data());
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  }
  // Seconds of work per 100 s of music.
  state.counters["core_percent"] = seconds / (60.0 * static_cast<double>(state.iterations())) * 100.0;
}
BENCHMARK(BM_AudioPath60s)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

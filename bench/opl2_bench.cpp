// Speed of the OPL2: 60 s of audio per iteration. Real-time factor = 60 s / time per iteration.
#include <benchmark/benchmark.h>

#include <fstream>
#include <vector>

#include "pc/opl2.h"
#include "tools/oplstream.h"

namespace {

constexpr int kSeconds = 60;
constexpr int kRateHz = pc::kChipSampleRateHz;

// The parser's error text is dropped, so the caller has only the list to go by: BM_NineChannels
// takes an empty one for a missing file.
std::vector<tools::OplEvent> LoadStream(const char* name) {
  std::ifstream in(std::string(OPL2_REFERENCE_DIR) + "/" + name);
  std::vector<tools::OplEvent> events;
  std::string error;
  tools::ParseOplStream(in, &events, &error);
  return events;
}

// `at` is the write position, carried from call to call: register writes take no samples, waits
// render audio. Only waits move it, so a loop until `out` is full needs a stream with a wait above
// zero.
void Play(pc::Opl2& chip, const std::vector<tools::OplEvent>& events, std::vector<int16_t>& out,
          size_t& at) {
  for (const tools::OplEvent& e : events) {
    if (e.write) {
      chip.WriteRegister(e.reg, e.value);
      continue;
    }
    // Clipped to the room left, so the last pass stops exactly at the end of `out`; waits after
    // that render 0 samples.
    const size_t n = std::min<size_t>(e.samples, out.size() - at);
    chip.Generate(out.data() + at, int(n));
    at += n;
  }
}

void SetRealTime(benchmark::State& state) {
  state.SetItemsProcessed(int64_t(state.iterations()) * kSeconds * kRateHz);
  // kIsRate divides by the measured time: 10 iterations are 600 s of audio, and 5 s spent on them
  // give 120.
  state.counters["x_realtime"] = benchmark::Counter(
      double(kSeconds) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// Nine busy channels: the unpaced nine-channel chord (3 s, deep tremolo and vibrato) played 20 times.
void BM_NineChannels(benchmark::State& state) {
  const std::vector<tools::OplEvent> events = LoadStream("nine_channel_chord_unpaced.txt");
  if (events.empty()) {
    state.SkipWithError("nine_channel_chord_unpaced.txt not found");
    return;
  }
  std::vector<int16_t> out(size_t(kSeconds) * kRateHz);
  for (auto _ : state) {
    pc::Opl2 chip;
    chip.Reset();
    size_t at = 0;
    while (at < out.size()) Play(chip, events, out, at);
    benchmark::DoNotOptimize(out.data());
  }
  SetRealTime(state);
}
BENCHMARK(BM_NineChannels)->Unit(benchmark::kMillisecond);

// One held note on channel 0; the other eight channels silent.
void BM_OneChannel(benchmark::State& state) {
  std::vector<int16_t> out(size_t(kSeconds) * kRateHz);
  for (auto _ : state) {
    pc::Opl2 chip;
    chip.Reset();
    // Key-on comes last, in 0xb0, so the note starts with both operators set. 0x32 also holds
    // block 4 and the top bits of F-number 0x244 = 580: 580 * 49716 / 2^16 is about 440 Hz.
    for (auto [reg, value] : {std::pair<uint8_t, uint8_t>{0x20, 0x21}, {0x23, 0x21}, {0x40, 0x10},
                              {0x43, 0x00}, {0x60, 0xf0}, {0x63, 0xf0}, {0x80, 0x07}, {0x83, 0x07},
                              {0xc0, 0x0a}, {0xa0, 0x44}, {0xb0, 0x32}})
      chip.WriteRegister(reg, value);
    chip.Generate(out.data(), int(out.size()));
    benchmark::DoNotOptimize(out.data());
  }
  SetRealTime(state);
}
BENCHMARK(BM_OneChannel)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

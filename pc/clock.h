// Virtual time of the emulated PC.
//
// One unit is 1 / 720,920,363,000 s: the least common unit of the FM chip's
// sample period (72 / 3,579,545 s), the VGA frame of mode 13h (800 x 449 dots
// at 25.175 MHz = 14,368 / 1,007,000 s) and the millisecond, so that all three
// are whole numbers of units and nothing drifts. A signed 64-bit count lasts
// about 148 days.
#pragma once
#include <cstdint>

namespace pc {

using Units = int64_t;

// The FM chip's master clock (the AdLib card's 3.579545 MHz crystal); the chip
// makes one sample every 72 clocks, 49,715.9 a second. A WAV header, which
// takes whole hertz, states the rate as 49,716.
constexpr int kChipClockHz = 3'579'545;
constexpr int kChipClocksPerSample = 72;
constexpr int kChipSampleRateHz = 49'716;
// The VGA frame of mode 13h: 800 x 449 dots at 25.175 MHz, 14,368 / 1,007,000
// s = 1,796 / 125,875 s (70.086 Hz).
constexpr int64_t kFrameSecondsNum = 1'796;
constexpr int64_t kFrameSecondsDen = 125'875;

constexpr Units kUnitsPerSecond = 720'920'363'000;
constexpr Units kUnitsPerMs = kUnitsPerSecond / 1000;      // 720,920,363
constexpr Units kUnitsPerSample = 72LL * 201'400;         // 14,500,800 (49,715.9 Hz)
constexpr Units kUnitsPerFrame = 14'368LL * 715'909;       // 10,286,180,512 (70.086 Hz)
constexpr Units kUnitsPerFrameHalf = kUnitsPerFrame / 2;
// Vertical retrace (the sync pulse seen in bit 3 of port 3DAh) lasts 2 of the
// frame's 449 lines.
constexpr Units kUnitsRetrace = kUnitsPerFrame * 2 / 449;

static_assert(kUnitsPerSample * kChipClockHz == kChipClocksPerSample * kUnitsPerSecond);
static_assert(kUnitsPerFrame * kFrameSecondsDen == kFrameSecondsNum * kUnitsPerSecond);
static_assert(kFrameSecondsNum * 1'007'000 == 14'368 * kFrameSecondsDen);
static_assert(kChipSampleRateHz == (kChipClockHz + kChipClocksPerSample / 2) / kChipClocksPerSample);
static_assert(kUnitsPerMs * 1000 == kUnitsPerSecond);

// The BIOS timer tick: 1,193,182 / 65,536 Hz, counted in chip samples:
// tick k falls on sample floor(k * kTickSamplesNum / kTickSamplesDen).
constexpr int64_t kTickSamplesNum = 65'536LL * kChipClockHz;
constexpr int64_t kTickSamplesDen = 1'193'182LL * kChipClocksPerSample;

// Display frame k is the picture at virtual time (k + 0.5) frames; the
// vertical retrace of frame k starts at k frames.
constexpr Units FrameStart(int64_t k) { return k * kUnitsPerFrame; }
constexpr Units FrameMoment(int64_t k) { return k * kUnitsPerFrame + kUnitsPerFrameHalf; }

// Index of the next sample to be generated at time t: samples n with
// n * kUnitsPerSample < t have been generated.
constexpr int64_t SamplesBefore(Units t) {
  return t <= 0 ? 0 : (t + kUnitsPerSample - 1) / kUnitsPerSample;
}

}  // namespace pc

#include "pc/sdl/resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "pc/clock.h"

namespace pc {
namespace {

constexpr double kChipHz = static_cast<double>(kUnitsPerSecond) / static_cast<double>(kUnitsPerSample);

// The frequency of a sine from its rising zero crossings, each placed
// between two samples by linear interpolation.
double MeasureFrequency(const std::vector<int16_t>& s, double rate) {
  double first = -1, last = -1;
  int crossings = 0;
  for (size_t i = 1; i < s.size(); ++i) {
    if (s[i - 1] < 0 && s[i] >= 0) {
      const double t = (i - 1) + static_cast<double>(-s[i - 1]) / (s[i] - s[i - 1]);
      if (first < 0) {
        first = t;
      } else {
        ++crossings;
      }
      last = t;
    }
  }
  return crossings / ((last - first) / rate);
}

double Cents(double measured, double expected) { return 1200.0 * std::log2(measured / expected); }

TEST(Resampler, KeepsThePitchOfTheChipWithinATenthOfACent) {
  for (const double device_hz : {48000.0, 44100.0, 96000.0}) {
    for (const double tone_hz : {440.0, 3520.0}) {
      int64_t n = 0;
      Resampler r(kChipHz, device_hz, [&](int16_t* out, int count) {
        for (int i = 0; i < count; ++i, ++n)
          out[i] = static_cast<int16_t>(std::lround(12000.0 * std::sin(2 * M_PI * tone_hz * n / kChipHz)));
      });
      ASSERT_TRUE(r.Ok());
      // Ten seconds in the odd block sizes an audio callback asks for.
      std::vector<int16_t> out(static_cast<size_t>(device_hz * 10));
      size_t done = 0;
      for (int block = 511; done < out.size(); block = block == 511 ? 1024 : 511) {
        const int count = static_cast<int>(std::min<size_t>(block, out.size() - done));
        r.Pull(out.data() + done, count);
        done += count;
      }
      // Skip the filter's start-up.
      const std::vector<int16_t> settled(out.begin() + static_cast<long>(device_hz / 10), out.end());
      const double cents = Cents(MeasureFrequency(settled, device_hz), tone_hz);
      EXPECT_LT(std::fabs(cents), 0.1) << tone_hz << " Hz to " << device_hz << " Hz: " << cents << " cents";
      // Amplitude survives (no silence, no clipping).
      int16_t peak = 0;
      for (int16_t v : settled) peak = std::max<int16_t>(peak, static_cast<int16_t>(std::abs(v)));
      EXPECT_NEAR(peak, 12000, 300) << tone_hz << " Hz to " << device_hz << " Hz";
    }
  }
}

TEST(Resampler, ConsumesInputAtTheRatioOfTheRates) {
  int64_t consumed = 0;
  Resampler r(kChipHz, 48000.0, [&](int16_t* out, int count) {
    for (int i = 0; i < count; ++i) out[i] = 0;
    consumed += count;
  });
  std::vector<int16_t> out(48000);
  for (int i = 0; i < 100; ++i) r.Pull(out.data(), 480);  // one second
  // The chip's second, give or take the filter's look-ahead.
  EXPECT_NEAR(static_cast<double>(consumed), kChipHz, 2000.0);
}

}  // namespace
}  // namespace pc

#include "pc/outputstage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace pc {
namespace {

constexpr double kChipHz = 3579545.0 / 72.0;

// The level the chip holds once every register is cleared, about -27.6 dBFS.
TEST(OutputStage, AHeldLevelDecaysToSilence) {
  OutputStage stage;
  std::vector<int16_t> s(static_cast<size_t>(kChipHz), -1364);  // one second
  stage.Process(s.data(), static_cast<int>(s.size()));
  EXPECT_LE(s[0], -1363);  // the step itself passes
  // 41 ms time constant: down by e after about 2048 samples.
  EXPECT_NEAR(s[2048], -1364 / std::exp(1.0), 5);
  // Below -60 dBFS (33 steps) within 0.2 s, and exact silence after 0.4 s.
  for (size_t i = static_cast<size_t>(0.2 * kChipHz); i < s.size(); ++i) ASSERT_LE(std::abs(s[i]), 32) << i;
  for (size_t i = static_cast<size_t>(0.4 * kChipHz); i < s.size(); ++i) ASSERT_EQ(s[i], 0) << i;
}

// Gain of a steady sine, from its peak after the stage has settled.
double Gain(double hz, double amplitude) {
  OutputStage stage;
  const int n = static_cast<int>(kChipHz * 3);
  std::vector<int16_t> s(n);
  for (int i = 0; i < n; ++i) s[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * hz * i / kChipHz)));
  stage.Process(s.data(), n);
  int peak = 0;
  for (int i = n * 2 / 3; i < n; ++i) peak = std::max(peak, std::abs(static_cast<int>(s[i])));
  return peak / amplitude;
}

TEST(OutputStage, MusicPassesAndTheCornerIsAFewHertz) {
  const struct {
    double hz, low, high;
  } cases[] = {
      {3.86, 0.68, 0.73},   // the corner: -3 dB
      {40, 0.99, 1.001},    // a bass line
      {440, 0.999, 1.001},  // the tune
      {8000, 0.999, 1.001},
  };
  for (const auto& c : cases) {
    const double g = Gain(c.hz, 20000);
    EXPECT_GE(g, c.low) << c.hz << " Hz";
    EXPECT_LE(g, c.high) << c.hz << " Hz";
  }
}

// A full swing against a charged capacitor clips; it never wraps round.
TEST(OutputStage, AFullSwingClipsRatherThanWraps) {
  OutputStage stage;
  std::vector<int16_t> s(40000, 32767);
  stage.Process(s.data(), static_cast<int>(s.size()));
  int16_t swing[2] = {-32768, -32768};
  stage.Process(swing, 2);
  EXPECT_EQ(swing[0], -32768);
  EXPECT_EQ(swing[1], -32768);
}

// Blocks of any size give the same samples as one pass.
TEST(OutputStage, TheBlockSizeDoesNotMatter) {
  std::vector<int16_t> one(10000), parts;
  for (size_t i = 0; i < one.size(); ++i) one[i] = static_cast<int16_t>((i * 7919) % 20000 - 5000);
  parts = one;
  OutputStage a, b;
  a.Process(one.data(), static_cast<int>(one.size()));
  for (size_t at = 0, n = 1; at < parts.size(); at += n, n = n * 3 % 1021 + 1)
    b.Process(parts.data() + at, static_cast<int>(std::min(n, parts.size() - at)));
  EXPECT_EQ(one, parts);
}

}  // namespace
}  // namespace pc

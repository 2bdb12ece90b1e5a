// The module built into the intro: its layout and every property the intro
// relies on, checked on the embedded bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <vector>

#include "intro/hscmodule.h"
#include "pc/opl2.h"

namespace {

constexpr int kOrderList = 0x600;
constexpr int kPatterns = 0x633;
constexpr int kPatternBytes = 1152;

const uint8_t* Instrument(int i) { return &HscModule[i * 12]; }

TEST(HscModule, HoldsTheInstrumentTableTheOrderListAndEightPatterns) {
  EXPECT_EQ(sizeof HscModule, 10803u);
  EXPECT_EQ(kPatterns + 8 * kPatternBytes, 10803);
}

TEST(HscModule, DefinesInstruments0To8AndLeavesTheRestZero) {
  for (int i = 0; i < 128; ++i) {
    bool any = false;
    for (int b = 0; b < 12; ++b) any |= Instrument(i)[b] != 0;
    EXPECT_EQ(any, i < 9) << "instrument " << i;
  }
  for (int i = 0; i < 9; ++i) {
    const uint8_t* rec = Instrument(i);
    EXPECT_EQ(rec[8] & 0x01, 0) << "connection bit of instrument " << i;
    EXPECT_EQ(rec[2] & 0xC0, 0) << "carrier key-scale level of instrument " << i;
    EXPECT_EQ(rec[3] & 0xC0, 0) << "modulator key-scale level of instrument " << i;
    EXPECT_EQ(rec[11], i < 5 ? 0x70 : 0x00) << "fine tune of instrument " << i;
  }
}

TEST(HscModule, OrderListPlays19PositionsThenStartsAgain) {
  const uint8_t* order = &HscModule[kOrderList];
  std::set<int> used;
  for (int p = 0; p <= 18; ++p) {
    EXPECT_LT(order[p], 8) << "position " << p;
    used.insert(order[p]);
  }
  EXPECT_EQ(used.size(), 8u);
  EXPECT_EQ(order[19], 0xFF);
  for (int p = 20; p <= 22; ++p) EXPECT_LT(order[p], 8) << "position " << p;
  for (int p = 23; p <= 50; ++p) EXPECT_EQ(order[p], 0xFF) << "position " << p;
}

TEST(HscModule, PatternsHoldOnlyNotes1To85AndKeyOffs) {
  int notes = 0;
  for (int p = 0; p < 8; ++p) {
    for (int row = 0; row < 64; ++row) {
      for (int c = 0; c < 9; ++c) {
        const uint8_t* e = &HscModule[kPatterns + p * kPatternBytes + row * 18 + c * 2];
        const bool note = e[0] >= 1 && e[0] <= 85;
        EXPECT_TRUE(e[0] == 0 || note || e[0] == 0x7F) << "pattern " << p << " row " << row << " channel " << c;
        EXPECT_EQ(e[1], 0) << "effect in pattern " << p << " row " << row << " channel " << c;
        notes += note;
      }
    }
  }
  EXPECT_GT(notes, 0);
}

// When the song starts again, the bass and the kick strike on the first row,
// so the loop lands on a downbeat instead of dropping into silence.
TEST(HscModule, TheLoopLandsOnADownbeat) {
  const uint8_t* first_row = &HscModule[kPatterns + HscModule[kOrderList] * kPatternBytes];
  for (int c : {4, 5}) {
    EXPECT_GE(first_row[c * 2], 1) << "channel " << c;
    EXPECT_LE(first_row[c * 2], 85) << "channel " << c;
  }
}

// How long a drum sounds: instrument `i` struck on channel 0 at G-3, in
// milliseconds until its level (10 ms windows) is 30 dB below its peak.
int RingMs(int i) {
  const uint8_t* rec = Instrument(i);
  pc::Opl2 chip;
  chip.Reset();
  chip.WriteRegister(0x01, 0x20);
  const struct {
    uint8_t reg, value;
  } writes[] = {{0xC0, rec[8]},  {0x23, rec[0]}, {0x20, rec[1]}, {0x63, rec[4]}, {0x60, rec[5]}, {0x83, rec[6]},
                {0x80, rec[7]},  {0xE3, rec[9]}, {0xE0, rec[10]}, {0x43, rec[2]}, {0x40, rec[3]},
                {0xA0, 0x05},    {0xB0, 0x2E}};  // G-3: block 3, F-number 205h, key on
  for (const auto& w : writes) chip.WriteRegister(w.reg, w.value);
  constexpr int kWindow = 497;  // 10 ms at the chip's rate
  std::vector<double> level;
  for (int k = 0; k < 100; ++k) {
    int16_t s[kWindow];
    chip.Generate(s, kWindow);
    double sum = 0;
    for (int16_t v : s) sum += static_cast<double>(v) * v;
    level.push_back(10 * std::log10(sum / kWindow + 1e-9));
  }
  size_t peak = 0;
  for (size_t k = 0; k < level.size(); ++k)
    if (level[k] > level[peak]) peak = k;
  for (size_t k = peak; k < level.size(); ++k)
    if (level[k] < level[peak] - 30) return static_cast<int>(k * 10);
  return 1000;
}

// The drums are short, and the snare no longer than a snare: a body that
// rings for a third of a second reads as a tom.
TEST(HscModule, TheDrumsDieAwayAsDrumsDo) {
  const struct {
    int instrument;
    const char* name;
    int most_ms;
  } cases[] = {{5, "kick", 400}, {6, "snare", 150}, {7, "hat", 200}};
  for (const auto& c : cases) EXPECT_LE(RingMs(c.instrument), c.most_ms) << c.name;
}

}  // namespace

// The FM player kit at register level: small modules built here, played on
// a headless machine with an AdLib card, every chip write recorded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <ostream>
#include <vector>

#include "intro/hsckit.h"
#include "pc/adlibcard.h"
#include "pc/headless/headless.h"
#include "pc/machine.h"
#include "pc/run.h"
#include "pc/timer.h"

namespace {

struct Write {
  uint8_t reg;
  uint8_t value;
  bool operator==(const Write&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Write& w) {
  char text[16];
  std::snprintf(text, sizeof text, "%02X<-%02X", w.reg, w.value);
  return os << text;
}

constexpr int kModulatorSlot[9] = {0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12};
constexpr int kCarrierSlot[9] = {0x03, 0x04, 0x05, 0x0B, 0x0C, 0x0D, 0x13, 0x14, 0x15};

// A module of `patterns` empty patterns, an order list of pattern 0 then FFh.
struct TestModule {
  std::vector<uint8_t> bytes;

  explicit TestModule(int patterns = 2) : bytes(1587 + 1152 * patterns, 0) {
    for (int p = 0; p < 51; ++p) bytes[0x600 + p] = 0xFF;
    bytes[0x600] = 0;
    // Instruments 0-8: distinct bytes, so that a swapped register shows.
    for (int i = 0; i < 9; ++i) {
      for (int b = 0; b < 11; ++b) Instrument(i)[b] = static_cast<uint8_t>(0x10 * b + i);
      Instrument(i)[8] = static_cast<uint8_t>(i << 1 & 0x0E);  // connection 0
      Instrument(i)[2] = static_cast<uint8_t>(0x80 | (20 + i));   // carrier: KSL 2, attenuation 20 + i
      Instrument(i)[3] = static_cast<uint8_t>(0x40 | (10 + i));   // modulator: KSL 1, attenuation 10 + i
    }
  }
  uint8_t* Instrument(int i) { return &bytes[i * 12]; }
  void Order(int position, uint8_t entry) { bytes[0x600 + position] = entry; }
  void Event(int pattern, int row, int channel, uint8_t note, uint8_t effect = 0) {
    uint8_t* e = &bytes[1587 + pattern * 1152 + row * 18 + channel * 2];
    e[0] = note;
    e[1] = effect;
  }
};

std::vector<Write> InstrumentWrites(int c, const uint8_t* rec) {
  const int car = kCarrierSlot[c];
  const int mod = kModulatorSlot[c];
  auto w = [](int reg, uint8_t v) { return Write{static_cast<uint8_t>(reg), v}; };
  return {w(0xB0 + c, 0),         w(0xC0 + c, rec[8]),  w(0x20 + car, rec[0]), w(0x20 + mod, rec[1]),
          w(0x60 + car, rec[4]),  w(0x60 + mod, rec[5]), w(0x80 + car, rec[6]), w(0x80 + mod, rec[7]),
          w(0xE0 + car, rec[9]),  w(0xE0 + mod, rec[10]), w(0x40 + car, rec[2]), w(0x40 + mod, rec[3])};
}

std::vector<Write> ResetWrites() {
  std::vector<Write> w = {{0x01, 0x40}, {0x04, 0x00}, {0x08, 0x00}};
  for (int r = 0x20; r <= 0xDF; ++r) w.push_back({static_cast<uint8_t>(r), 0});
  return w;
}

std::vector<Write> StartWrites(TestModule& m) {
  std::vector<Write> w = ResetWrites();
  w.insert(w.end(), {{0x01, 0x20}, {0x08, 0x40}, {0xBD, 0x00}});
  for (int c = 0; c < 9; ++c) {
    const std::vector<Write> i = InstrumentWrites(c, m.Instrument(c));
    w.insert(w.end(), i.begin(), i.end());
  }
  return w;
}

std::function<void()> g_body;
void BodyEntry() { g_body(); }

int g_previous_calls = 0;
void PreviousHandler() { ++g_previous_calls; }

class HscKitTest : public ::testing::Test {
 protected:
  HscKitTest() {
    machine_.AttachCard(&card_);
    backend_.OnChipWrite([this](int64_t, uint8_t reg, uint8_t value) { writes_.push_back({reg, value}); });
    backend_.Begin(machine_);
    g_previous_calls = 0;
  }

  // Runs body as a program on the machine; returns its exit status.
  uint8_t Run(std::function<void()> body) {
    g_body = std::move(body);
    return pc::RunProgram(machine_, BodyEntry);
  }

  void Start(TestModule& m, uint8_t play_mode = 0, uint8_t pass_on = 0) {
    HscKitRegisters r;
    r.ah = kHscStart;
    r.es_si = m.bytes.data();
    r.bx = static_cast<uint16_t>(pass_on << 8 | play_mode);
    HscKitEntry(r);
  }
  static void Call(uint8_t function) {
    HscKitRegisters r;
    r.ah = function;
    HscKitEntry(r);
  }
  static HscKitRegisters Detect(uint16_t port) {
    HscKitRegisters r;
    r.ah = kHscDetect;
    r.bx = port;
    HscKitEntry(r);
    return r;
  }

  // Advances virtual time past the next n timer ticks.
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) {
      const int64_t rendered = machine_.SamplesRendered();
      int64_t k = 1;
      while (TickSample(k) < rendered) ++k;
      machine_.AdvanceTo((TickSample(k) + 1) * pc::kUnitsPerSample);
    }
  }
  static int64_t TickSample(int64_t k) {
    return static_cast<int64_t>(static_cast<__int128>(k) * pc::kTickSamplesNum / pc::kTickSamplesDen);
  }
  // The writes of the next tick alone.
  std::vector<Write> NextTick() {
    writes_.clear();
    Ticks(1);
    return writes_;
  }

  pc::HeadlessBackend backend_;
  pc::Machine machine_{backend_};
  pc::AdlibCard card_;
  std::vector<Write> writes_;
};

Write W(int reg, int value) { return {static_cast<uint8_t>(reg), static_cast<uint8_t>(value)}; }

// The first write of w (00h<-00h when there is none).
Write First(const std::vector<Write>& w) { return w.empty() ? Write{0, 0} : w.front(); }

// The value written to reg in w, or -1.
int Sent(const std::vector<Write>& w, int reg) {
  for (const Write& x : w)
    if (x.reg == reg) return x.value;
  return -1;
}

// The first tick: row 0's events, then every channel's frequency pair and
// levels, channel 8 first.
TEST_F(HscKitTest, StartThenFirstTickSendsEverythingFromChannel8Down) {
  TestModule m;
  m.Event(0, 0, 2, 0x31);  // block 4, semitone 0
  Run([&] {
    Start(m);
    EXPECT_EQ(writes_, StartWrites(m));
    EXPECT_NE(pc::GetIntVec(0x1C), nullptr);
    std::vector<Write> expected = {W(0xB2, 0x00)};  // key off at once
    for (int c = 8; c >= 0; --c) {
      const int freq = c == 2 ? 0x2000 + 4 * 0x400 + 363 : 0;
      expected.insert(expected.end(), {W(0xA0 + c, freq & 0xFF), W(0xB0 + c, freq >> 8),
                                       W(0x40 + kCarrierSlot[c], m.Instrument(c)[2]),
                                       W(0x40 + kModulatorSlot[c], m.Instrument(c)[3])});
    }
    EXPECT_EQ(NextTick(), expected);
    EXPECT_EQ(NextTick(), std::vector<Write>{});  // nothing changed, no row
  });
}

TEST_F(HscKitTest, NothingReachesTheChipBeforeTheFirstTick) {
  TestModule m;
  Run([&] {
    Start(m);
    writes_.clear();
    machine_.AdvanceTo((TickSample(1)) * pc::kUnitsPerSample);
    EXPECT_TRUE(writes_.empty());
    Ticks(1);
    EXPECT_FALSE(writes_.empty());
  });
}

TEST_F(HscKitTest, InstrumentChangeWritesInItsOrderAndDoesNothingWhenUnchanged) {
  TestModule m;
  m.Event(0, 2, 4, 0x80, 0x86);  // to instrument 6 (bit 7 ignored)
  m.Event(0, 4, 4, 0x80, 0x06);  // the same again
  m.Event(0, 6, 5, 0x80, 0x05);  // channel 5 already has instrument 5
  Run([&] {
    Start(m);
    Ticks(4);  // rows 0 and 1
    std::vector<Write> expected = InstrumentWrites(4, m.Instrument(6));
    // The new levels, marked changed, are sent at the end of the tick.
    expected.insert(expected.end(), {W(0x40 + kCarrierSlot[4], m.Instrument(6)[2]),
                                     W(0x40 + kModulatorSlot[4], m.Instrument(6)[3])});
    EXPECT_EQ(NextTick(), expected);
    Ticks(3);
    EXPECT_EQ(NextTick(), std::vector<Write>{});  // row 4
    Ticks(3);
    EXPECT_EQ(NextTick(), std::vector<Write>{});  // row 6
  });
}

TEST_F(HscKitTest, KeyOffClearsOnlyTheKeyBit) {
  TestModule m;
  m.Event(0, 0, 3, 0x31 + 12 + 5);  // block 5, semitone 5: 485 = 1E5h
  m.Event(0, 1, 3, 0x7F);
  Run([&] {
    Start(m);
    Ticks(2);
    EXPECT_EQ(NextTick(), (std::vector<Write>{W(0xA3, 0xE5), W(0xB3, 0x15)}));
  });
}

struct SlideCase {
  uint8_t note;
  uint8_t effect;
  int ticks_later_rows;  // rows with the effect after the note
  uint8_t a0;
  uint8_t b0;
};

TEST_F(HscKitTest, SlidesWrapWithinTheLowEightBits) {
  const SlideCase cases[] = {
      {0x31 + 5, 0x1F, 1, 0xF5, 0x31},  // 1E5h + 16
      {0x31 + 5, 0x1F, 2, 0x05, 0x31},  // wraps: the block and high bits stay
      {0x31 + 6, 0x20, 1, 0x01, 0x32},  // 202h - 1
      {0x31 + 6, 0x2F, 1, 0xF2, 0x32},  // 202h - 16 wraps
  };
  for (const SlideCase& c : cases) {
    TestModule m;
    m.Event(0, 0, 0, c.note);
    for (int r = 1; r <= c.ticks_later_rows; ++r) m.Event(0, r, 0, 0, c.effect);
    writes_.clear();
    Run([&] {
      Start(m);
      Ticks(2 * c.ticks_later_rows);
      EXPECT_EQ(NextTick(), (std::vector<Write>{W(0xA0, c.a0), W(0xB0, c.b0)})) << int(c.effect);
    });
  }
}

TEST_F(HscKitTest, ANoteOrAKeyOffAndAnEffectInOneEventBothApply) {
  TestModule m;
  m.Event(0, 0, 1, 0x31 + 6, 0x10);  // 202h, then + 1
  m.Event(0, 1, 1, 0x7F, 0x10);      // key off, then + 1 again
  Run([&] {
    Start(m);
    const std::vector<Write> w = NextTick();
    EXPECT_EQ(w[0], W(0xB1, 0x00));
    const std::vector<Write> ch1 = {W(0xA1, 0x03), W(0xB1, 0x32)};
    EXPECT_NE(std::search(w.begin(), w.end(), ch1.begin(), ch1.end()), w.end());
    Ticks(1);
    EXPECT_EQ(NextTick(), (std::vector<Write>{W(0xA1, 0x04), W(0xB1, 0x12)}));
  });
}

struct LevelCase {
  uint8_t effect;
  bool additive;
  std::vector<Write> sent;
};

TEST_F(HscKitTest, LevelEffectsReplaceTheWholeLevelByte) {
  const int car = 0x40 + kCarrierSlot[7];
  const int mod = 0x40 + kModulatorSlot[7];
  const LevelCase cases[] = {
      {0xA5, false, {W(car, 20)}},
      {0xB9, false, {W(mod, 36)}},
      {0xC3, false, {W(car, 12)}},
      {0xC3, true, {W(car, 12), W(mod, 12)}},
      {0xAF, true, {W(car, 60)}},
  };
  for (const LevelCase& c : cases) {
    TestModule m;
    m.Instrument(7)[8] |= c.additive ? 1 : 0;
    m.Event(0, 1, 7, 0, c.effect);
    Run([&] {
      Start(m);
      Ticks(2);
      EXPECT_EQ(NextTick(), c.sent) << std::hex << int(c.effect) << " additive " << c.additive;
    });
  }
}

TEST_F(HscKitTest, SpeedEffectAppliesToTheRowBeingPlayed) {
  struct Case {
    uint8_t effect;
    int ticks_to_row1;
  };
  for (const Case c : {Case{0xF0, 1}, Case{0xF3, 4}, Case{0xF1, 2}}) {
    TestModule m;
    m.Event(0, 0, 8, 0, c.effect);
    m.Event(0, 1, 6, 0x40);
    m.Event(0, 2, 6, 0x41);
    Run([&] {
      Start(m);
      Ticks(1);
      Ticks(c.ticks_to_row1 - 1);
      EXPECT_EQ(First(NextTick()), W(0xB6, 0x00)) << std::hex << int(c.effect);
      // And the next row comes after the new speed.
      Ticks(c.ticks_to_row1 - 1);
      EXPECT_EQ(First(NextTick()), W(0xB6, 0x00));
    });
  }
}

// Pattern 0 marks its rows by notes on channel 0, pattern 1 on channel 1:
// the first write of a row with a note is the key off of its channel.
TEST_F(HscKitTest, PatternBreakMovesToRowZeroOfTheNextPosition) {
  for (const int row : {5, 63}) {
    for (const int channel : {0, 8}) {
      TestModule m;
      m.Order(1, 1);
      m.Event(0, row, channel, 0, 0x01);
      m.Event(0, row, 3, 0x32);  // channels after the break still sound
      m.Event(0, row + 1 < 64 ? row + 1 : 0, 2, 0x33);
      m.Event(1, 0, 1, 0x34);
      Run([&] {
        Start(m);
        Ticks(2 * row);
        EXPECT_EQ(First(NextTick()), W(0xB3, 0x00)) << row << " " << channel;
        Ticks(1);
        EXPECT_EQ(First(NextTick()), W(0xB1, 0x00)) << row << " " << channel;
      });
    }
  }
}

TEST_F(HscKitTest, MarkersChooseTheNextPosition) {
  struct Case {
    uint8_t marker;
    int target;
  };
  for (const Case c : {Case{0xFF, 0}, Case{0x80 + 48, 48}, Case{0x80 + 49, 0}, Case{0x80 + 50, 0}}) {
    TestModule m;
    m.Order(1, c.marker);
    for (const int p : {48, 49, 50}) m.Order(p, 1);  // a wrong target shows as pattern 1
    m.Event(0, 0, 0, 0x31, 0xF0);  // a row every tick
    m.Event(0, 0, 5, 0x00, 0x01);  // and a break: the next position at once
    m.Event(1, 0, 1, 0x31, 0x01);
    Run([&] {
      Start(m);
      EXPECT_EQ(First(NextTick()), W(0xB0, 0x00));
      EXPECT_EQ(First(NextTick()), c.target == 0 ? W(0xB0, 0x00) : W(0xB1, 0x00)) << std::hex << int(c.marker);
    });
  }
}

TEST_F(HscKitTest, TheNaturalEndOfAPatternGoesToTheNextPosition) {
  TestModule m(3);
  m.Order(1, 2);
  m.Order(2, 0x80 + 1);
  m.Event(0, 0, 0, 0x31, 0xF0);
  m.Event(0, 63, 4, 0x31);
  m.Event(2, 0, 2, 0x31);
  Run([&] {
    Start(m);
    Ticks(63);
    EXPECT_EQ(First(NextTick()), W(0xB4, 0x00));  // row 63
    EXPECT_EQ(First(NextTick()), W(0xB2, 0x00));  // pattern 2, row 0
    Ticks(63);
    EXPECT_EQ(First(NextTick()), W(0xB2, 0x00));  // the marker at 2 leads back to 1
  });
}

TEST_F(HscKitTest, FineTuneIsAddedAndResentEveryTick) {
  TestModule m;
  m.Instrument(0)[11] = 0x7F;  // fine tune 7; the low bits are not used
  m.Event(0, 0, 0, 0x31 + 5);  // 1E5h
  Run([&] {
    Start(m);
    Ticks(1);
    for (int t = 0; t < 3; ++t) EXPECT_EQ(NextTick(), (std::vector<Write>{W(0xA0, 0xEC), W(0xB0, 0x31)}));
  });
}

// The fine tune is added to the low byte alone: nothing carries into B0h.
TEST_F(HscKitTest, FineTuneWrapsWithinTheLowByte) {
  TestModule m;
  m.Instrument(0)[11] = 0x70;
  m.Event(0, 0, 0, 0x31 + 5);     // 1E5h
  m.Event(0, 1, 0, 0x00, 0x1F);   // 1F5h
  m.Event(0, 2, 0, 0x00, 0x17);   // 1FDh, + 7 = 204h
  Run([&] {
    Start(m);
    Ticks(4);
    EXPECT_EQ(NextTick(), (std::vector<Write>{W(0xA0, 0x04), W(0xB0, 0x31)}));
  });
}

TEST_F(HscKitTest, FadeScalesCarriersAndAdditiveModulators) {
  TestModule m;
  m.Instrument(1)[8] |= 1;  // channel 1: both operators sound
  Run([&] {
    Start(m);
    Ticks(1);
    Call(kHscFade);
    EXPECT_EQ(NextTick(), std::vector<Write>{});  // the step comes after sending
    // Fade level 1: attenuation 63 - (63 - a) * 62 / 63.
    const std::vector<Write> step1 = NextTick();
    ASSERT_EQ(step1.size(), 18u);
    EXPECT_EQ(Sent(step1, 0x40 + kCarrierSlot[0]), 0x80 | (63 - 43 * 62 / 63));
    EXPECT_EQ(Sent(step1, 0x40 + kModulatorSlot[0]), 0x40 | 10);  // modulates: unscaled
    EXPECT_EQ(Sent(step1, 0x40 + kModulatorSlot[1]), 0x40 | (63 - 52 * 62 / 63));
    Ticks(61);
    const std::vector<Write> step63 = NextTick();
    EXPECT_EQ(Sent(step63, 0x40 + kCarrierSlot[0]), 0x80 | 63);
    EXPECT_EQ(Sent(step63, 0x40 + kModulatorSlot[1]), 0x40 | 63);
    EXPECT_EQ(Sent(step63, 0x40 + kModulatorSlot[0]), 0x40 | 10);
    EXPECT_EQ(NextTick(), std::vector<Write>{});  // held there
  });
}

TEST_F(HscKitTest, LevelEffectDuringAFadeIsSentScaled) {
  TestModule m;
  m.Event(0, 8, 0, 0, 0xA5);  // carrier level 20 at row 8 (tick 17)
  Run([&] {
    Start(m);
    Ticks(1);
    Call(kHscFade);
    Ticks(15);  // fade level 15 after tick 16
    EXPECT_EQ(Sent(NextTick(), 0x40 + kCarrierSlot[0]), 63 - 43 * 48 / 63);  // row 8, tick 17
  });
}

TEST_F(HscKitTest, ASecondFadeChangesNothing) {
  TestModule m;
  std::vector<Write> once;
  Run([&] {
    Start(m);
    Ticks(3);
    Call(kHscFade);
    Ticks(80);
  });
  once = writes_;
  writes_.clear();
  Run([&] {
    Start(m);
    Ticks(3);
    Call(kHscFade);
    Ticks(30);
    Call(kHscFade);
    Ticks(50);
  });
  EXPECT_EQ(writes_, once);
}

TEST_F(HscKitTest, StopWithoutStartDoesNothing) {
  Run([&] {
    pc::SetIntVec(0x1C, PreviousHandler);
    Call(kHscStop);
    EXPECT_TRUE(writes_.empty());
    EXPECT_EQ(pc::GetIntVec(0x1C), PreviousHandler);
    pc::SetIntVec(0x1C, nullptr);
  });
}

TEST_F(HscKitTest, StopRemovesTheHandlerFirstThenResetsTheChip) {
  TestModule m;
  std::vector<pc::InterruptHandler> vector_at_write;
  Run([&] {
    pc::SetIntVec(0x1C, PreviousHandler);
    Start(m);
    Ticks(5);
    writes_.clear();
    backend_.OnChipWrite([&](int64_t, uint8_t reg, uint8_t value) {
      writes_.push_back({reg, value});
      vector_at_write.push_back(machine_.TickVector());
    });
    Call(kHscStop);
    EXPECT_EQ(writes_, ResetWrites());
    EXPECT_EQ(vector_at_write.front(), PreviousHandler);
    EXPECT_EQ(pc::GetIntVec(0x1C), PreviousHandler);
    writes_.clear();
    Ticks(3);
    EXPECT_TRUE(writes_.empty());
    EXPECT_EQ(g_previous_calls, 3);
    Call(kHscStop);  // a second stop does nothing
    EXPECT_TRUE(writes_.empty());
    pc::SetIntVec(0x1C, nullptr);
  });
}

TEST_F(HscKitTest, StartWhilePlayingStopsThenStartsAfresh) {
  TestModule m;
  m.Event(0, 0, 0, 0x31);
  Run([&] {
    Start(m);
    Ticks(9);
    Call(kHscFade);
    Ticks(9);
    writes_.clear();
    Start(m);
    std::vector<Write> expected = ResetWrites();
    const std::vector<Write> start = StartWrites(m);
    expected.insert(expected.end(), start.begin(), start.end());
    EXPECT_EQ(writes_, expected);
    // Row 0 again, at full level.
    const std::vector<Write> first = NextTick();
    EXPECT_EQ(First(first), W(0xB0, 0x00));
    EXPECT_EQ(first.back(), W(0x40 + kModulatorSlot[0], m.Instrument(0)[3]));
    EXPECT_EQ(first[first.size() - 2], W(0x40 + kCarrierSlot[0], m.Instrument(0)[2]));
  });
}

TEST_F(HscKitTest, WithoutPassOnThePreviousHandlerIsNotCalled) {
  for (const uint8_t pass_on : {0, 1}) {
    TestModule m;
    g_previous_calls = 0;
    Run([&] {
      pc::SetIntVec(0x1C, PreviousHandler);
      Start(m, 0, pass_on);
      Ticks(4);
      Call(kHscStop);
      pc::SetIntVec(0x1C, nullptr);
    });
    EXPECT_EQ(g_previous_calls, pass_on ? 4 : 0);
  }
}

TEST_F(HscKitTest, PolledModePlaysATickOnlyWhenAsked) {
  TestModule m;
  m.Event(0, 0, 0, 0x31);
  Run([&] {
    Start(m, 1, 0);
    EXPECT_EQ(NextTick(), std::vector<Write>{});
    writes_.clear();
    Call(kHscPoll);
    EXPECT_EQ(First(writes_), W(0xB0, 0x00));
    writes_.clear();
    Call(kHscPoll);  // no tick due
    EXPECT_TRUE(writes_.empty());
  });
}

TEST_F(HscKitTest, DetectFindsTheCardAndWaitsForRetraces) {
  Run([&] {
    const pc::Units before = machine_.Now();
    const HscKitRegisters r = Detect(0);
    EXPECT_FALSE(r.carry);
    EXPECT_EQ(r.ax, 0x388);
    EXPECT_EQ(writes_, (std::vector<Write>{W(0x04, 0x60), W(0x04, 0x80), W(0x02, 0xFF), W(0x04, 0x21),
                                           W(0x04, 0x60), W(0x04, 0x80)}));
    // Four waits for a retrace start: from time 0 (inside frame 0's retrace,
    // which is not a start) to the start of frame 4.
    EXPECT_EQ(machine_.Now() - before, pc::FrameStart(4));
    EXPECT_EQ(Detect(0x388).ax, 0x388);
    const HscKitRegisters other = Detect(0x220);
    EXPECT_TRUE(other.carry);
    EXPECT_EQ(other.ax, 0xFFFF);
  });
}

TEST(HscKitDetect, TriesTheCandidatePortsInOrder) {
  struct Case {
    uint16_t card_port;  // 0: no card
    uint16_t found;
    int probes;
  };
  for (const Case c : {Case{0x388, 0x388, 1}, Case{0x218, 0x218, 2}, Case{0x288, 0x288, 8}, Case{0x338, 0x338, 9},
                       Case{0x220, 0xFFFF, 9}, Case{0, 0xFFFF, 9}}) {
    pc::HeadlessBackend backend;
    pc::Machine machine(backend);
    pc::AdlibCard card(c.card_port ? c.card_port : 0x388);
    if (c.card_port) machine.AttachCard(&card);
    backend.Begin(machine);
    HscKitRegisters r;
    g_body = [&] {
      r.ah = kHscDetect;
      HscKitEntry(r);
    };
    pc::RunProgram(machine, BodyEntry);
    EXPECT_EQ(r.ax, c.found) << std::hex << c.card_port;
    EXPECT_EQ(r.carry, c.found == 0xFFFF);
    // Four retrace waits for every port probed, up to the one that answers.
    EXPECT_EQ(machine.Now(), pc::FrameStart(4 * c.probes)) << std::hex << c.card_port;
  }
}

// Every way out of a program that started the music silences the chip and
// gives the timer tick back.
TEST_F(HscKitTest, EveryEndOfTheProgramStopsThePlayer) {
  const std::function<void()> endings[] = {
      [] {},
      [] { pc::Halt(3); },
      [] { pc::RunError(202); },
  };
  for (const auto& end : endings) {
    TestModule m;
    writes_.clear();
    Run([&] {
      pc::SetIntVec(0x1C, PreviousHandler);
      Start(m);
      Ticks(3);
      end();
    });
    ASSERT_GE(writes_.size(), ResetWrites().size());
    const std::vector<Write> tail(writes_.end() - static_cast<long>(ResetWrites().size()), writes_.end());
    EXPECT_EQ(tail, ResetWrites());
    EXPECT_EQ(machine_.TickVector(), PreviousHandler);
    machine_.SetTickVector(nullptr);
  }
}

// Whatever a run leaves (cut off by the frame limit while playing, or a
// card found at another port), the next run starts from the kit as loaded.
TEST(HscKitRuns, ANewRunStartsFromAnIdlePlayer) {
  static TestModule m;
  struct Run {
    uint16_t card_port;
    int64_t max_frames;  // -1: no limit
    void (*body)();
  };
  auto run = [&](const Run& r) {
    pc::HeadlessBackend backend;
    pc::Machine machine(backend);
    pc::AdlibCard card(r.card_port);
    machine.AttachCard(&card);
    std::vector<Write> writes;
    backend.OnChipWrite([&](int64_t, uint8_t reg, uint8_t value) { writes.push_back({reg, value}); });
    backend.SetMaxFrames(r.max_frames);
    backend.Begin(machine);
    g_body = r.body;
    try {
      pc::RunProgram(machine, BodyEntry);
    } catch (const pc::HeadlessFrameLimit&) {
    }
    return writes;
  };
  auto start_and_wait = [] {
    HscKitRegisters r;
    r.ah = kHscStart;
    r.es_si = m.bytes.data();
    HscKitEntry(r);
    pc::WaitMs(1000);
  };
  auto detect_at_0x220 = [] {
    HscKitRegisters r;
    r.ah = kHscDetect;
    r.bx = 0x220;
    HscKitEntry(r);
    EXPECT_FALSE(r.carry);
  };
  const Run fresh_run{0x388, -1, start_and_wait};
  const std::vector<Write> fresh = run(fresh_run);
  ASSERT_FALSE(fresh.empty());
  for (const Run& first : {Run{0x388, 10, start_and_wait}, Run{0x220, -1, detect_at_0x220}}) {
    run(first);
    EXPECT_EQ(run(fresh_run), fresh) << std::hex << first.card_port;
  }
}

}  // namespace

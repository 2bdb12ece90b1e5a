/*
 * Runs the emulated PC without a display and checks the services a program sees: ports, BIOS
 * calls, interrupt vectors, timing and program exit. The fixture makes its own machine the current
 * one, because the free functions such as PortIn and WaitMs name no machine. Time is the machine's
 * own clock, so the expected moments are exact.
 */
#include <gtest/gtest.h>

#include "pc/adlibcard.h"
#include "pc/headless/headless.h"
#include "pc/keys.h"
#include "pc/machine.h"
#include "pc/run.h"
#include "pc/timer.h"
#include "pc/video.h"

namespace {

struct MachineTest : ::testing::Test {
  // Declared before the machine, which is built on it, and so destroyed after it.
  pc::HeadlessBackend backend;
  pc::Machine machine{backend};
  void SetUp() override { pc::Machine::SetCurrent(&machine); }
};

// Leaves a retrace already under way, then waits for the next to begin. Both loops end only
// because repeated status reads move the machine's clock.
void WaitRetrace() {
  while (pc::PortIn(0x3DA) & 8) {
  }
  while (!(pc::PortIn(0x3DA) & 8)) {
  }
}

TEST_F(MachineTest, RetraceWaitReturnsAtEachFrameStart) {
  WaitRetrace();  // at time 0 the retrace of frame 0 is on: the wait runs to frame 1
  EXPECT_EQ(machine.Now(), pc::FrameStart(1));
  WaitRetrace();
  EXPECT_EQ(machine.Now(), pc::FrameStart(2));
  pc::WaitMs(3);
  WaitRetrace();
  EXPECT_EQ(machine.Now(), pc::FrameStart(3));
}

TEST_F(MachineTest, SingleStatusReadsDoNotMoveTime) {
  pc::WaitMs(5);
  const pc::Units t = machine.Now();
  EXPECT_EQ(pc::PortIn(0x3DA) & 8, 0);
  EXPECT_EQ(machine.Now(), t);
}

TEST_F(MachineTest, DacPortsTakeSixBitsInTurnAndMoveOn) {
  // Six writes fill entries 254 and 255, so the index must advance after each third one. FFh reads
  // back as 63 and 40h as 0: only the low six bits are kept.
  pc::PortOut(0x3C8, 254);
  for (uint8_t v : {1, 2, 3, 0xFF, 0x40, 5}) pc::PortOut(0x3C9, v);
  pc::PortOut(0x3C7, 254);
  uint8_t got[6];
  for (uint8_t& g : got) g = pc::PortIn(0x3C9);
  EXPECT_EQ((std::vector<uint8_t>(got, got + 6)), (std::vector<uint8_t>{1, 2, 3, 63, 0, 5}));
}

TEST_F(MachineTest, ModeSetClearsMemoryAndLoadsBiosColours) {
  pc::BiosSetVideoMode(0x13);
  // Lies past the 64,000 visible pixels, so clearing the picture alone would not pass.
  pc::GraphicsMemory()[65535] = 9;
  pc::BiosSetVideoMode(0x13);
  EXPECT_EQ(pc::GraphicsMemory()[65535], 0);
  const uint8_t* dac = machine.Video().Dac();
  EXPECT_EQ(dac[15 * 3], 63);   // white
  EXPECT_EQ(dac[31 * 3], 63);   // end of the grey ramp
  EXPECT_EQ(dac[32 * 3 + 2], 63);  // first hue: blue
  pc::BiosSetVideoMode(0x03);
  EXPECT_EQ(machine.Video().Text()[0], ' ');
  EXPECT_EQ(machine.Video().Text()[1], 0x07);
  EXPECT_EQ(dac[machine.Video().TextColourDacIndex(6) * 3 + 1], 21);  // brown
}

TEST_F(MachineTest, KeyboardBufferHoldsFifteenKeys) {
  for (int i = 0; i < 16; ++i) machine.Keys().Push(static_cast<uint16_t>(0x1E61 + i));
  EXPECT_EQ(machine.Keys().Count(), 15);
  EXPECT_EQ(pc::BiosReadKey(), 0x1E61);
}

TEST_F(MachineTest, TimerTicksAreCountedExactlyInSamples) {
  static int ticks;
  // Static, so that the captureless handler can reach it, and therefore reset by hand.
  ticks = 0;
  pc::SetIntVec(0x1C, [] { ++ticks; });
  // 1,193,182 / 65,536 Hz: 18,206 ticks in 1000 s, give or take the phase.
  machine.RunAudioTo(49'716'000);  // ~1000 s of samples
  EXPECT_NEAR(ticks, 18206, 1);
  EXPECT_EQ(pc::GetIntVec(0x1C) != nullptr, true);
}

TEST_F(MachineTest, CardWritesAreSeenAtTheNextSample) {
  pc::AdlibCard card;
  machine.AttachCard(&card);
  std::vector<std::array<int64_t, 3>> writes;
  backend.OnChipWrite([&](int64_t s, uint8_t r, uint8_t v) { writes.push_back({s, r, v}); });
  pc::WaitMs(1);  // 49.7 samples
  // Only selects the register; the data write after it makes the single chip write.
  pc::PortOut(0x388, 0x20);
  pc::PortOut(0x389, 0x01);
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0][0], 50);
  EXPECT_EQ(writes[0][1], 0x20);
  EXPECT_EQ(writes[0][2], 0x01);
}

uint8_t g_status;
TEST_F(MachineTest, RunErrorReportsAndExitProcsRun) {
  static bool exit_proc_ran;
  exit_proc_ran = false;
  std::string out;
  backend.OnStandardOutput([&](const char* t, size_t n) { out.append(t, n); });
  g_status = pc::RunProgram(machine, [] {
    pc::AddExitProc([] { exit_proc_ran = true; });
    pc::RunError(101);
  });
  EXPECT_EQ(g_status, 101);
  EXPECT_TRUE(exit_proc_ran);
  // The address may vary, so only the length and the text around it are compared.
  ASSERT_EQ(out.size(), std::string("Runtime error 101 at 0000:0000.\r\n").size());
  EXPECT_EQ(out.substr(0, 21), "Runtime error 101 at ");
  EXPECT_EQ(out.substr(out.size() - 3), ".\r\n");
}

}  // namespace

// Whole small programs on the SDL machine, in the offscreen video driver.
#include "pc/sdl/sdlbackend.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "pc/console.h"
#include "pc/run.h"

namespace pc {
namespace {

class SdlMachineTest : public ::testing::Test {
 protected:
  // The driver name belongs to the whole process and NoDisplayIsReported sets another, so each
  // test sets its own.
  void SetUp() override { setenv("SDL_VIDEODRIVER", "offscreen", 1); }
  void TearDown() override { unsetenv("SDL_AUDIODRIVER"); }

  // Runs entry as a whole program between Open and Close and returns its exit status. The audio
  // driver must be in the environment before Open; stats, if not null, names the file that
  // receives the frame numbers.
  uint8_t Run(void (*entry)(), const char* audio_driver, const char* stats = nullptr) {
    setenv("SDL_AUDIODRIVER", audio_driver, 1);
    SdlOptions options;
    options.frame_stats_path = stats;
    std::string error;
    EXPECT_TRUE(backend_.Open(options, error)) << error;
    backend_.Start(machine_);
    const uint8_t status = RunProgram(machine_, entry);
    silent_ = backend_.Silent();
    backend_.Close(machine_);
    return status;
  }

  // Declared before machine_, which is constructed with a reference to it and destroyed first.
  SdlBackend backend_;
  Machine machine_{backend_};
  bool silent_ = false;
};

int g_ticks = 0;
void CountTick() { ++g_ticks; }

// Hooks 1Ch, the BIOS's user timer tick, for one second of the machine's time. The count is zeroed
// before the hook goes in, so earlier ticks are left out.
void WaitASecondCountingTicks() {
  g_ticks = 0;
  SetIntVec(0x1C, CountTick);
  WaitMs(1000);
  SetIntVec(0x1C, nullptr);
}

TEST_F(SdlMachineTest, WithoutAnAudioDeviceTicksFollowVirtualTimeAndEveryFrameIsShown) {
  const std::string stats = ::testing::TempDir() + "sdl_frames.txt";
  EXPECT_EQ(Run(WaitASecondCountingTicks, "no-such-audio-driver", stats.c_str()), 0);
  EXPECT_TRUE(silent_);
  EXPECT_EQ(g_ticks, 18);  // 18.2065 ticks a second
  // Frames 0 to 70 have their moments within the first second.
  std::ifstream in(stats);
  std::string line;
  std::vector<int64_t> frames;
  while (std::getline(in, line))
    if (!line.empty() && line[0] != '#') frames.push_back(std::stoll(line));
  ASSERT_EQ(frames.size(), 70u);
  // Each number equals its position, so no frame was skipped, repeated or out of order.
  for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i], static_cast<int64_t>(i));
}

// Waits at most 500 rounds of 10 ms for two ticks and leaves as soon as they are there.
void WaitForTicksFromTheCallback() {
  g_ticks = 0;
  SetIntVec(0x1C, CountTick);
  for (int i = 0; i < 500; ++i) {
    // The tick runs from the audio callback, and g_ticks is a plain int, so it is read with
    // interrupts off.
    DisableInterrupts();
    const int ticks = g_ticks;
    EnableInterrupts();
    if (ticks >= 2) break;
    WaitMs(10);
  }
  SetIntVec(0x1C, nullptr);
}

TEST_F(SdlMachineTest, WithAnAudioDeviceTheCallbackRunsTheTick) {
  EXPECT_EQ(Run(WaitForTicksFromTheCallback, "dummy"), 0);
  EXPECT_FALSE(silent_);
  EXPECT_GE(g_ticks, 2);
}

bool g_exit_proc_ran = false;
bool g_after_close = false;
void NoteExit() { g_exit_proc_ran = true; }

// The quit event is queued before the wait, so WaitMs must not return: g_after_close stays false,
// while the exit procedure still runs.
void CloseTheWindow() {
  g_exit_proc_ran = false;
  g_after_close = false;
  AddExitProc(NoteExit);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  WaitMs(100);
  g_after_close = true;
}

TEST_F(SdlMachineTest, ClosingTheWindowEndsTheProgramAtOnceWithStatusZero) {
  EXPECT_EQ(Run(CloseTheWindow, "no-such-audio-driver"), 0);
  EXPECT_TRUE(g_exit_proc_ran);
  EXPECT_FALSE(g_after_close);
}

// The signal comes before the text, yet the text is expected ahead of ^C: the break takes effect
// only after the write. The loop has no way out of its own.
void InterruptAndReadKeys() {
  std::raise(SIGINT);
  ConsoleWrite("waiting");
  for (;;) {
    while (!KeyPressed()) Delay(10);
    ReadKey();
  }
}

TEST_F(SdlMachineTest, SigintIsTheBreakKey) {
  // The handler must be in place before the program raises SIGINT, whose default action would end
  // the test process. The old one is put back afterwards.
  struct sigaction action{};
  action.sa_handler = [](int) { SdlBackend::NoteBreakSignal(); };
  struct sigaction old{};
  sigaction(SIGINT, &action, &old);
  ::testing::internal::CaptureStdout();
  const uint8_t status = Run(InterruptAndReadKeys, "no-such-audio-driver");
  const std::string out = ::testing::internal::GetCapturedStdout();
  sigaction(SIGINT, &old, nullptr);
  EXPECT_EQ(status, 255);
  EXPECT_EQ(out, "waiting^C\n");
}

TEST(SdlBackendOpen, NoDisplayIsReported) {
  setenv("SDL_VIDEODRIVER", "no-such-video-driver", 1);
  SdlBackend backend;
  std::string error;
  EXPECT_FALSE(backend.Open(SdlOptions{}, error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace pc

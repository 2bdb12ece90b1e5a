// Whole small programs on the SDL machine, in the offscreen video driver.
#include "pc/sdl/sdlbackend.h"
#include "pc/timer.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "pc/console.h"
#include "pc/run.h"
#include "tests/support/files.h"

namespace pc {
namespace {

class SdlMachineTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("SDL_VIDEODRIVER", "offscreen", 1); }
  void TearDown() override { unsetenv("SDL_AUDIODRIVER"); }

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

  SdlBackend backend_;
  Machine machine_{backend_};
  bool silent_ = false;
};

int g_ticks = 0;
void CountTick() { ++g_ticks; }

void WaitASecondCountingTicks() {
  g_ticks = 0;
  SetIntVec(0x1C, CountTick);
  WaitMs(1000);
  SetIntVec(0x1C, nullptr);
}

TEST_F(SdlMachineTest, WithoutAnAudioDeviceTicksFollowVirtualTimeAndEveryFrameIsShown) {
  const testsupport::TempDir dir("sdl-frames");
  const std::string stats = dir.Path("sdl_frames.txt");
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
  for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i], static_cast<int64_t>(i));
}

void WaitForTicksFromTheCallback() {
  g_ticks = 0;
  SetIntVec(0x1C, CountTick);
  for (int i = 0; i < 500; ++i) {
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

void InterruptAndReadKeys() {
  std::raise(SIGINT);
  ConsoleWrite("waiting");
  for (;;) {
    while (!KeyPressed()) Delay(10);
    ReadKey();
  }
}

TEST_F(SdlMachineTest, SigintIsTheBreakKey) {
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

TEST(SdlWindowSize, LargestThatFitsTheDesktop) {
  struct Case {
    int desktop_w, desktop_h, w, h;
  };
  const Case cases[] = {
      {1920, 1040, 1280, 960},  // a full-HD desktop with a panel
      {1280, 1008, 1280, 960},  // just room for the title bar
      {1280, 1000, 960, 720},
      {1024, 768, 960, 720},
      {1366, 740, 640, 480},    // a laptop: 960x720 and its title bar do not fit
      {800, 600, 640, 480},
      {0, 0, 640, 480},         // the desktop's size is unknown
      {640, 480, 576, 432},     // smaller than 640x480 with its title bar: 4:3 that fits
      {600, 400, 468, 351},
      {400, 600, 400, 300},     // narrow
      {320, 288, 320, 240},     // just room for 320x240
      {300, 200, 320, 240},     // tinier still: the least size
  };
  for (const Case& c : cases) {
    int w = 0, h = 0;
    InitialWindowSize(c.desktop_w, c.desktop_h, w, h);
    EXPECT_EQ(w, c.w) << c.desktop_w << "x" << c.desktop_h;
    EXPECT_EQ(h, c.h) << c.desktop_w << "x" << c.desktop_h;
  }
}

TEST(SdlWindowPosition, CentredInTheUsableArea) {
  struct Case {
    int x, y, w, h, window_w, window_h, want_x, want_y;
  };
  const Case cases[] = {
      {0, 0, 600, 400, 464, 348, 68, 50},        // room for the title bar above
      {0, 32, 1920, 1040, 1280, 960, 320, 96},   // a panel on top
      {1920, 0, 1280, 1000, 960, 720, 2080, 164},  // the second screen
      {0, 0, 300, 200, 320, 240, 0, 48},         // too small: the top left stays on the screen
  };
  for (const Case& c : cases) {
    int x = 0, y = 0;
    InitialWindowPosition(c.x, c.y, c.w, c.h, c.window_w, c.window_h, x, y);
    EXPECT_EQ(x, c.want_x) << c.w << "x" << c.h;
    EXPECT_EQ(y, c.want_y) << c.w << "x" << c.h;
  }
}

void PrintAClosingLine() { ConsoleWrite("closing line\r\n"); }

Uint32 PushEvent(Uint32, void* event) {
  SDL_PushEvent(static_cast<SDL_Event*>(event));
  return 0;
}

// The end screen stays until its time is up or an event asks it to go; a
// modifier alone does not. Measured in virtual time, which follows the clock.
TEST(SdlEndScreen, StaysUntilAKeyAClickClosingOrItsTime) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "no-such-audio-driver", 1);
  struct Case {
    const char* what;
    SDL_Event event;
    bool ends;
  };
  SDL_Event key{}, shift{}, click{}, quit{};
  key.type = shift.type = SDL_KEYDOWN;
  key.key.keysym.sym = SDLK_SPACE;
  shift.key.keysym.sym = SDLK_LSHIFT;
  click.type = SDL_MOUSEBUTTONDOWN;
  quit.type = SDL_QUIT;
  const Case cases[] = {{"key", key, true}, {"click", click, true}, {"close", quit, true}, {"shift", shift, false}};
  for (const Case& c : cases) {
    SdlBackend backend;
    Machine machine{backend};
    SdlOptions options;
    options.end_screen_ms = 600;
    options.mirror_console = false;
    std::string error;
    ASSERT_TRUE(backend.Open(options, error)) << error;
    SDL_InitSubSystem(SDL_INIT_TIMER);
    backend.Start(machine);
    ASSERT_EQ(RunProgram(machine, PrintAClosingLine), 0);
    const Units ended = machine.Now();
    SDL_Event event = c.event;
    const auto wall_start = std::chrono::steady_clock::now();
    SDL_AddTimer(100, PushEvent, &event);
    backend.HoldEndScreen(machine);
    const int64_t wall_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - wall_start).count();
    const int64_t held_ms = (machine.Now() - ended) / kUnitsPerMs;
    backend.Close(machine);
    if (c.ends) {
      // The event comes 100 ms of wall time after the start: the screen
      // waited for it (on a loaded machine virtual time can trail the wall
      // clock by several frames, so the wait is measured on the wall clock)
      // and went with it, long before its time was up.
      EXPECT_GE(wall_ms, 95) << c.what;
      EXPECT_LT(held_ms, 500) << c.what;
    } else {
      EXPECT_GE(held_ms, 590) << c.what;
      EXPECT_LE(held_ms, 620) << c.what;
    }
  }
}

TEST(SdlEndScreen, OffOrAfterAClosedWindowItDoesNotStay) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "no-such-audio-driver", 1);
  for (const bool closed : {false, true}) {
    SdlBackend backend;
    Machine machine{backend};
    SdlOptions options;
    options.end_screen_ms = closed ? 10'000 : 0;
    std::string error;
    ASSERT_TRUE(backend.Open(options, error)) << error;
    backend.Start(machine);
    ASSERT_EQ(RunProgram(machine, closed ? CloseTheWindow : PrintAClosingLine), 0);
    const Units ended = machine.Now();
    backend.HoldEndScreen(machine);
    EXPECT_EQ(machine.Now(), ended) << (closed ? "closed" : "off");
    backend.Close(machine);
  }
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

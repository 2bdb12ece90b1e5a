// Whole runs of the intro on the headless machine.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "intro/display.h"
#include "intro/hscmodule.h"
#include "intro/intro.h"
#include "intro/musicplayer.h"
#include "intro/scene.h"
#include "intro_fixture.h"
#include "pc/clock.h"
#include "pc/machine.h"

namespace {

using introtest::PictureFile;
using introtest::PictureParts;
using introtest::RunBody;
using introtest::RunIntro;
using introtest::RunResult;
using introtest::RunSetup;
using introtest::WriteProgramFile;

// The timeline of a run without a sound card, as observed once: the
// opening's length depends on how long the music kit searches for a card.
struct Timeline {
  int64_t first_slide = -1;  // the first frame with the logo moving (LogoY 171)
  int64_t first_spawn() const { return first_slide - 400; }
  int64_t first_rest() const { return first_slide + 50; }  // LogoY reaches 71 in the 51st slide frame
};

const Timeline& ObservedTimeline() {
  static Timeline t = [] {
    Timeline found;
    RunSetup setup;
    setup.max_frames = 1500;
    // A frame's moment comes while the next pass waits for its retrace:
    // the driver's state seen then is already the next frame's.
    setup.on_frame = [&](pc::Machine&, int64_t n) {
      if (LogoY == 171 && found.first_slide < 0) found.first_slide = n + 1;
    };
    RunIntro(setup);
    return found;
  }();
  return t;
}

// Frames shown by a run whose Escape is taken in frame `escape` (at rest):
// 51 frames of slide out, 400 of recession, then 64 x 5 ms and 64 x 10 ms of fades.
int64_t FramesOfRun(int64_t escape) {
  const pc::Units end = pc::FrameStart(escape + 51 + 400) + (320 + 640) * pc::kUnitsPerMs;
  return (end - pc::kUnitsPerFrameHalf) / pc::kUnitsPerFrame + 1;
}

std::string TextRow(const RunResult& r, int row) {
  std::string s;
  for (int c = 0; c < 80; ++c) s += static_cast<char>(r.text[(row * 80 + c) * 2]);
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

TEST(Driver, ARunEndsWithTheClosingLinesAndStatusZero) {
  const Timeline& T = ObservedTimeline();
  RunSetup setup;
  setup.keys = {{T.first_rest() + 100, pc::kKeyEscape}};
  int64_t last_graphics = -1, first_text_after = -1;
  uint8_t logo_at_rest = 0;
  setup.on_frame = [&](pc::Machine& m, int64_t n) {
    const bool graphics = m.Video().Mode() == pc::VideoMode::kGraphics320x200;
    if (graphics) last_graphics = n;
    if (!graphics && last_graphics >= 0 && first_text_after < 0) first_text_after = n;
    if (n == T.first_rest() + 99) logo_at_rest = LogoY;  // the state of the Escape frame
  };
  const RunResult r = RunIntro(setup);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.frames, FramesOfRun(T.first_rest() + 100));
  EXPECT_EQ(logo_at_rest, kLogoAtRest);
  EXPECT_EQ(TextRow(r, 0), "");
  EXPECT_EQ(TextRow(r, 1), "deep orbit bbs - (555) 813-3356 / (555) 813-3358");
  EXPECT_EQ(TextRow(r, 2), "ops - halcyon/mordant");
  EXPECT_EQ(TextRow(r, 3), "coding/gfx by zephyrus [nocturne]");
  EXPECT_EQ(r.output,
            "\r\ndeep orbit bbs - (555) 813-3356 / (555) 813-3358\r\nops - halcyon/mordant\r\n"
            "coding/gfx by zephyrus [nocturne]\r\n");
  EXPECT_GT(last_graphics, T.first_rest() + 100 + 451);
  EXPECT_EQ(first_text_after, last_graphics + 1);
  EXPECT_EQ(r.keys_left, 0);
}

TEST(Driver, TheRunLastsOneFrameLongerForEachFrameTheEscapeComesLater) {
  const Timeline& T = ObservedTimeline();
  for (int64_t escape : {T.first_rest(), T.first_rest() + 1, T.first_rest() + 300}) {
    RunSetup setup;
    setup.keys = {{escape, pc::kKeyEscape}};
    const RunResult r = RunIntro(setup);
    EXPECT_EQ(r.status, 0) << escape;
    EXPECT_EQ(r.frames, FramesOfRun(escape)) << escape;
  }
}

TEST(Driver, FrameOrderSpawnSlideRestAndTheScrollerStartsAtRest) {
  const Timeline& T = ObservedTimeline();
  RunSetup setup;
  setup.keys = {{T.first_rest() + 5, pc::kKeyEscape}};
  // The driver's state as frame n is shown is the state of frame n + 1.
  std::vector<uint8_t> logo{0};
  std::vector<uint8_t> scroll_column{0};
  setup.on_frame = [&](pc::Machine&, int64_t) {
    logo.push_back(LogoY);
    scroll_column.push_back(ScrollColumn);
  };
  const RunResult r = RunIntro(setup);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(logo[T.first_slide], 171);
  EXPECT_EQ(logo[T.first_rest() - 1], 73);
  EXPECT_EQ(logo[T.first_rest()], 71);
  EXPECT_EQ(scroll_column[T.first_rest() - 1], 1);  // not moved during the slide
  EXPECT_EQ(scroll_column[T.first_rest()], 2);
  const int64_t out_start = T.first_rest() + 6;
  EXPECT_EQ(logo[out_start], 73);
  EXPECT_EQ(logo[out_start + 50], 173);
  EXPECT_EQ(scroll_column[out_start + 50], (6 + 51) % 17 + 1);
}

TEST(Driver, EscapeDuringTheSlideIsConsumedAndIgnored) {
  const Timeline& T = ObservedTimeline();
  RunSetup setup;
  setup.keys = {{T.first_slide + 10, pc::kKeyEscape}};
  setup.max_frames = T.first_rest() + 200;
  const RunResult early = RunIntro(setup);
  EXPECT_EQ(early.status, -1);  // still at rest when the limit comes
  EXPECT_EQ(early.keys_left, 0);
  setup.keys.push_back({T.first_rest() + 300, pc::kKeyEscape});
  setup.max_frames = 5000;
  const RunResult later = RunIntro(setup);
  EXPECT_EQ(later.status, 0);
  EXPECT_EQ(later.frames, FramesOfRun(T.first_rest() + 300));
}

TEST(Driver, KeysOfTheOpeningWaitAndAreTakenOnePerFrameFromTheSlide) {
  const Timeline& T = ObservedTimeline();
  RunSetup setup;
  for (int i = 0; i < 5; ++i) setup.keys.push_back({10 + i, pc::KeyWordForChar('x')});
  setup.keys.push_back({20, pc::kKeyEscape});  // taken in the 6th slide frame: ignored
  setup.keys.push_back({T.first_rest() + 200, pc::kKeyEscape});
  std::vector<int> waiting;
  setup.on_frame = [&](pc::Machine& m, int64_t) { waiting.push_back(m.Keys().Count()); };
  const RunResult r = RunIntro(setup);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.frames, FramesOfRun(T.first_rest() + 200));
  EXPECT_EQ(waiting[T.first_slide - 1], 6);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(waiting[T.first_slide + k], 5 - k) << k;
}

TEST(Driver, KeysAfterTheEscapeAreNeverRead) {
  const Timeline& T = ObservedTimeline();
  RunSetup setup;
  setup.keys = {{T.first_rest() + 100, pc::kKeyEscape}, {T.first_rest() + 101, pc::kKeyEscape}, {T.first_rest() + 300, pc::KeyWordForChar('q')}, {T.first_rest() + 600, pc::kKeyEnter}};
  const RunResult r = RunIntro(setup);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.frames, FramesOfRun(T.first_rest() + 100));
  EXPECT_EQ(r.keys_left, 3);
}

// The break key ends the show within a frame in every phase, also where the
// show reads no keys: "^C", status 255, the screen given back in text mode.
TEST(Driver, TheBreakKeyEndsTheShowWithinAFrameInEveryPhase) {
  const Timeline& T = ObservedTimeline();
  const int64_t escape = T.first_rest() + 100;
  struct Case {
    const char* phase;
    int64_t break_frame;
    bool escape;
  };
  const Case cases[] = {
      {"the opening fade", T.first_spawn() - 20, false},
      {"the spawn", T.first_spawn() + 10, false},
      {"the slide in", T.first_slide + 10, false},
      {"the rest", T.first_rest() + 10, false},
      {"the slide out", escape + 10, true},
      {"the recession", escape + 51 + 100, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phase);
    RunSetup setup;
    if (c.escape) setup.keys = {{escape, pc::kKeyEscape}};
    setup.breaks = {c.break_frame};
    const RunResult r = RunIntro(setup);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.output, "^C\r\n");
    EXPECT_GE(r.frames, c.break_frame);
    EXPECT_LE(r.frames, c.break_frame + 1);
    EXPECT_EQ(r.end_mode, 0x03);  // the show ended in graphics mode; the screen is given back in text
  }
}

TEST(Driver, WithoutHeapForTheBufferItStopsWithError203BeforeAnythingChanges) {
  RunSetup setup;
  setup.heap_bytes = 60000;
  const RunResult r = RunIntro(setup);
  EXPECT_EQ(r.status, 203);
  EXPECT_EQ(r.output.rfind("Runtime error 203 at ", 0), 0u) << r.output;
  EXPECT_EQ(r.frames, 0);
}

TEST(Driver, AProgramFileWithoutRoomForThePictureStopsWithError100) {
  RunSetup setup;
  setup.program = WriteProgramFile(std::vector<uint8_t>(5000, 1));
  const RunResult r = RunIntro(setup);
  EXPECT_EQ(r.status, 100);
  EXPECT_EQ(r.output.rfind("Runtime error 100 at ", 0), 0u) << r.output;
  EXPECT_EQ(r.modes.back(), 0x03);  // no frame was shown in graphics mode ...
  EXPECT_EQ(r.end_mode, 0x03);      // ... and the graphics mode set before the read is left again
}

TEST(Driver, ADamagedPictureLeavesOnlyTheStarField) {
  const Timeline& T = ObservedTimeline();
  PictureParts p = introtest::StandardPicture();
  p.header[1] = 3;
  for (int i = 0; i < 768; ++i) p.palette[i] = 200;
  RunSetup setup;
  setup.program = WriteProgramFile(PictureFile(p));
  setup.keys = {{T.first_rest() + 100, pc::kKeyEscape}};
  bool only_stars = true;
  int star_pixels = 0;
  setup.on_frame = [&](pc::Machine& m, int64_t n) {
    if (n < T.first_spawn() || n > T.first_rest() + 500) return;
    for (int i = 0; i < 64000; ++i) {
      const uint8_t v = m.Video().Graphics()[i];
      if (v && (v < 10 || v > 14)) only_stars = false;
      star_pixels += v != 0;
    }
  };
  const RunResult r = RunIntro(setup);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.frames, FramesOfRun(T.first_rest() + 100));
  EXPECT_TRUE(only_stars);
  EXPECT_GT(star_pixels, 0);
}

TEST(Driver, RunsAreRepeatable) {
  const Timeline& T = ObservedTimeline();
  RunSetup setup;
  setup.keys = {{T.first_rest() + 50, pc::kKeyEscape}};
  std::vector<uint32_t> sums[2];
  for (auto& s : sums) {
    setup.on_frame = [&](pc::Machine& m, int64_t) {
      uint32_t h = 0;
      for (int i = 0; i < 64000; ++i) h = h * 31 + m.Video().Graphics()[i];
      s.push_back(h);
    };
    EXPECT_EQ(RunIntro(setup).status, 0);
  }
  EXPECT_EQ(sums[0], sums[1]);
}

// The music object on a machine with a card: the timer-tick hook shows
// whether the kit plays.
void MusicPlayerSteps() {
  MusicPlayer p;
  p.Init(0);
  p.Start();  // no module yet
  EXPECT_FALSE(p.playing);
  EXPECT_EQ(pc::GetIntVec(0x1C), nullptr);
  p.LoadMem(HscModule);
  EXPECT_EQ(p.module, HscModule);
  p.Start();
  EXPECT_TRUE(p.playing);
  const pc::InterruptHandler hook = pc::GetIntVec(0x1C);
  EXPECT_NE(hook, nullptr);
  p.Fade();
  EXPECT_TRUE(p.faded);
  EXPECT_FALSE(p.playing);
  p.Stop();  // faded, not playing: the music goes on
  EXPECT_EQ(pc::GetIntVec(0x1C), hook);
  p.Done();
  EXPECT_EQ(pc::GetIntVec(0x1C), nullptr);
  EXPECT_FALSE(p.faded);
  p.Start();
  p.Fade();
  p.LoadMem(HscModule);  // a faded player is stopped before it takes the module
  EXPECT_EQ(pc::GetIntVec(0x1C), nullptr);
  EXPECT_FALSE(p.faded);
  EXPECT_FALSE(p.playing);
}

TEST(Driver, StopAfterFadeLeavesTheMusicToDone) {
  RunSetup setup;
  setup.card = true;
  EXPECT_EQ(RunBody(MusicPlayerSteps, setup).status, 0);
}

}  // namespace

// The web backend against a stand-in page whose display refreshes at a
// chosen rate: the frame each refresh shows, and a stalled page.
#include "pc/web/webbackend.h"

#include <gtest/gtest.h>

#include <vector>

namespace pc {
namespace {

struct Presented {
  double at_ms;
  int64_t frame;
};

// The page: its clock moves only while the program waits for a refresh.
struct StandInPage {
  static inline double now = 0;
  static inline double period = 0;
  static inline double stall_at = -1;  // one refresh then comes this much later
  static inline double stall_ms = 0;
  static inline std::vector<Presented> shown;

  static void Reset(double hz) {
    now = 1000;  // the page has been open a while
    period = 1000 / hz;
    stall_at = -1;
    shown.clear();
  }
  static WebHost Host() {
    WebHost h;
    h.now_ms = [] { return now; };
    h.present = [](const uint8_t*, int, int, int64_t frame) { shown.push_back({now, frame}); };
    h.wait_display = [] {
      now += period;
      if (stall_at >= 0 && now >= stall_at) {
        now += stall_ms;
        stall_at = -1;
      }
    };
    h.next_key = [](char*, char*, uint8_t&) { return false; };
    return h;
  }
};

double MomentMs(int64_t frame) { return static_cast<double>(FrameMoment(frame)) / kUnitsPerMs; }

TEST(WebBackend, EachRefreshShowsTheLastFrameDueWhateverTheRate) {
  for (double hz : {30.0, 60.0, 144.0}) {
    StandInPage::Reset(hz);
    WebBackend web(StandInPage::Host(), nullptr);
    Machine m(web);
    Machine::SetCurrent(&m);
    web.Start(m);
    m.AdvanceTo(10 * kUnitsPerSecond);
    EXPECT_EQ(web.FramesShown(), 701) << hz << " Hz";
    ASSERT_FALSE(StandInPage::shown.empty());
    int64_t last = -1;
    for (const Presented& p : StandInPage::shown) {
      const double page_ms = p.at_ms - 1000;
      EXPECT_LE(MomentMs(p.frame), page_ms) << hz << " Hz: frame " << p.frame << " shown early";
      EXPECT_GT(MomentMs(p.frame + 1), page_ms) << hz << " Hz: frame " << p.frame << " shown late";
      EXPECT_GT(p.frame, last) << hz << " Hz: a frame shown twice";
      last = p.frame;
    }
    // A display at least as fast as the machine's shows every frame.
    if (hz > 70.086) {
      EXPECT_EQ(StandInPage::shown.size(), 700u) << hz << " Hz";
    }
  }
}

TEST(WebBackend, AStalledPageGoesOnFromWhereItWasWithoutRacing) {
  StandInPage::Reset(60);
  StandInPage::stall_at = 1000 + 3000;
  StandInPage::stall_ms = 5000;  // a tab in the background
  WebBackend web(StandInPage::Host(), nullptr);
  Machine m(web);
  Machine::SetCurrent(&m);
  web.Start(m);
  m.AdvanceTo(6 * kUnitsPerSecond);
  // Not 5 s of frames at once: at most two frames a refresh, throughout.
  for (size_t i = 1; i < StandInPage::shown.size(); ++i)
    EXPECT_LE(StandInPage::shown[i].frame - StandInPage::shown[i - 1].frame, 2) << "refresh " << i;
  EXPECT_GT(StandInPage::now, 1000 + 6000 + 5000 - 300);
}

}  // namespace
}  // namespace pc

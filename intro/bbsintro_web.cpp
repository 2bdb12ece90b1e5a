// bbsintro in a web page: the page script (pc/web/page/bbsintro.js) hands
// over the program file (the picture behind it), draws the prompt, and on
// the first key or click runs the show. Exported to the page:
//
//   WebProgramBuffer(size)   room for the program file's bytes
//   WebDrawPrompt()          the screen before the show
//   WebRun(time, observe)    the show, then its last screen until the page
//                            stops it; time is hundredths of a second since
//                            midnight (-1: the page's own clock)
//   WebSharpPlan(w, h, sw, sh)  how a sw x sh picture is scaled into w x h
#include <emscripten.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "intro/intro.h"
#include "pc/adlibcard.h"
#include "pc/frame.h"
#include "pc/machine.h"
#include "pc/run.h"
#include "pc/web/browserhost.h"
#include "pc/web/font.h"
#include "pc/web/programfile.h"
#include "pc/web/webbackend.h"

namespace {

constexpr char kProgramPath[] = "C:\\DEEPORB\\BBSINTRO.EXE";
constexpr char kPromptCommand[] = "C:\\DEEPORB>bbsintro";
constexpr char kGesturePrompt[] = "press any key or click to start";

uint8_t* g_program = nullptr;

// The DOS screen the intro is started from: the prompt with its command on
// the first row, the cursor at the start of the next.
void ShowCommand(pc::Vga& vga, const char* text, int row) {
  for (size_t i = 0; i < std::strlen(text); ++i) vga.Text()[(row * pc::Vga::kTextColumns + i) * 2] = static_cast<uint8_t>(text[i]);
  vga.cursor_row = static_cast<uint8_t>(row + 1);
  vga.cursor_column = 0;
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE uint8_t* WebProgramBuffer(int size) {
  std::free(g_program);
  g_program = static_cast<uint8_t*>(std::malloc(size > 0 ? size : 1));
  pc::web::SetProgramFile(kProgramPath, g_program, size > 0 ? static_cast<size_t>(size) : 0);
  return g_program;
}

EMSCRIPTEN_KEEPALIVE void WebDrawPrompt() {
  pc::Backend idle;
  pc::Machine m(idle);
  ShowCommand(m.Video(), kGesturePrompt, 0);
  pc::WebHost host = pc::web::BrowserHost(false);
  static uint32_t pixels[pc::kTextWidth * pc::kTextHeight];
  pc::ConvertTextFrame(m.Video(), pc::web::Glyphs(), 0, pixels, pc::kTextWidth);
  for (uint32_t& p : pixels) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p), 0xFF};
    std::memcpy(&p, bytes, 4);
  }
  host.present(reinterpret_cast<const uint8_t*>(pixels), pc::kTextWidth, pc::kTextHeight, -1);
}

EMSCRIPTEN_KEEPALIVE int WebRun(int time_of_day, int observe) {
  static pc::WebBackend web(pc::web::BrowserHost(observe != 0), pc::web::Glyphs());
  auto card = std::make_unique<pc::AdlibCard>(0x388);
  auto machine = std::make_unique<pc::Machine>(web);
  pc::Machine& m = *machine;
  m.AttachCard(card.get());
  m.SetProgramPath(kProgramPath);
  if (time_of_day < 0) {
    m.UseRealTimeOfDay(true);
  } else {
    m.SetTimeOfDay(static_cast<uint8_t>(time_of_day / 360000), static_cast<uint8_t>(time_of_day / 6000 % 60),
                   static_cast<uint8_t>(time_of_day / 100 % 60), static_cast<uint8_t>(time_of_day % 100));
  }
  ShowCommand(m.Video(), kPromptCommand, 0);
  pc::Machine::SetCurrent(&m);
  web.Start(m);
  int status = -1;
  try {
    status = pc::RunProgram(m, BbsIntroMain);
  } catch (const pc::WebStop&) {
  }
  if (status >= 0) {
    pc::web::TellEnded(status, web.FramesShown());
    web.HoldEndScreen(m);
  }
  m.SetTickVector(nullptr);
  return status;
}

EMSCRIPTEN_KEEPALIVE const int* WebSharpPlan(int w, int h, int source_w, int source_h) {
  static int plan[6];
  const pc::SharpScale s = pc::PlanSharpScale(w, h, source_w, source_h);
  plan[0] = s.letterbox.x;
  plan[1] = s.letterbox.y;
  plan[2] = s.letterbox.w;
  plan[3] = s.letterbox.h;
  plan[4] = s.x_factor;
  plan[5] = s.y_factor;
  return plan;
}

}  // extern "C"

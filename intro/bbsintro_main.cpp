// bbsintro: the board intro in an SDL2 window, with the AdLib music through
// the sound device.
//
//   bbsintro [--no-end-screen]
//
// After the show the window keeps the closing lines on the screen for up to
// 10 seconds (a key or a click closes it sooner); --no-end-screen closes it
// at once, for scripts. The intro itself reads no arguments.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "intro/intro.h"
#include "pc/adlibcard.h"
#include "pc/machine.h"
#include "pc/psffont.h"
#include "pc/run.h"
#include "pc/sdl/sdlbackend.h"
#include "pc/standardhandles.h"

namespace {

void OnInterrupt(int) { pc::SdlBackend::NoteBreakSignal(); }

void InstallBreakSignal() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

// The started program's full path: the executable itself, which carries the
// picture behind its image.
void SetOwnPath(pc::Machine& m) {
  char path[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n > 0) path[n] = '\0';
  m.SetProgramPath(path);
}

// The DOS screen the intro is started from: the prompt with its command on
// the first row, the cursor at the start of the next.
void ShowPrompt(pc::Machine& m) {
  static constexpr char kPrompt[] = "C:\\DEEPORB>bbsintro";
  pc::Vga& vga = m.Video();
  for (size_t i = 0; i < std::strlen(kPrompt); ++i) vga.Text()[i * 2] = static_cast<uint8_t>(kPrompt[i]);
  vga.cursor_row = 1;
  vga.cursor_column = 0;
}

constexpr char kUsage[] = "usage: bbsintro [--no-end-screen]\n";

}  // namespace

int main(int argc, char** argv) {
  // A closed standard output, or a pipe nobody reads, changes nothing else.
  pc::KeepStandardHandles();
  bool end_screen = true;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-end-screen") == 0) {
      end_screen = false;
    } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    } else {
      std::fprintf(stderr, "bbsintro: unknown argument %s\n%s", argv[i], kUsage);
      return 2;
    }
  }
  static uint8_t glyphs[256][16];
  const bool have_font = pc::LoadPsfFont(pc::kConsoleFontPath, glyphs);
  if (!have_font) std::fprintf(stderr, "bbsintro: cannot read the text font %s\n", pc::kConsoleFontPath);

  pc::SdlOptions options;
  options.glyphs = have_font ? glyphs : nullptr;
  options.frame_stats_path = std::getenv("BBSINTRO_FRAME_STATS");
  if (!end_screen) options.end_screen_ms = 0;

  pc::SdlBackend sdl;
  auto machine = std::make_unique<pc::Machine>(sdl);
  auto card = std::make_unique<pc::AdlibCard>(0x388);
  pc::Machine& m = *machine;
  m.AttachCard(card.get());
  SetOwnPath(m);
  m.UseRealTimeOfDay(true);
  ShowPrompt(m);

  std::string error;
  if (!sdl.Open(options, error)) {
    std::fprintf(stderr, "bbsintro: cannot open a window: %s\n", error.c_str());
    return 1;
  }
  InstallBreakSignal();
  sdl.Start(m);
  const uint8_t status = pc::RunProgram(m, BbsIntroMain);
  if (status == 0) sdl.HoldEndScreen(m);
  sdl.Close(m);
  return status;
}

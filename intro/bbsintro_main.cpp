// bbsintro: the board intro in an SDL2 window, with the AdLib music through
// the sound device.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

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

namespace {

void OnInterrupt(int) { pc::SdlBackend::NoteBreakSignal(); }

// Standard output may be closed, or a pipe whose reader has gone: what the
// program writes there is then lost, but the program runs and ends as
// always. A closed handle is held open on /dev/null, so that nothing opened
// later (the program file, the display connection) takes its number and
// receives the output; a write to a broken pipe fails instead of killing.
void KeepStandardHandles() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int null_fd = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null_fd >= 0 && null_fd != fd) close(null_fd);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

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

}  // namespace

int main() {
  KeepStandardHandles();
  static uint8_t glyphs[256][16];
  const bool have_font = pc::LoadPsfFont(BBSINTRO_FONT, glyphs);
  if (!have_font) std::fprintf(stderr, "bbsintro: cannot read the text font %s\n", BBSINTRO_FONT);

  pc::SdlOptions options;
  options.glyphs = have_font ? glyphs : nullptr;
  options.frame_stats_path = std::getenv("BBSINTRO_FRAME_STATS");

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
  sdl.Close(m);
  return status;
}

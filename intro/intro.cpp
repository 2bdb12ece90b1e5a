#include "intro/intro.h"

#include <cstring>

#include "intro/display.h"
#include "intro/board.h"
#include "intro/scene.h"
#include "pc/console.h"
#include "pc/doserror.h"
#include "pc/memory.h"
#include "pc/run.h"
#include "pc/video.h"

MusicPlayer Music;
uint8_t LogoY = kLogoHidden;
bool ExitFlag = false;
char LastKey = 0;

namespace {

// The scroll text from the board's block, length byte first.
void TakeScrollText() {
  for (int i = 0; i <= Board.scroll_text[0]; ++i) ScrollText[i] = Board.scroll_text[i];
}

// Frame steps shared by the frame loop and the exit slide, around the logo's move.
void FrameBegin() {
  ProjectStars();
  ClearLogoBand(LogoY);
  DrawStars();
}

void FrameEnd() {
  WaitRetrace();
  Present();
  AdvanceStars();
  EraseStars();
}

// An end before the shutdown (a failed read of the program file, the break
// key): the music is silenced, its timer hook removed, the buffer released
// and the text mode back, so the report stands on a readable screen.
void EarlyEnd() {
  Music.Done();
  if (BackBuffer) {
    pc::ReleaseBlock(BackBuffer);
    BackBuffer = nullptr;
  }
  if (pc::BiosVideoMode() != 0x03) SetTextMode();
}

void FrameLoop() {
  do {
    FrameBegin();
    if (LogoY > kLogoAtRest) LogoY = static_cast<uint8_t>(LogoY - 2);
    DrawLogo(LogoY);
    if (LogoY == kLogoAtRest) ScrollStep();
    FrameEnd();
    if (pc::KeyPressed()) {
      LastKey = pc::ReadKey();
      if (LastKey == kEscape && LogoY == kLogoAtRest) ExitAnimation();
    }
  } while (!ExitFlag);
}

}  // namespace

void StartMusic() {
  Music.Init(0);
  Music.LoadMem(Board.module);
  Music.Start();
}

void OpeningSequence() {
  SavePalette();
  FadeOut(10);
  SetGraphicsMode();
  BlackPalette();
  ReadPicture();
  LoadPaletteFromFile(pc::ProgramPath());
  CutSprites();
  ClearVideo();
  DrawBar(0);
  DrawBar(174);
  DrawBar(195);
  Present();
  FadeIn(10);
  SpawnStars();
}

void ExitAnimation() {
  do {
    FrameBegin();
    LogoY = static_cast<uint8_t>(LogoY + 2);
    DrawLogo(LogoY);
    ScrollStep();
    FrameEnd();
    ExitFlag = true;
  } while (LogoY != kLogoHidden);
  Music.Fade();
  RecedeStars();
}

void Shutdown() {
  FadeOut(5);
  ClearVideo();
  FadeIn(0);
  SetTextMode();
  SavePalette();
  FadeOut(0);
  pc::ConsoleWriteLn();
  for (const char* line : Board.closing_lines) {
    pc::ConsoleWrite(line);
    pc::ConsoleWriteLn();
  }
  FadeIn(10);
  pc::ReleaseBlock(BackBuffer);
  BackBuffer = nullptr;
  Music.Stop();
  Music.Done();
}

void BbsIntroMain() {
  Music = MusicPlayer{};
  BackBuffer = nullptr;
  LogoY = kLogoHidden;
  ExitFlag = false;
  LastKey = 0;
  pc::AddExitProc(EarlyEnd);
  BackBuffer = pc::AllocateBlock(kScreenBytes);
  if (!BackBuffer) pc::RunError(pc::kDosHeapOverflow);
  StartMusic();
  std::memset(BackBuffer, 0, kScreenBytes);
  ScrollIndex = 1;
  ScrollColumn = 1;
  TakeScrollText();
  OpeningSequence();
  LogoY = kLogoHidden;
  ExitFlag = false;
  LastKey = 0;
  FrameLoop();
  Shutdown();
}

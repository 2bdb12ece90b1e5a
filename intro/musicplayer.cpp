#include "intro/musicplayer.h"

#include "intro/hsckit.h"
#include "pc/console.h"

namespace {

void KitCall(uint8_t function) {
  HscKitRegisters regs;
  regs.ah = function;
  HscKitEntry(regs);
}

}  // namespace

void MusicPlayer::Init(uint16_t /*unused*/) {
  *this = MusicPlayer{};
  HscKitRegisters regs;
  regs.ah = kHscDetect;
  regs.bx = 0;  // try the kit's list of base ports
  HscKitEntry(regs);
  pc::Delay(30);
}

void MusicPlayer::LoadMem(const uint8_t* address) {
  if (playing || faded) {
    KitCall(kHscStop);
    playing = faded = false;
  }
  module = address;
}

void MusicPlayer::Start() {
  if (playing || !module) return;
  HscKitRegisters regs;
  regs.ah = kHscStart;
  regs.es_si = module;
  regs.bx = 0;  // BL 0: play inside the timer tick; BH 0: do not pass the tick on
  HscKitEntry(regs);
  playing = true;
}

void MusicPlayer::Fade() {
  if (!playing) return;
  KitCall(kHscFade);
  faded = true;
  playing = false;
}

void MusicPlayer::Stop() {
  if (!playing) return;
  KitCall(kHscStop);
  playing = false;
}

void MusicPlayer::Done() {
  if (playing || faded) KitCall(kHscStop);
  playing = faded = false;
}

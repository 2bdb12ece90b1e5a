// libFuzzer target for the FM player kit: any module of the size its order
// list needs (1587 + 1152 x p bytes, held in a block of exactly that size)
// is played for a while, by the timer tick or polled, perhaps faded, then
// stopped. The kit must never read outside the module, and stopping must
// give the timer tick back.
//
// Input: the module's bytes (cut or padded with zeros to the size it needs),
// then two option bytes: play mode and pass-on, and how long to play.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "intro/hsckit.h"
#include "pc/headless/headless.h"
#include "pc/machine.h"
#include "pc/run.h"
#include "pc/timer.h"

namespace {

const uint8_t* g_module;
uint8_t g_mode;
uint8_t g_length;

void NoTick() {}

void Play() {
  pc::SetIntVec(0x1C, NoTick);
  HscKitRegisters start;
  start.ah = kHscStart;
  start.es_si = g_module;
  start.bx = static_cast<uint16_t>((g_mode & 1) | (g_mode & 2) << 7);  // BL play mode, BH pass-on
  HscKitEntry(start);
  // Up to 256 rows at the slowest speed: about 4 minutes of music.
  const int ticks = 16 * (1 + g_length);
  for (int t = 0; t < ticks; ++t) {
    if (t == ticks / 2 && (g_mode & 4)) {
      HscKitRegisters fade;
      fade.ah = kHscFade;
      HscKitEntry(fade);
    }
    pc::WaitMs(55);
    HscKitRegisters poll;
    poll.ah = kHscPoll;
    HscKitEntry(poll);
  }
  HscKitRegisters stop;
  stop.ah = kHscStop;
  HscKitEntry(stop);
  if (pc::GetIntVec(0x1C) != NoTick) {
    std::fprintf(stderr, "hsckit_fuzz: the stopped kit kept the timer tick\n");
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t given = size - 2;
  g_mode = data[given];
  g_length = data[given + 1];

  uint8_t header[kHscModuleHeaderBytes] = {};
  std::memcpy(header, data, given < sizeof header ? given : sizeof header);
  const size_t bytes = HscModuleBytes(header);
  if (bytes < kHscModuleHeaderBytes || (bytes - kHscModuleHeaderBytes) % 1152 != 0) std::abort();
  const std::unique_ptr<uint8_t[]> module(new uint8_t[bytes]());
  std::memcpy(module.get(), data, given < bytes ? given : bytes);
  g_module = module.get();

  static pc::HeadlessBackend backend;
  static pc::Machine machine(backend);
  if (pc::RunProgram(machine, Play) != 0) std::abort();
  return 0;
}

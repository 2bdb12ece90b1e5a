// The FM player kit for HSC-Tracker modules on an AdLib-compatible card.
// One entry takes a function number and its arguments in a register block,
// as the kit's machine-level entry takes them: the function in AH, the port
// in BX, the module in ES:SI, the play mode in BL, the pass-on flag in BH.
// Detect returns the port in AX and sets the carry flag when none answers.
#pragma once
#include <cstddef>
#include <cstdint>

struct HscKitRegisters {
  uint8_t ah = 0;                    // function number
  uint16_t bx = 0;                   // port (detect); BL play mode, BH pass-on (start)
  const uint8_t* es_si = nullptr;    // the module (start)
  uint16_t ax = 0;                   // result of detect
  bool carry = false;                // detect failed
};

enum HscKitFunction : uint8_t {
  kHscStart = 0,
  kHscPoll = 1,   // polled play: runs a tick that the timer marked due
  kHscStop = 2,
  kHscFade = 3,
  kHscDetect = 4,
};

void HscKitEntry(HscKitRegisters& regs);

// A module begins with its 128 instruments and its order list.
constexpr size_t kHscModuleHeaderBytes = 0x633;

// The bytes a module must hold for the kit to play it: the instruments, the
// order list and every pattern the order list plays from position 0 on,
// through its jumps. `module` must hold kHscModuleHeaderBytes.
size_t HscModuleBytes(const uint8_t* module);

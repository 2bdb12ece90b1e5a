// Random register streams: bytes taken three at a time as (register, value, samples to run).
// Whatever is written, the chip must neither crash nor hit undefined behaviour.
#include <cstddef>
#include <cstdint>

#include "pc/opl2.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pc::Opl2 chip;
  chip.Reset();
  int16_t out[256];
  for (size_t i = 0; i + 3 <= size; i += 3) {
    chip.WriteRegister(data[i], data[i + 1]);
    chip.Generate(out, data[i + 2]);
    if (chip.ReadStatus() & 0x1f) __builtin_trap();
  }
  return 0;
}

// Memory beyond the program's segment (pc/memory.h) on a real PC: DOS memory
// blocks (INT 21h 48h/49h, after 4Ah has cut the program's own block to its
// segment) and the BIOS data area.
//
// DOS blocks lie outside the program's 64 KiB segment, yet the intro uses
// them through plain pointers: in flat real mode (flatmode.asm) DS has a
// 4 GiB limit, so a 32-bit near pointer is the linear address - DS x 16.
#include <cstdint>

#include "pc/dos/dos.h"
#include "pc/memory.h"

namespace pc {

namespace {

// The program's block is cut to its 64 KiB segment before the first
// allocation (the MZ header asks for no more, but a loader may give more).
bool g_block_shrunk = false;

void ShrinkProgramBlock() {
  dos::Regs r;  // ES: the program's block, which starts at its PSP
  r.ax = 0x4A00;
  r.bx = 0x1000;
  dos::Int<0x21>(r);
}

}  // namespace

uint8_t* AllocateBlock(uint32_t bytes) {
  if (!g_block_shrunk) {
    ShrinkProgramBlock();
    g_block_shrunk = true;
  }
  if (bytes > 0xFFFF0) return nullptr;
  dos::Regs r;
  r.ax = 0x4800;
  r.bx = (bytes + 15) >> 4;
  dos::Int<0x21>(r);
  if (r.carry) return nullptr;
  return reinterpret_cast<uint8_t*>(((r.ax & 0xFFFF) << 4) - dos::SegmentBase());
}

void ReleaseBlock(uint8_t* block) {
  if (!block) return;
  dos::Regs r;
  r.ax = 0x4900;
  r.es = static_cast<uint16_t>((dos::Offset(block) + dos::SegmentBase()) >> 4);
  dos::Int<0x21>(r);
}

// The BIOS data area lies below the program's segment, where a near pointer
// cannot point: the caller gets a copy, fresh at every call, to read.
const uint8_t* BiosDataArea() {
  static uint8_t copy[256];
  for (uint16_t i = 0; i < sizeof copy; ++i) copy[i] = dos::FarPeek(dos::kBiosDataSegment, i);
  return copy;
}

}  // namespace pc

// Memory beyond the program's own, as every platform gives it to the
// programs: DOS memory blocks (INT 21h 48h/49h) and the BIOS data area.
#pragma once
#include <cstdint>

namespace pc {

// A block of at least `bytes`, as a plain pointer that stays good until it is
// released (graphics programs only on DOS, as GraphicsMemory in pc/video.h);
// null when the memory left cannot supply it, never an end of the program.
uint8_t* AllocateBlock(uint32_t bytes);
void ReleaseBlock(uint8_t* block);  // null: nothing happens

// Segment 0040h: 256 bytes to read (0049h the video mode, 0063h the CRT
// controller's port, 3D4h on a colour display). What the pointer shows is
// the area at the time of the call (on DOS a copy, fresh at every call); it
// stays good until the next call.
const uint8_t* BiosDataArea();

}  // namespace pc

// The board's own data in one marked block of fixed size inside the program
// image: the scroll text, the three closing lines and the music module. The
// build fills it from intro/texts.h and intro/music/intro.hsc; bbsintro-make
// finds it by its marker in a built program and writes another board's data
// over it, so a sysop needs no compiler. The layout is the same on every
// target (two-byte numbers low byte first), and nothing else in the image
// depends on what the block holds.
#pragma once
#include <cstddef>
#include <cstdint>

// A module holds 1587 bytes of instruments and order list, then 1152 bytes
// for each pattern. The block has room for 10 patterns: what BBSINTRO.EXE's
// one 64 KiB segment has left beside its code, data and 6 KiB stack, less a
// few KiB for the code to grow (the link fails when it no longer fits).
constexpr uint16_t kBoardModuleCapacity = 1587 + 10 * 1152;
constexpr int kBoardClosingLineBytes = 80;  // up to 79 characters and a zero

struct BoardBlock {
  char marker[16];              // "BBSINTRO:BOARD1" and a zero
  uint16_t module_capacity;     // kBoardModuleCapacity, for the maker to read
  uint16_t module_bytes;        // the bytes of the module in use
  uint8_t scroll_text[256];     // length-prefixed, 1 to 255 characters
  char closing_lines[3][kBoardClosingLineBytes];  // code page 437, zero-terminated
  uint8_t module[kBoardModuleCapacity];
};

static_assert(offsetof(BoardBlock, module) == 16 + 4 + 256 + 3 * kBoardClosingLineBytes,
              "the block's fields lie without gaps, so its layout is the same on every target");

extern BoardBlock Board;

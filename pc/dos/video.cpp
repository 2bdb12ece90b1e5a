// The display (pc/video.h) on a real PC: graphics memory at A000h, the
// BIOS video services (INT 10h: mode, cursor) and the copy of a whole text
// screen into text memory at B800h.
//
// Graphics memory lies outside the program's 64 KiB segment, yet the intro
// uses it through a plain pointer: in flat real mode (flatmode.asm) DS has a
// 4 GiB limit, so a 32-bit near pointer is the linear address - DS x 16.
#include <cstddef>
#include <cstdint>

#include "pc/dos/dos.h"
#include "pc/video.h"

namespace pc {

uint8_t* GraphicsMemory() { return reinterpret_cast<uint8_t*>(0xA0000 - dos::SegmentBase()); }

void BiosSetVideoMode(uint8_t mode) {
  dos::Regs r;
  r.ax = mode;
  dos::Int<0x10>(r);
}

uint8_t BiosVideoMode() {
  dos::Regs r;
  r.ax = 0x0F00;
  dos::Int<0x10>(r);
  return static_cast<uint8_t>(r.ax & 0x7F);
}

void BiosReadCursor(uint8_t page, uint8_t& row, uint8_t& column, uint8_t& start_line, uint8_t& end_line) {
  dos::Regs r;
  r.ax = 0x0300;
  r.bx = static_cast<uint32_t>(page) << 8;
  dos::Int<0x10>(r);
  row = static_cast<uint8_t>(r.dx >> 8);
  column = static_cast<uint8_t>(r.dx);
  start_line = static_cast<uint8_t>(r.cx >> 8);
  end_line = static_cast<uint8_t>(r.cx);
}

void BiosSetCursorShape(uint8_t start_line, uint8_t end_line) {
  dos::Regs r;
  r.ax = 0x0100;
  r.cx = static_cast<uint32_t>(start_line) << 8 | end_line;
  dos::Int<0x10>(r);
}

void BiosSetCursorPosition(uint8_t page, uint8_t row, uint8_t column) {
  dos::Regs r;
  r.ax = 0x0200;
  r.bx = static_cast<uint32_t>(page) << 8;
  r.dx = static_cast<uint32_t>(row) << 8 | column;
  dos::Int<0x10>(r);
}

void PutTextScreen(const uint8_t* cells, size_t bytes) {
  FarCopy(dos::kTextSegment, 0, dos::OwnSegment(), dos::Offset(cells), bytes);
}

}  // namespace pc

// The display as every platform gives it to the programs: the BIOS video
// services (INT 10h), graphics memory and the text screen.
#pragma once
#include <cstddef>
#include <cstdint>

namespace pc {

// Segment A000h: 65536 bytes, 16-bit offsets, as a plain pointer. In mode 13h
// the 320 x 200 pixels at offsets 0-63999, one DAC index each. Only a program
// that the platform starts with graphics may use it (on DOS: one started by
// pc::dos::RunFlatProgram, pc/dos/program.h); the pointer stays good for the
// whole run.
uint8_t* GraphicsMemory();

// A whole screen of text cells (character, then attribute; at most 4000
// bytes) put into text memory at B800h:0000 in one block copy; the cursor
// stays where it is. Text memory itself is no pointer of the programs': the
// console (pc/console.h) writes it.
void PutTextScreen(const uint8_t* cells, size_t bytes);

// INT 10h.
// 00h: mode 13h (320 x 200, 256 colours; graphics memory cleared) or 03h
// (80 x 25 colour text; blanks in attribute 07h, the cursor at the top left);
// both load the BIOS colours into the DAC.
void BiosSetVideoMode(uint8_t mode);
uint8_t BiosVideoMode();  // 0Fh: the mode now set
// 03h: the cursor's position on the page (0-based) and its shape (start and
// end scan lines; bit 5 of the start set: the cursor is hidden).
void BiosReadCursor(uint8_t page, uint8_t& row, uint8_t& column, uint8_t& start_line, uint8_t& end_line);
void BiosSetCursorShape(uint8_t start_line, uint8_t end_line);          // 01h
void BiosSetCursorPosition(uint8_t page, uint8_t row, uint8_t column);  // 02h

}  // namespace pc

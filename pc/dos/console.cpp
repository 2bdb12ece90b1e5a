// The console on a real PC, as a Turbo-style CRT unit does it: characters go
// straight into text memory at B800h in the current attribute, the cursor is
// the BIOS's (INT 10h 02h/03h, read at the start of every write and set at
// its end, so DOS output in between is followed), text wraps at column 80,
// and a line end at row 25 scrolls the screen up with a blank row in the
// current colour. The break check acts on the flag that the INT 1Bh/23h
// handler sets.
#include "pc/console.h"

#include <cstring>

#include "pc/dos/dos.h"
#include "pc/keys.h"
#include "pc/programstate.h"
#include "pc/run.h"
#include "pc/video.h"

namespace pc {

namespace {

constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr uint16_t kRowBytes = kColumns * 2;

struct DosConsole {
  ConsoleState state;  // attribute, the second half of an extended key
  uint8_t row;         // the cursor during a write, 0-based
  uint8_t column;
};
DosConsole g_console;

void LoadCursor() {
  uint8_t start, end;
  BiosReadCursor(0, g_console.row, g_console.column, start, end);
}

// Modes 0-3 (colour text) and 7 (monochrome text); any other is graphics.
bool InTextMode() {
  const uint8_t mode = BiosVideoMode();
  return mode <= 3 || mode == 7;
}

void StoreCursor() { BiosSetCursorPosition(0, g_console.row, g_console.column); }

void ScrollUp() {
  FarCopy(dos::kTextSegment, 0, dos::kTextSegment, kRowBytes, kRowBytes * (kRows - 1));
  const uint16_t blank = static_cast<uint16_t>(g_console.state.attribute << 8 | ' ');
  for (uint16_t at = kRowBytes * (kRows - 1); at < kRowBytes * kRows; at += 2)
    dos::FarPokeWord(dos::kTextSegment, at, blank);
}

void LineFeed() {
  if (g_console.row + 1 >= kRows) {
    ScrollUp();
  } else {
    ++g_console.row;
  }
}

// One character at the cursor, with the control characters the console
// obeys: BEL (ignored), BS, LF and CR.
void PutChar(char c) {
  switch (c) {
    case 7:
      return;
    case 8:
      if (g_console.column > 0) --g_console.column;
      return;
    case 10:
      LineFeed();
      return;
    case 13:
      g_console.column = 0;
      return;
    default:
      break;
  }
  const uint16_t at = static_cast<uint16_t>((g_console.row * kColumns + g_console.column) * 2);
  dos::FarPokeWord(dos::kTextSegment, at, static_cast<uint16_t>(g_console.state.attribute << 8 | static_cast<uint8_t>(c)));
  if (++g_console.column >= kColumns) {
    g_console.column = 0;
    LineFeed();
  }
}

void WriteRaw(const char* text, size_t n) {
  LoadCursor();
  for (size_t i = 0; i < n; ++i) PutChar(text[i]);
  StoreCursor();
}

// Ctrl-Break leaves a zero key word in the BIOS buffer; it must not reach
// the shell after the program.
void DropBreakKeys() {
  while (BiosKeyAvailable()) BiosReadKey();
}

// A Ctrl-C waiting in the BIOS keyboard buffer is a break too, as the
// native terminal's Ctrl-C is: DOS itself notices one (and calls INT 23h)
// only in its character I/O, or in every call with BREAK=ON.
bool CtrlCWaiting() {
  if (!BiosKeyAvailable()) return false;
  dos::Regs r;
  r.ax = 0x0100;  // INT 16h 01h: the next key word, left in the buffer
  dos::Int<0x16>(r);
  return (r.ax & 0xFF) == 0x03;
}

}  // namespace

ConsoleState& ConsoleStateOfRun() { return g_console.state; }

void ConsoleStart() {
  if (!InTextMode()) BiosSetVideoMode(0x03);
  g_console = DosConsole{};
  dos::Regs r;
  r.ax = 0x0800;  // INT 10h 08h: character and attribute at the cursor of page 0
  dos::Int<0x10>(r);
  g_console.state.attribute = static_cast<uint8_t>((r.ax >> 8) & 0x7F);
}

void CheckBreak() {
  if (!BreakFlag && !CtrlCWaiting()) return;
  BreakFlag = 0;
  DropBreakKeys();
  // In a graphics mode the report would not show, and an exit procedure may
  // yet go back to text mode (bbsintro's does): then it is written at the end.
  if (!InTextMode()) {
    dos::WriteBreakReportAtEnd();
  } else {
    WriteRaw("^C\r\n", 4);
  }
  uint8_t row, column, start, end;
  BiosReadCursor(0, row, column, start, end);
  BiosSetCursorShape(static_cast<uint8_t>(start & ~0x20), end);
  Halt(255);
}

void GotoXY(int column, int row) {
  if (column < 1 || column > kColumns || row < 1 || row > kRows) return;
  BiosSetCursorPosition(0, static_cast<uint8_t>(row - 1), static_cast<uint8_t>(column - 1));
}

int WhereX() {
  LoadCursor();
  return g_console.column + 1;
}

int WhereY() {
  LoadCursor();
  return g_console.row + 1;
}

void ConsoleWrite(const char* text, size_t n) {
  CheckBreak();
  WriteRaw(text, n);
}

void ClrEol() {
  CheckBreak();
  LoadCursor();
  const uint16_t blank = static_cast<uint16_t>(g_console.state.attribute << 8 | ' ');
  for (int c = g_console.column; c < kColumns; ++c)
    dos::FarPokeWord(dos::kTextSegment, static_cast<uint16_t>((g_console.row * kColumns + c) * 2), blank);
}

void ConsoleTeletype(const char* text, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    dos::Regs r;
    r.ax = 0x0E00u | static_cast<uint8_t>(text[i]);  // INT 10h 0Eh, page 0
    dos::Int<0x10>(r);
  }
}

}  // namespace pc

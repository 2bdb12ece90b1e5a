/*
 * Writes console text into the emulated VGA's text memory, a character byte and an attribute byte
 * per cell. ConsoleWrite acts on a pending break, then sends each character through PutChar, which
 * moves the cursor kept in Vga; the host is told once the whole text is in place. ConsoleTeletype
 * shares PutChar but skips the break check.
 */
#include "pc/console.h"

#include <cstring>

#include "pc/machine.h"
#include "pc/run.h"
#include "pc/video.h"

namespace pc {

namespace {

Vga& Screen() { return Machine::Current()->Video(); }

void ScrollUp(uint8_t attribute) {
  uint8_t* t = Screen().Text();
  constexpr int kRow = Vga::kTextColumns * 2;
  // The two areas overlap, hence memmove: rows 1 to 24 move onto rows 0 to 23.
  std::memmove(t, t + kRow, kRow * (Vga::kTextRows - 1));
  for (int i = 0; i < kRow; i += 2) {
    t[kRow * (Vga::kTextRows - 1) + i] = ' ';
    t[kRow * (Vga::kTextRows - 1) + i + 1] = attribute;
  }
}

void LineFeed(uint8_t attribute) {
  Vga& v = Screen();
  if (v.cursor_row + 1 >= Vga::kTextRows) {
    ScrollUp(attribute);
  } else {
    ++v.cursor_row;
  }
}

// One character at the cursor, with the control characters the console
// obeys: BEL, BS, LF and CR. The console writes its own attribute; the BIOS
// teletype (DOS output) keeps the attribute that the cell has, and scrolls
// in a row of the attribute under the cursor.
void PutChar(char c, bool teletype) {
  Vga& v = Screen();
  uint8_t* cell = v.Text() + (v.cursor_row * Vga::kTextColumns + v.cursor_column) * 2;
  // Read before the cursor moves, so a teletype line end or wrap that scrolls uses the attribute
  // of the cell it started from.
  const uint8_t attribute = teletype ? cell[1] : ConsoleStateOfRun().attribute;
  switch (c) {
    case 7:
      return;
    case 8:
      if (v.cursor_column > 0) --v.cursor_column;
      return;
    case 10:
      LineFeed(attribute);
      return;
    case 13:
      v.cursor_column = 0;
      return;
    default:
      break;
  }
  cell[0] = static_cast<uint8_t>(c);
  cell[1] = attribute;
  // Wrapping happens at once: a character in the last cell of the bottom row scrolls the screen
  // and leaves the cursor at the start of the blank row.
  if (++v.cursor_column >= Vga::kTextColumns) {
    v.cursor_column = 0;
    LineFeed(attribute);
  }
}

void WriteRaw(const char* text, size_t n) {
  Machine& m = *Machine::Current();
  for (size_t i = 0; i < n; ++i) PutChar(text[i], false);
  m.Host().ConsoleText(m, text, n);
  m.Host().TextChanged(m);
}

}  // namespace

ConsoleState& ConsoleStateOfRun() { return Machine::Current()->Console(); }

void ConsoleStart() {
  Machine& m = *Machine::Current();
  const uint8_t mode = BiosVideoMode();
  if (mode > 3 && mode != 7) BiosSetVideoMode(0x03);
  Vga& v = m.Video();
  ConsoleState& console = m.Console();
  console = ConsoleState{};
  // Read after any mode change, since the switch can replace both the cell and the cursor
  // position.
  console.attribute = v.Text()[(v.cursor_row * Vga::kTextColumns + v.cursor_column) * 2 + 1] & 0x7F;
}

void CheckBreak() {
  Machine& m = *Machine::Current();
  if (!m.BreakPending()) return;
  // Cleared first, so a later CheckBreak does not report the same break again.
  m.ClearBreak();
  WriteRaw("^C\r\n", 4);
  uint8_t row, column, start, end;
  BiosReadCursor(0, row, column, start, end);
  // Bit 5 of the start line hides the cursor; clearing it shows the cursor again.
  BiosSetCursorShape(start & ~0x20, end);
  Halt(255);
}

void GotoXY(int column, int row) {
  // Tested before the casts, which would otherwise wrap column 257 round to column 1.
  if (column < 1 || column > Vga::kTextColumns || row < 1 || row > Vga::kTextRows) return;
  BiosSetCursorPosition(0, static_cast<uint8_t>(row - 1), static_cast<uint8_t>(column - 1));
}

int WhereX() { return Screen().cursor_column + 1; }
int WhereY() { return Screen().cursor_row + 1; }

void ConsoleWrite(const char* text, size_t n) {
  CheckBreak();
  WriteRaw(text, n);
}

void ClrEol() {
  CheckBreak();
  Machine& m = *Machine::Current();
  Vga& v = m.Video();
  const uint8_t attribute = m.Console().attribute;
  uint8_t* cell = v.Text() + v.cursor_row * Vga::kTextColumns * 2;
  for (int c = v.cursor_column; c < Vga::kTextColumns; ++c) {
    cell[c * 2] = ' ';
    cell[c * 2 + 1] = attribute;
  }
  m.Host().TextChanged(m);
}

void ConsoleTeletype(const char* text, size_t n) {
  for (size_t i = 0; i < n; ++i) PutChar(text[i], true);
  Machine::Current()->Host().TextChanged(*Machine::Current());
}

}  // namespace pc

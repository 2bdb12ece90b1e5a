// The console of the programs: the text screen as a Turbo-style CRT layer
// sees it. Cursor positions are 1-based (column 1-80, row 1-25); text is
// written at the cursor in the current attribute, wraps at column 80 and
// scrolls at row 25. Ctrl-Break is noted by the machine and acted on at the
// next screen write or key read: "^C", a line end, the cursor shown, status 255.
#pragma once
#include <cstddef>
#include <cstdint>

namespace pc {

// What the console keeps between calls, held by the machine. Plain data, so
// that a build for real DOS can keep one of its own.
struct ConsoleState {
  uint8_t attribute = 0x07;  // of the text written
  uint8_t pending_scan = 0;  // the second half of an extended key
  bool scan_pending = false;
};
// The console state of the program now running: its machine's natively,
// the DOS layer's own on DOS.
ConsoleState& ConsoleStateOfRun();

// At program start: a graphics mode (above 3, other than 7) is switched to
// 80x25 colour text; the starting attribute is the cell's under the cursor,
// without the blink bit.
void ConsoleStart();

void GotoXY(int column, int row);      // outside 80x25: nothing happens
int WhereX();                          // 1-based
int WhereY();
void TextColor(uint8_t colour);        // foreground 0-15; the background stays
uint8_t TextAttr();
void ConsoleWrite(const char* text, size_t n);
void ConsoleWrite(const char* text);   // zero-terminated
void ConsoleWriteLn();                 // CR LF
void ClrEol();                         // blanks from the cursor to column 80
void Delay(uint32_t ms);
bool KeyPressed();                     // a character is waiting; consumes nothing
char ReadKey();                        // waits; an extended key comes as 0, then its code
void CheckBreak();                     // acts on a pending Ctrl-Break
// Text put on the screen at the cursor as the BIOS teletype does for DOS
// standard output: no break check, no console hooks.
void ConsoleTeletype(const char* text, size_t n);

}  // namespace pc

// The console of the programs, as every platform gives it: the text screen
// as a Turbo-style CRT layer sees it. Cursor positions are 1-based (column
// 1-80, row 1-25); text is written at the cursor in the current attribute,
// wraps at column 80 and scrolls at row 25. Ctrl-Break is noted when it comes
// and acted on at the next screen write or key read: "^C", a line end, the
// cursor shown, status 255. Each platform writes the text screen its own way
// (pc/console.cpp on the emulated PC, pc/dos/console.cpp); the operations over
// those (pc/consolecommon.cpp) are one source for all.
#pragma once
#include <cstddef>
#include <cstdint>

namespace pc {

// At program start (the platform calls it): a graphics mode (above 3, other than 7) is switched to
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

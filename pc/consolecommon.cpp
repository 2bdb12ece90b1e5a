// The console operations that are the same on every target: colours, the
// text and line-end writes over ConsoleWrite, waits, and the key reads over
// the BIOS keyboard services (INT 16h) and the break check.
#include <cstring>

#include "pc/console.h"
#include "pc/keys.h"
#include "pc/programstate.h"
#include "pc/timer.h"

namespace pc {

void TextColor(uint8_t colour) {
  ConsoleState& console = ConsoleStateOfRun();
  console.attribute = static_cast<uint8_t>((console.attribute & 0x70) | (colour & 0x8F));
}

uint8_t TextAttr() { return ConsoleStateOfRun().attribute; }

void ConsoleWrite(const char* text) { ConsoleWrite(text, std::strlen(text)); }

void ConsoleWriteLn() { ConsoleWrite("\r\n", 2); }

void Delay(uint32_t ms) { WaitMs(ms); }

bool KeyPressed() { return ConsoleStateOfRun().scan_pending || BiosKeyAvailable(); }

char ReadKey() {
  CheckBreak();
  ConsoleState& console = ConsoleStateOfRun();
  if (console.scan_pending) {
    console.scan_pending = false;
    return static_cast<char>(console.pending_scan);
  }
  const uint16_t key = BiosReadKey();
  CheckBreak();
  const char c = static_cast<char>(key & 0xFF);
  if (c == 0) {
    console.pending_scan = static_cast<uint8_t>(key >> 8);
    console.scan_pending = true;
  }
  return c;
}

}  // namespace pc

/*
 * Builds a BIOS key word from a character by finding its place in strings that list the keys of
 * each row in scan code order.
 */
#include "pc/keyboard.h"

namespace pc {

uint16_t KeyWordForChar(char c) {
  // Scan codes of the US layout for the printable characters.
  static constexpr char kRow1[] = "1234567890-=";   // scan 02h-0Dh
  static constexpr char kRowQ[] = "qwertyuiop[]";   // 10h-1Bh
  static constexpr char kRowA[] = "asdfghjkl;'`";   // 1Eh-29h
  static constexpr char kRowZ[] = "zxcvbnm,./";     // 2Ch-35h
  static constexpr char kShift1[] = "!@#$%^&*()_+";
  const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  auto find = [](const char* row, char ch) -> int {
    for (int i = 0; row[i]; ++i)
      if (row[i] == ch) return i;
    return -1;
  };
  int scan = 0;
  int i;
  // The index in the row is added to the row's first scan code: '!' is at 0, so its scan is 02h
  // and its word 0221h.
  if ((i = find(kRow1, lower)) >= 0 || (i = find(kShift1, lower)) >= 0) scan = 0x02 + i;
  else if ((i = find(kRowQ, lower)) >= 0) scan = 0x10 + i;
  else if ((i = find(kRowA, lower)) >= 0) scan = 0x1E + i;
  else if ((i = find(kRowZ, lower)) >= 0) scan = 0x2C + i;
  else if (c == ' ') scan = 0x39;
  else if (c == '\\') scan = 0x2B;
  // The character keeps its case: 'A' is looked up as 'a' but gives 1E41h.
  return static_cast<uint16_t>(scan << 8 | static_cast<uint8_t>(c));
}

}  // namespace pc

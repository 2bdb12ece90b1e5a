// The IBM PC character set (code page 437) as Unicode: all 256 codes with
// the glyphs the text-mode font shows, control codes included (01h is a smiley,
// 1Ah an arrow, 7Fh a house). Code 00h is U+0000 and FFh the no-break space.
#pragma once
#include <cstddef>
#include <cstdint>

namespace pc {

char32_t Cp437ToUnicode(uint8_t code);
// The code page 437 code of a Unicode character; -1 when it has none.
int UnicodeToCp437(char32_t ch);
// Writes `ch` as UTF-8 into out (room for 4 bytes); returns the byte count.
size_t EncodeUtf8(char32_t ch, char* out);

}  // namespace pc

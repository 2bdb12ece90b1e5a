// The 8x16 code page 437 font of the text mode, built into the page's
// program (generated from the console font, a PSF file).
#pragma once
#include <cstdint>

extern const uint8_t WebFontPsf[];

namespace pc::web {

// The 256 glyphs, or null when the built-in file is no 8x16 PSF font.
const uint8_t (*Glyphs())[16];

}  // namespace pc::web

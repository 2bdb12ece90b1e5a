// A PC console font in the PSF1 format (gzip-compressed or not), such as
// Debian's /usr/share/consolefonts/default8x16.psf.gz: 8 pixels wide, 16 rows,
// the first 256 glyphs in CP437 order, one byte per row, bit 7 the left pixel.
#pragma once
#include <cstdint>

namespace pc {

// Where the host keeps the text-mode font (the build's PC_CONSOLE_FONT).
extern const char* const kConsoleFontPath;

// False when the file cannot be read or is not an 8x16 PSF1 font.
bool LoadPsfFont(const char* path, uint8_t glyphs[256][16]);

}  // namespace pc

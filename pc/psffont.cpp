/*
 * Reads a console font's 256 glyphs through zlib into the caller's table once the four header
 * bytes pass.
 */
#include "pc/psffont.h"

#include <zlib.h>

namespace pc {

const char* const kConsoleFontPath = PC_CONSOLE_FONT;

bool LoadPsfFont(const char* path, uint8_t glyphs[256][16]) {
  gzFile f = gzopen(path, "rb");  // reads plain files as they are
  if (!f) return false;
  unsigned char header[4];
  constexpr int kRows = 16;
  bool ok = gzread(f, header, sizeof header) == static_cast<int>(sizeof header) && header[0] == 0x36 &&
            header[1] == 0x04 && header[3] == kRows;
  // A file that ends early fails here, with glyphs possibly partly overwritten.
  if (ok) ok = gzread(f, glyphs, 256 * kRows) == 256 * kRows;
  gzclose(f);
  return ok;
}

}  // namespace pc

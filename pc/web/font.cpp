#include "pc/web/font.h"

namespace pc::web {

const uint8_t (*Glyphs())[16] {
  // PSF version 1: magic 36h 04h, a mode byte, the glyph height.
  const bool ok = WebFontPsf[0] == 0x36 && WebFontPsf[1] == 0x04 && WebFontPsf[3] == 16;
  return ok ? reinterpret_cast<const uint8_t(*)[16]>(WebFontPsf + 4) : nullptr;
}

}  // namespace pc::web

// The intro's picture drawn from the editable sources of an art folder
// (palette.txt, font.txt, logo.txt, bars.txt; see intro/art/), as mkpicture
// and bbsintro-make build it.
#pragma once
#include <string>

#include "tools/pcx.h"

namespace art {

// Draws the whole picture. Returns false, with "FILE:LINE: what" in `error`,
// when a source is missing or wrong.
bool DrawPicture(const std::string& dir, pcx::Pixels& pixels, pcx::Colours& colours, std::string& error);

}  // namespace art

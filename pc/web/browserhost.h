// The page's side of WebHost in the browser: the functions of the page
// script's `page` object (pc/web/page/bbsintro.js), reached through the
// module.
#pragma once
#include "pc/web/webbackend.h"

namespace pc::web {

// The host; the chip's writes and the keys' frames are told to the page
// only when `observe` is set (its tests).
WebHost BrowserHost(bool observe);
// The program's end: its exit status, the display frames shown by then.
void TellEnded(int status, int64_t frames);

}  // namespace pc::web

// Window keys to what the PC's keyboard makes of them: BIOS key words for the
// keyboard buffer, the break key, and the window's own Alt+Enter.
#pragma once
#include <SDL.h>

#include <cstdint>

namespace pc {

struct KeyAction {
  enum Kind { kNone, kKeyWord, kBreak, kToggleFullscreen };
  Kind kind = kNone;
  uint16_t key_word = 0;
};

// A key press. Printable characters come through TextKey instead, so they
// give nothing here (except with Ctrl, which makes control codes).
KeyAction KeyDown(SDL_Keycode key, uint16_t modifiers);
// A character typed (UTF-8 from the window's text input); only ASCII
// printable characters reach the PC.
KeyAction TextKey(const char* utf8);

}  // namespace pc

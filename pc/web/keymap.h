// Keys of a web page (the DOM's KeyboardEvent code and key) to what the PC's
// keyboard makes of them: BIOS key words for the keyboard buffer, the break
// key, and the page's own Alt+Enter for full screen.
#pragma once
#include <cstdint>

namespace pc {

constexpr uint8_t kWebShift = 1;
constexpr uint8_t kWebCtrl = 2;
constexpr uint8_t kWebAlt = 4;
constexpr uint8_t kWebMeta = 8;

struct WebKey {
  enum Kind { kNone, kKeyWord, kBreak, kToggleFullscreen };
  Kind kind = kNone;
  uint16_t key_word = 0;
};

// A key press: `code` names the key's place ("KeyC", "Escape", "Pause"),
// `key` what it types ("c", "C", "Escape"). Ctrl+C and Ctrl+Pause are the
// break key; printable ASCII characters come as their key words.
WebKey WebKeyDown(const char* code, const char* key, uint8_t modifiers);

}  // namespace pc

#include "pc/web/keymap.h"

#include <gtest/gtest.h>

#include "pc/keyboard.h"

namespace pc {
namespace {

struct Case {
  const char* code;
  const char* key;
  uint8_t modifiers;
  WebKey::Kind kind;
  uint16_t key_word;
};

TEST(WebKeymap, PageKeysBecomeTheKeyboardsWords) {
  const Case cases[] = {
      {"Escape", "Escape", 0, WebKey::kKeyWord, kKeyEscape},
      {"Enter", "Enter", 0, WebKey::kKeyWord, kKeyEnter},
      {"KeyA", "a", 0, WebKey::kKeyWord, 0x1E61},
      {"KeyA", "A", kWebShift, WebKey::kKeyWord, 0x1E41},
      {"Digit1", "!", kWebShift, WebKey::kKeyWord, 0x0221},
      {"Space", " ", 0, WebKey::kKeyWord, kKeySpace},
      {"F1", "F1", 0, WebKey::kKeyWord, 0x3B00},
      {"ArrowUp", "ArrowUp", 0, WebKey::kKeyWord, 0x4800},
      // Ctrl with a letter: its control code.
      {"KeyA", "a", kWebCtrl, WebKey::kKeyWord, 0x1E01},
      // The break key: Ctrl+C, Ctrl+Pause (which browsers name Cancel).
      {"KeyC", "c", kWebCtrl, WebKey::kBreak, 0},
      {"Pause", "Cancel", kWebCtrl, WebKey::kBreak, 0},
      {"Pause", "Pause", kWebCtrl, WebKey::kBreak, 0},
      {"Enter", "Enter", kWebAlt, WebKey::kToggleFullscreen, 0},
      // Nothing for the PC: a layout's own letters, dead keys, Alt and Meta combinations.
      {"KeyE", "\xC3\xA9", 0, WebKey::kNone, 0},
      {"Quote", "Dead", 0, WebKey::kNone, 0},
      {"KeyX", "x", kWebAlt, WebKey::kNone, 0},
      {"KeyC", "c", kWebMeta, WebKey::kNone, 0},
      {"Digit1", "1", kWebCtrl, WebKey::kNone, 0},
  };
  for (const Case& c : cases) {
    const WebKey k = WebKeyDown(c.code, c.key, c.modifiers);
    EXPECT_EQ(k.kind, c.kind) << c.code << " " << c.key << " " << int{c.modifiers};
    EXPECT_EQ(k.key_word, c.key_word) << c.code << " " << c.key << " " << int{c.modifiers};
  }
}

}  // namespace
}  // namespace pc

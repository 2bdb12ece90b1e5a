/*
 * Checks the two sources of keyboard input from SDL: KeyDown takes a key with its modifiers,
 * TextKey takes the text that was typed. Both give a KeyAction with a kind and a key word, and
 * each test walks a table and compares both fields, so a row without a key word must come back
 * with 0. A plain letter gives nothing from KeyDown and its word from TextKey, so one press does
 * not count twice.
 */
#include "pc/sdl/keymap.h"

#include <gtest/gtest.h>

namespace pc {
namespace {

TEST(KeyDown, KeysGiveBiosKeyWordsOrTheirActions) {
  const struct {
    SDL_Keycode key;
    uint16_t modifiers;
    KeyAction::Kind kind;
    // Scan code in the high byte, character in the low byte: Ctrl+A is 1Eh with control code 01h;
    // Up has no character, so 4800h.
    uint16_t word;
  } cases[] = {
      {SDLK_ESCAPE, 0, KeyAction::kKeyWord, 0x011B},
      {SDLK_RETURN, 0, KeyAction::kKeyWord, 0x1C0D},
      {SDLK_BACKSPACE, 0, KeyAction::kKeyWord, 0x0E08},
      {SDLK_TAB, 0, KeyAction::kKeyWord, 0x0F09},
      {SDLK_UP, 0, KeyAction::kKeyWord, 0x4800},
      {SDLK_LEFT, 0, KeyAction::kKeyWord, 0x4B00},
      {SDLK_F1, 0, KeyAction::kKeyWord, 0x3B00},
      {SDLK_F10, 0, KeyAction::kKeyWord, 0x4400},
      {SDLK_DELETE, 0, KeyAction::kKeyWord, 0x5300},
      {SDLK_c, KMOD_LCTRL, KeyAction::kBreak, 0},
      {SDLK_c, KMOD_RCTRL, KeyAction::kBreak, 0},
      {SDLK_PAUSE, KMOD_LCTRL, KeyAction::kBreak, 0},
      {SDLK_a, KMOD_LCTRL, KeyAction::kKeyWord, 0x1E01},
      {SDLK_RETURN, KMOD_LALT, KeyAction::kToggleFullscreen, 0},
      {SDLK_KP_ENTER, KMOD_RALT, KeyAction::kToggleFullscreen, 0},
      // Printable keys come as text input; alone they give nothing.
      {SDLK_a, 0, KeyAction::kNone, 0},
      {SDLK_SPACE, 0, KeyAction::kNone, 0},
      {SDLK_c, 0, KeyAction::kNone, 0},
      {SDLK_PAUSE, 0, KeyAction::kNone, 0},
      {SDLK_LSHIFT, KMOD_LSHIFT, KeyAction::kNone, 0},
  };
  for (const auto& c : cases) {
    const KeyAction a = KeyDown(c.key, c.modifiers);
    EXPECT_EQ(a.kind, c.kind) << SDL_GetKeyName(c.key) << " mod " << c.modifiers;
    EXPECT_EQ(a.key_word, c.word) << SDL_GetKeyName(c.key) << " mod " << c.modifiers;
  }
}

// The two bytes of the accented letter are one character outside ASCII, and "ab" is two
// characters; both give kNone with word 0.
TEST(TextKey, AsciiCharactersGiveTheirKeyWordsOthersNothing) {
  const struct {
    const char* text;
    KeyAction::Kind kind;
    uint16_t word;
  } cases[] = {{"a", KeyAction::kKeyWord, 0x1E61}, {"A", KeyAction::kKeyWord, 0x1E41},
               {" ", KeyAction::kKeyWord, 0x3920}, {"1", KeyAction::kKeyWord, 0x0231},
               {"!", KeyAction::kKeyWord, 0x0221}, {"\xC3\xA9", KeyAction::kNone, 0},
               {"ab", KeyAction::kNone, 0}};
  for (const auto& c : cases) {
    const KeyAction a = TextKey(c.text);
    EXPECT_EQ(a.kind, c.kind) << c.text;
    EXPECT_EQ(a.key_word, c.word) << c.text;
  }
}

}  // namespace
}  // namespace pc

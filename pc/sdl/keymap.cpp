/*
 * Sorts window keys into BIOS key words, the break key and the fullscreen toggle. KeyDown takes
 * the keys that type no character and TextKey the typed ones, so a plain letter, which arrives as
 * both events, is pushed once.
 */
#include "pc/sdl/keymap.h"

#include "pc/keyboard.h"

namespace pc {

namespace {

KeyAction Word(uint16_t w) { return {KeyAction::kKeyWord, w}; }
// An extended key: character 0, its scan code in the high byte.
KeyAction Extended(uint8_t scan) { return Word(static_cast<uint16_t>(scan << 8)); }

struct ExtendedKey {
  SDL_Keycode key;
  uint8_t scan;
};
constexpr ExtendedKey kExtended[] = {
    {SDLK_F1, 0x3B},       {SDLK_F2, 0x3C},       {SDLK_F3, 0x3D},      {SDLK_F4, 0x3E},
    {SDLK_F5, 0x3F},       {SDLK_F6, 0x40},       {SDLK_F7, 0x41},      {SDLK_F8, 0x42},
    {SDLK_F9, 0x43},       {SDLK_F10, 0x44},      {SDLK_F11, 0x85},     {SDLK_F12, 0x86},
    {SDLK_HOME, 0x47},     {SDLK_UP, 0x48},       {SDLK_PAGEUP, 0x49},  {SDLK_LEFT, 0x4B},
    {SDLK_RIGHT, 0x4D},    {SDLK_END, 0x4F},      {SDLK_DOWN, 0x50},    {SDLK_PAGEDOWN, 0x51},
    {SDLK_INSERT, 0x52},   {SDLK_DELETE, 0x53}};

}  // namespace

KeyAction KeyDown(SDL_Keycode key, uint16_t modifiers) {
  const bool ctrl = modifiers & KMOD_CTRL;
  const bool alt = modifiers & KMOD_ALT;
  // Must precede the Ctrl-letter case below, which would turn Ctrl+C into an ordinary key word
  // with character 3.
  if (ctrl && (key == SDLK_c || key == SDLK_PAUSE || key == SDLK_CANCEL)) return {KeyAction::kBreak, 0};
  if (alt && (key == SDLK_RETURN || key == SDLK_KP_ENTER)) return {KeyAction::kToggleFullscreen, 0};
  // Other Alt combinations are dropped here, function and arrow keys included.
  if (alt) return {};
  switch (key) {
    case SDLK_ESCAPE: return Word(kKeyEscape);
    case SDLK_RETURN: return Word(kKeyEnter);
    case SDLK_KP_ENTER: return Word(0xE00D);
    case SDLK_BACKSPACE: return Word(0x0E08);
    case SDLK_TAB: return Word(0x0F09);
    default: break;
  }
  if (ctrl && key >= SDLK_a && key <= SDLK_z) {
    // Ctrl with a letter: the control code, with the letter's scan code.
    const uint16_t word = KeyWordForChar(static_cast<char>(key));
    // Ctrl+G gives 7 in the low byte, as g is the seventh letter.
    return Word(static_cast<uint16_t>((word & 0xFF00) | (key - SDLK_a + 1)));
  }
  for (const ExtendedKey& e : kExtended)
    if (e.key == key) return Extended(e.scan);
  return {};
}

KeyAction TextKey(const char* utf8) {
  const unsigned char c = static_cast<unsigned char>(utf8[0]);
  // An empty string stops at the first test, before its second byte is read; a multi-byte
  // character fails on its lead byte, which is above 7Eh.
  if (c < 0x20 || c > 0x7E || utf8[1] != '\0') return {};
  return Word(KeyWordForChar(static_cast<char>(c)));
}

}  // namespace pc

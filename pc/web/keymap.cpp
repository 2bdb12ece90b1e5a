/*
 * Turns one key press into a BIOS key word, a break, a full-screen toggle or nothing. The tests
 * run from the most special to the most general and the first match wins, so their order is part
 * of the result. No state is kept between presses.
 */
#include "pc/web/keymap.h"

#include <cstring>

#include "pc/keyboard.h"

namespace pc {

namespace {

WebKey Word(uint16_t w) { return {WebKey::kKeyWord, w}; }

struct NamedKey {
  const char* code;
  uint16_t key_word;
};
// Keys that type no character, by their place; extended keys have
// character 0 and their scan code in the high byte.
constexpr NamedKey kNamed[] = {
    {"Escape", kKeyEscape},  {"Enter", kKeyEnter},    {"NumpadEnter", 0xE00D}, {"Backspace", 0x0E08},
    {"Tab", 0x0F09},         {"F1", 0x3B00},          {"F2", 0x3C00},          {"F3", 0x3D00},
    {"F4", 0x3E00},          {"F5", 0x3F00},          {"F6", 0x4000},          {"F7", 0x4100},
    {"F8", 0x4200},          {"F9", 0x4300},          {"F10", 0x4400},         {"F11", 0x8500},
    {"F12", 0x8600},         {"Home", 0x4700},        {"ArrowUp", 0x4800},     {"PageUp", 0x4900},
    {"ArrowLeft", 0x4B00},   {"ArrowRight", 0x4D00},  {"End", 0x4F00},         {"ArrowDown", 0x5000},
    {"PageDown", 0x5100},    {"Insert", 0x5200},      {"Delete", 0x5300}};

bool Is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

}  // namespace

WebKey WebKeyDown(const char* code, const char* key, uint8_t modifiers) {
  const bool ctrl = modifiers & kWebCtrl;
  const bool alt = modifiers & kWebAlt;
  if (ctrl && (Is(code, "KeyC") || Is(code, "Pause") || Is(key, "Cancel"))) return {WebKey::kBreak, 0};
  if (alt && (Is(code, "Enter") || Is(code, "NumpadEnter"))) return {WebKey::kToggleFullscreen, 0};
  // Comes after the break and Alt+Enter tests, which would otherwise never see a press with Alt
  // held.
  if (alt || (modifiers & kWebMeta)) return {};
  // Tested before Ctrl, so Ctrl+F1 gives the same word as F1 alone.
  for (const NamedKey& k : kNamed)
    if (Is(code, k.code)) return Word(k.key_word);
  if (ctrl) {
    // Ctrl with a letter: the control code, with the letter's scan code.
    if (std::strncmp(code, "Key", 3) == 0 && code[3] >= 'A' && code[3] <= 'Z' && code[4] == '\0') {
      const uint16_t word = KeyWordForChar(code[3]);
      // The low byte becomes the letter's place in the alphabet: KeyA gives 01h, KeyZ 1Ah.
      return Word(static_cast<uint16_t>((word & 0xFF00) | (code[3] - 'A' + 1)));
    }
    return {};
  }
  const unsigned char c = static_cast<unsigned char>(key[0]);
  // One character exactly: names such as "Shift" and UTF-8 sequences fail. An empty key fails at
  // the first comparison, before key[1] is read.
  if (c >= 0x20 && c <= 0x7E && key[1] == '\0') return Word(KeyWordForChar(static_cast<char>(c)));
  return {};
}

}  // namespace pc

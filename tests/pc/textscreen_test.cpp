/*
 * Checks the tables between code page 437 and Unicode in both directions, and the encoding of
 * single characters as UTF-8.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "pc/textscreen.h"

namespace {

// insert reports false for a character already seen, so two codes that share one fail here; the
// way back needs them distinct.
TEST(Cp437Test, EveryCodeHasItsOwnCharacterAndComesBack) {
  std::set<char32_t> seen;
  for (int code = 0; code < 256; ++code) {
    const char32_t ch = pc::Cp437ToUnicode(static_cast<uint8_t>(code));
    EXPECT_TRUE(seen.insert(ch).second) << "code " << code;
    EXPECT_EQ(pc::UnicodeToCp437(ch), code);
  }
}

TEST(Cp437Test, KnownGlyphs) {
  const std::pair<int, char32_t> known[] = {
      {0x01, 0x263A}, {0x1A, 0x2192}, {0x41, U'A'}, {0x7F, 0x2302}, {0x80, 0x00C7}, {0xB0, 0x2591},
      {0xB1, 0x2592}, {0xB2, 0x2593}, {0xC9, 0x2554}, {0xDB, 0x2588}, {0xDC, 0x2584}, {0xDD, 0x258C},
      {0xDE, 0x2590}, {0xDF, 0x2580}, {0xE1, 0x00DF}, {0xFE, 0x25A0}, {0xFF, 0x00A0}};
  for (auto [code, ch] : known) EXPECT_EQ(pc::Cp437ToUnicode(static_cast<uint8_t>(code)), ch) << code;
  EXPECT_EQ(pc::UnicodeToCp437(0x20AC), -1);  // the euro sign is not in the set
}

TEST(Cp437Test, Utf8Lengths) {
  char out[4];
  const std::pair<char32_t, std::string> cases[] = {
      {U'A', "A"}, {0x00E9, "\xC3\xA9"}, {0x2588, "\xE2\x96\x88"}, {0x1F600, "\xF0\x9F\x98\x80"}};
  // The cases cover lengths 1 to 4. Four bytes fill out with no room for a terminator, so the
  // string takes the returned length.
  for (const auto& [ch, bytes] : cases) EXPECT_EQ(std::string(out, pc::EncodeUtf8(ch, out)), bytes);
}

}  // namespace

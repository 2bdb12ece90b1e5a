// Cutting a collection into its entries, and the checks of a file's bytes.
#include "collection/entries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "collection/blockend.h"

namespace {

// Checks how a collection's bytes are cut into entries, where its text ends, how text is told from
// binary, and how a SAUCE title is read. Inputs are built in memory from the real block end, so no
// files are touched. Each table test runs its cases through one function and names the failing
// case by its `what`.
const std::string kEnd(collection::kBlockEnd.bytes, collection::kBlockEndLength);
const std::string kSeparator = collection::kSeparatorLine;

// Copies out the piece each entry names by its offset and length in `text`, so that the expected
// entries can be written as plain strings.
std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> out;
  for (const auto& e : collection::SplitEntries(text.data(), text.size())) out.push_back(text.substr(e.begin, e.length));
  return out;
}

// A SAUCE record with `title` (35 bytes, blank-filled), behind a Ctrl-Z.
std::string Sauce(const std::string& title) {
  // A title longer than 35 bytes would wrap the unsigned subtraction, so callers must stay within
  // it.
  std::string record = "\x1aSAUCE00" + title + std::string(35 - title.size(), ' ');
  record += std::string(20, ' ') + std::string(20, ' ') + "19960314";
  // 8 + 35 + 20 + 20 + 8 bytes make 91 so far; 38 NULs bring it to 129, the Ctrl-Z and a 128-byte
  // record.
  record += std::string(128 + 1 - record.size(), '\0');
  return record;
}

TEST(EntriesTest, BlockEndIsWhatTavroWritesBehindEachFile) {
  EXPECT_EQ(kEnd, "\r\n" + kSeparator + "\r\n\r\n");
  EXPECT_EQ(kSeparator.size(), 79u);
}

TEST(EntriesTest, CutAtBlockEndsThatBeginALine) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> entries;
  };
  // A cut needs the whole block end, CR LF included, at the start of a line. In "x" + kEnd the CR
  // LF merely ends the line "x", so nothing is cut; two block ends in a row hold an empty entry
  // between them.
  const Case cases[] = {
      {"three blocks", "a\r\n" + kEnd + "b\r\nc\r\n" + kEnd + "d\r\n" + kEnd, {"a\r\n", "b\r\nc\r\n", "d\r\n"}},
      {"an empty file bound", "a\r\n" + kEnd + kEnd + "b\r\n" + kEnd, {"a\r\n", "", "b\r\n"}},
      {"an entry ending in an empty line", "a\r\n\r\n" + kEnd, {"a\r\n\r\n"}},
      {"an LF inside a line", "a\nb\r\n" + kEnd, {"a\nb\r\n"}},
      {"one ANSI file", "\x1b[1;31mred\r\nline\r\n", {"\x1b[1;31mred\r\nline\r\n"}},
      {"text behind the last block end", "a\r\n" + kEnd + "tail", {"a\r\n", "tail"}},
      {"blanks behind the last block end", "a\r\n" + kEnd + "\r\n  \r\n", {"a\r\n"}},
      {"the cut line inside a line", "x" + kEnd + "y\r\n", {"x" + kEnd + "y\r\n"}},
      {"the cut line with LF line ends", "a\n\n" + kSeparator + "\n\n", {"a\n\n" + kSeparator + "\n\n"}},
      {"the cut line without its empty lines", "a\r\n" + kSeparator + "\r\nb\r\n", {"a\r\n" + kSeparator + "\r\nb\r\n"}},
      {"nothing", "", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Split(c.text), c.entries) << c.what;
}

TEST(EntriesTest, TextEndsAtTheFirstCtrlZ) {
  // The expected length is 88: 3 bytes of text and the 85 of the block end. The second Ctrl-Z must
  // not count.
  const std::string file = "a\r\n" + kEnd + "\x1a" + "junk\x1a";
  EXPECT_EQ(collection::TextLength(file.data(), file.size()), 3 + kEnd.size());
  EXPECT_EQ(collection::TextLength("abc", 3), 3u);
}

TEST(EntriesTest, TextOrNot) {
  struct Case {
    const char* what;
    std::string bytes;
    bool text;
  };
  // Strings with NULs pass their length, since a plain literal would end at the first NUL. The
  // split literal keeps "abc" out of the \x07 escape. A few control characters are still art; 5
  // among 16 bytes are not.
  const Case cases[] = {
      {"ANSI art in code page 437", "\x1b[0;36m\xc9\xcd\xcd\xbb\r\n\x1b[5;44m\x03 \x01\x1b[0m\r\n", true},
      {"tabs, a form feed and a Ctrl-Z tail", "a\tb\fc\r\n\x1a\x1a\x1a", true},
      {"a SAUCE record with its NULs", "logo\r\n" + Sauce("Title"), true},
      {"a block appended behind a SAUCE record", "logo\r\n" + Sauce("Title") + "b\r\n" + kEnd, true},
      {"NULs behind a Ctrl-Z, no record", std::string("logo\r\n\x1a\0\0\0\0", 11), false},
      {"a NUL in the text", std::string("ab\0cd", 5), false},
      {"many control characters", "\x01\x02xyz\x05\x06\x07" "abcdefgh", false},
      {"a PNG file", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), false},
  };
  for (const Case& c : cases) EXPECT_EQ(collection::LooksLikeText(c.bytes.data(), c.bytes.size()), c.text) << c.what;
}

TEST(EntriesTest, SauceTitle) {
  // The 16-character title is stored with 19 blanks behind it, which must be gone from the result;
  // without a record the title is empty.
  const std::string named = "logo\r\n" + Sauce("Deep Orbit nodes");
  EXPECT_EQ(collection::SauceTitle(named.data(), named.size()), "Deep Orbit nodes");
  const std::string plain = "logo\r\n";
  EXPECT_EQ(collection::SauceTitle(plain.data(), plain.size()), "");
}

}  // namespace

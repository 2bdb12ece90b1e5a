// libFuzzer target for the splitting of a collection into its entries,
// checked against the rule written out plainly:
//  - the entries follow one another from the start of the text; between two
//    stands exactly one block end, and behind the last either nothing, or a
//    block end and only blanks and line ends;
//  - a block end splits where it begins a line (at an entry's start or
//    behind a LF), and no entry holds such a block end;
// and the file checks (text or not, the SAUCE title) take any bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "collection/blockend.h"
#include "collection/entries.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

bool BlockEndAt(const char* text, size_t length, size_t at) {
  return length - at >= collection::kBlockEndLength &&
         std::memcmp(text + at, collection::kBlockEnd.bytes, collection::kBlockEndLength) == 0;
}

bool Blank(char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  collection::LooksLikeText(bytes, size);
  Check(collection::SauceTitle(bytes, size).size() <= 35);
  const size_t length = collection::TextLength(bytes, size);
  Check(length <= size && std::memchr(bytes, 0x1A, length) == nullptr);
  Check(length == size || bytes[length] == 0x1A);

  const auto entries = collection::SplitEntries(bytes, length);
  size_t at = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    const collection::Entry& e = entries[i];
    Check(e.begin == at && e.length <= length - at);
    for (size_t k = e.begin; k < e.begin + e.length; ++k) {
      Check(!(BlockEndAt(bytes, length, k) && (k == e.begin || bytes[k - 1] == '\n')));
    }
    at = e.begin + e.length;
    if (i + 1 < entries.size()) {
      Check(BlockEndAt(bytes, length, at));
      at += collection::kBlockEndLength;
    }
  }
  // What is left: the whole text when nothing was found, else the end of the
  // last entry, or its block end and blanks.
  if (at < length && BlockEndAt(bytes, length, at) && !entries.empty() &&
      (entries.back().length == 0 || bytes[at - 1] == '\n'))
    at += collection::kBlockEndLength;
  for (; at < length; ++at) Check(Blank(bytes[at]));
  return 0;
}

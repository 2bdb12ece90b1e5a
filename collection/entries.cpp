/*
 * Cuts a collection's text back into entries at its block ends and judges a file by its raw bytes.
 * The functions share no state and take a pointer with a size, so no closing NUL is needed.
 * SplitEntries does not look for Ctrl-Z; the length from TextLength keeps a trailing record out of
 * the last entry. SauceTitle needs the size of the whole file, because it counts back from the
 * end.
 */
#include "collection/entries.h"

#include <algorithm>
#include <cstring>

#include "collection/blockend.h"

namespace collection {

namespace {

constexpr char kCtrlZ = 0x1A;

// The metadata record that ANSI art carries behind its Ctrl-Z: 128 bytes at
// the very end, "SAUCE00" first, the title in the next 35 bytes.
constexpr char kSauceId[] = "SAUCE00";
constexpr size_t kSauceIdBytes = sizeof kSauceId - 1;
constexpr size_t kSauceBytes = 128;
constexpr size_t kSauceTitleAt = 7;
constexpr size_t kSauceTitleBytes = 35;

bool HasSauce(const char* data, size_t size) {
  return size >= kSauceBytes && std::memcmp(data + size - kSauceBytes, kSauceId, kSauceIdBytes) == 0;
}

bool OnlyBlanks(const char* text, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (text[i] != ' ' && text[i] != '\r' && text[i] != '\n' && text[i] != '\t') return false;
  }
  return true;
}

}  // namespace

size_t TextLength(const char* data, size_t size) {
  const void* z = std::memchr(data, kCtrlZ, size);
  return z ? static_cast<size_t>(static_cast<const char*>(z) - data) : size;
}

std::vector<Entry> SplitEntries(const char* text, size_t length) {
  std::vector<Entry> entries;
  size_t begin = 0;
  size_t from = 0;
  // `from` never passes `length`, as a match lies wholly inside the text, so this unsigned
  // difference cannot wrap.
  while (length - from >= kBlockEndLength) {
    const void* found = memmem(text + from, length - from, kBlockEnd.bytes, kBlockEndLength);
    if (!found) break;
    const size_t at = static_cast<size_t>(static_cast<const char*>(found) - text);
    // Testing `at == begin` first keeps text[-1] from being read. With "a" CR LF before an 85-byte
    // block end, `at` is 3: the entry is {0, 3} and the next begins at 88.
    if (at == begin || text[at - 1] == '\n') {
      entries.push_back({begin, at - begin});
      begin = from = at + kBlockEndLength;
    } else {
      // A match in mid-line stays part of the entry: only the search moves on, `begin` does not.
      from = at + 1;
    }
  }
  if (!OnlyBlanks(text + begin, length - begin)) entries.push_back({begin, length - begin});
  return entries;
}

bool LooksLikeText(const char* data, size_t size) {
  size_t controls = 0;
  size_t looked_at = 0;
  bool behind_ctrl_z = false;
  for (size_t i = 0; i < size; ++i) {
    // A record behind the text (there may be one of a file appended to) is no text.
    if (behind_ctrl_z && data[i] == 'S' && size - i >= kSauceIdBytes &&
        std::memcmp(data + i, kSauceId, kSauceIdBytes) == 0) {
      // One less than the record, since the loop adds 1. This skip must come before the NUL test,
      // which a record's padding could fail.
      i += std::min(kSauceBytes, size - i) - 1;
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(data[i]);
    if (c == 0) return false;
    behind_ctrl_z = behind_ctrl_z || c == kCtrlZ;
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\f' && c != '\r' && c != kCtrlZ && c != 0x1B) ++controls;
    ++looked_at;
  }
  // 10 controls in 80 bytes pass, 11 do not; an empty file passes as 0 <= 0.
  return controls * 8 <= looked_at;
}

std::string SauceTitle(const char* data, size_t size) {
  if (!HasSauce(data, size)) return {};
  const char* title = data + size - kSauceBytes + kSauceTitleAt;
  size_t n = kSauceTitleBytes;
  while (n > 0 && (title[n - 1] == ' ' || title[n - 1] == '\0')) --n;
  return std::string(title, n);
}

}  // namespace collection

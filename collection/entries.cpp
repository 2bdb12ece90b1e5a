#include "collection/entries.h"

#include <cstring>

#include "collection/blockend.h"

namespace collection {

namespace {

constexpr char kCtrlZ = 0x1A;

// The metadata record that ANSI art carries behind its Ctrl-Z: 128 bytes at
// the very end, "SAUCE00" first, the title in the next 35 bytes, the number
// of 64-byte comment lines (in a block opened by "COMNT") at byte 104.
constexpr size_t kSauceBytes = 128;
constexpr size_t kSauceTitleAt = 7;
constexpr size_t kSauceTitleBytes = 35;
constexpr size_t kSauceCommentsAt = 104;
constexpr size_t kCommentLineBytes = 64;
constexpr size_t kCommentIdBytes = 5;

bool HasSauce(const char* data, size_t size) {
  return size >= kSauceBytes && std::memcmp(data + size - kSauceBytes, "SAUCE00", 7) == 0;
}

// The bytes in front of the SAUCE record and its comment block, if any.
size_t WithoutSauce(const char* data, size_t size) {
  if (!HasSauce(data, size)) return size;
  size_t end = size - kSauceBytes;
  const size_t comments = static_cast<unsigned char>(data[end + kSauceCommentsAt]) * kCommentLineBytes + kCommentIdBytes;
  if (comments <= end && std::memcmp(data + end - comments, "COMNT", kCommentIdBytes) == 0) end -= comments;
  return end;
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
  while (length - from >= kBlockEndLength) {
    const void* found = memmem(text + from, length - from, kBlockEnd.bytes, kBlockEndLength);
    if (!found) break;
    const size_t at = static_cast<size_t>(static_cast<const char*>(found) - text);
    if (at == begin || text[at - 1] == '\n') {
      entries.push_back({begin, at - begin});
      begin = from = at + kBlockEndLength;
    } else {
      from = at + 1;
    }
  }
  if (!OnlyBlanks(text + begin, length - begin)) entries.push_back({begin, length - begin});
  return entries;
}

bool LooksLikeText(const char* data, size_t size) {
  const size_t end = WithoutSauce(data, size);
  size_t controls = 0;
  for (size_t i = 0; i < end; ++i) {
    const unsigned char c = static_cast<unsigned char>(data[i]);
    if (c == 0) return false;
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\f' && c != '\r' && c != kCtrlZ && c != 0x1B) ++controls;
  }
  return controls * 8 <= end;
}

std::string SauceTitle(const char* data, size_t size) {
  if (!HasSauce(data, size)) return {};
  const char* title = data + size - kSauceBytes + kSauceTitleAt;
  size_t n = kSauceTitleBytes;
  while (n > 0 && (title[n - 1] == ' ' || title[n - 1] == '\0')) --n;
  return std::string(title, n);
}

}  // namespace collection

// A collection taken apart again: its text cut into entries at the block
// ends tavro writes, and what a file says of itself (whether it is text at
// all, the title of its SAUCE record). Plain host code, no PC.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace collection {

struct Entry {
  size_t begin;   // offset in the text
  size_t length;  // bytes, the block end not counted
};

// The text of a file of `size` bytes: those in front of its first Ctrl-Z.
size_t TextLength(const char* data, size_t size);

// The entries of `text`, in order. A block end counts where it begins a
// line (at the start of the text or of an entry, or behind a LF); each entry
// is what stands in front of it. What follows the last block end is one more
// entry unless it is only blanks and line ends, so a file without any block
// end (a single ANSI file) is one entry.
std::vector<Entry> SplitEntries(const char* text, size_t length);

// False for a file that is no text: one with a NUL byte, or with more than
// one byte in eight a control character other than tab, LF, form feed, CR,
// Ctrl-Z and escape. SAUCE records behind a Ctrl-Z (128 bytes from
// "SAUCE00", or as many as there are) are not looked at, so that a prefix
// of a file is judged as the file would be.
bool LooksLikeText(const char* data, size_t size);

// The title of the SAUCE record that ends the file, without its trailing
// blanks and NULs; empty when there is none.
std::string SauceTitle(const char* data, size_t size);

}  // namespace collection

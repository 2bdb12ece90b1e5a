// The end of every block of a collection: what tavro writes behind the lines
// of each file it adds, and where a collection is cut into its entries again.
#pragma once
#include <cstddef>

namespace collection {

// The cut line.
constexpr char kSeparatorLine[] =
    "|-x cut here x----------------------------------------------------------------|";
constexpr size_t kSeparatorLength = sizeof kSeparatorLine - 1;
static_assert(kSeparatorLength == 79);

// An empty line, the cut line and an empty line, each ended by CR LF.
struct BlockEndBytes {
  char bytes[2 + kSeparatorLength + 4];
};
constexpr size_t kBlockEndLength = sizeof(BlockEndBytes::bytes);

constexpr BlockEndBytes MakeBlockEnd() {
  BlockEndBytes end{};
  size_t at = 0;
  end.bytes[at++] = '\r';
  end.bytes[at++] = '\n';
  for (size_t i = 0; i < kSeparatorLength; ++i) end.bytes[at++] = kSeparatorLine[i];
  for (int i = 0; i < 2; ++i) {
    end.bytes[at++] = '\r';
    end.bytes[at++] = '\n';
  }
  return end;
}
constexpr BlockEndBytes kBlockEnd = MakeBlockEnd();

}  // namespace collection

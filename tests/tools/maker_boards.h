// Boards for the maker's tests: a folder with a board file, the fixtures'
// picture and tune beside it, and what the intro must be given for them.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "intro/board.h"
#include "tests/support/files.h"
#include "tools/boardblock.h"

namespace makertest {

// The scroll text as a sysop writes it and as the intro's font codes it.
struct ScrollCase {
  const char* name;
  std::string plain;
  std::string codes;
};

inline std::string Repeated(const std::string& phrase, size_t n) {
  std::string s;
  while (s.size() < n) s += phrase;
  return s.substr(0, n);
}

inline std::vector<ScrollCase> ScrollCases() {
  return {
      {"Text30", "Node 2 - (555) 813-3358 - 24h.", "NODE 2 = <555> 813=3358 = 24H?"},
      {"Text255", Repeated("node one - (555) 813-3358 - 28.8k/ansi. @ ", 255),
       Repeated("NODE ONE = <555> 813=3358 = 28?8K;ANSI? @ ", 255)},
  };
}

// The closing lines in UTF-8 and in code page 437; the third is 79 characters.
inline const char* const kClosingUtf8[3] = {
    "café crème ░▒▓",
    "╔═╗ node two ╚═╝",
    "sysop ß ---------------------------------------------------------------------79",
};
inline const char* const kClosingCp437[3] = {
    "caf\x82 cr\x8Ame \xB0\xB1\xB2",
    "\xC9\xCD\xBB node two \xC8\xCD\xBC",
    "sysop \xE1 ---------------------------------------------------------------------79",
};

// Writes BOARD.txt into `dir` with `scroll` (split over two lines when
// long), the closing lines above, the sheet and the tune copied beside it.
inline std::string WriteBoard(const testsupport::TempDir& dir, const std::string& scroll) {
  std::filesystem::copy_file(MAKER_FIXTURES "/sheet.png", dir.Path("sheet.png"),
                             std::filesystem::copy_options::overwrite_existing);
  std::filesystem::copy_file(MAKER_TUNE_HSC, dir.Path("tune.hsc"), std::filesystem::copy_options::overwrite_existing);
  std::string board = "# a test board\n";
  const size_t half = scroll.size() / 2;
  if (scroll.size() > 100) board += "scroll \"" + scroll.substr(0, half) + "\"\nscroll \"" + scroll.substr(half) + "\"\n";
  else board += "scroll \"" + scroll + "\"\n";
  for (const char* line : kClosingUtf8) board += std::string("closing \"") + line + "\"\n";
  board += "picture \"sheet.png\"\nmusic \"tune.hsc\"\n";
  testsupport::WriteFile(dir.Path("BOARD.txt"), board);
  return dir.Path("BOARD.txt");
}

// The board's data in a built program's block.
inline board::BoardData BlockOf(const std::vector<uint8_t>& image) {
  board::BlockPlace place;
  board::BoardData data;
  std::string error;
  const bool found = board::FindBlock(image, place, error);
  EXPECT_TRUE(found) << error;
  if (found) {
    EXPECT_TRUE(board::ReadBlock(image, place, data, error)) << error;
  }
  return data;
}

// The native program's block holding `data` (as the compiler would have
// set it), for as long as this lives.
class BoardInProgram {
 public:
  explicit BoardInProgram(const board::BoardData& data) : saved_(Board) {
    std::memset(Board.scroll_text, 0, sizeof Board.scroll_text);
    std::memset(Board.closing_lines, 0, sizeof Board.closing_lines);
    std::memset(Board.module, 0, sizeof Board.module);
    Board.scroll_text[0] = static_cast<uint8_t>(data.scroll_text.size());
    std::copy(data.scroll_text.begin(), data.scroll_text.end(), Board.scroll_text + 1);
    for (int i = 0; i < 3; ++i) std::copy(data.closing_lines[i].begin(), data.closing_lines[i].end(), Board.closing_lines[i]);
    Board.module_bytes = static_cast<uint16_t>(data.module.size());
    std::copy(data.module.begin(), data.module.end(), Board.module);
  }
  ~BoardInProgram() { Board = saved_; }
  BoardInProgram(const BoardInProgram&) = delete;
  BoardInProgram& operator=(const BoardInProgram&) = delete;

 private:
  BoardBlock saved_;
};

}  // namespace makertest

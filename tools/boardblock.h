// The board's block in a built program image (intro/board.h): found by its
// marker, read and written field by field, little-endian, so the same code
// serves the native program, the DOS program and the browser's module.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace board {

inline constexpr char kMarker[] = "BBSINTRO:BOARD1";  // and its zero: 16 bytes
inline constexpr std::size_t kMarkerBytes = 16;
inline constexpr std::size_t kScrollTextOffset = 20;
inline constexpr std::size_t kClosingLinesOffset = kScrollTextOffset + 256;
inline constexpr std::size_t kClosingLineBytes = 80;
inline constexpr std::size_t kModuleOffset = kClosingLinesOffset + 3 * kClosingLineBytes;
inline constexpr std::size_t kMaxScrollText = 255;
inline constexpr std::size_t kMaxClosingLine = kClosingLineBytes - 1;

// What a board puts into a program.
struct BoardData {
  std::vector<std::uint8_t> scroll_text;           // the font's codes, 1 to 255
  std::array<std::string, 3> closing_lines;        // code page 437 bytes, up to 79 each
  std::vector<std::uint8_t> module;                // an HSC module
};

struct BlockPlace {
  std::size_t offset = 0;           // of the marker in the image
  std::size_t module_capacity = 0;  // bytes
};

// Finds the one block in `image`. False, with a message, when there is none
// or more than one.
bool FindBlock(const std::vector<std::uint8_t>& image, BlockPlace& place, std::string& error);

// Reads the block's data (the module as many bytes as the block says).
bool ReadBlock(const std::vector<std::uint8_t>& image, const BlockPlace& place, BoardData& data, std::string& error);

// Writes `data` over the whole block, zero behind every field, so the
// result depends only on `data`. False when something does not fit.
bool WriteBlock(std::vector<std::uint8_t>& image, const BlockPlace& place, const BoardData& data, std::string& error);

}  // namespace board

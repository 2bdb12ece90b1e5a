/*
 * Searches a program image for the block's marker and then copies board data out of the block or
 * over it, at fixed distances from that marker. FindBlock fills in the BlockPlace that ReadBlock
 * and WriteBlock take. Those two index the image through it without checking its bounds again, so
 * the place must come from a successful FindBlock on an image whose size has not changed since.
 * From the marker, the capacity word is at 16, the module's length word at 18, the scroll text's
 * length byte at 20, the closing lines at 276 and the module at 516.
 */
#include "tools/boardblock.h"

#include <algorithm>
#include <cstring>

namespace board {
namespace {

// Low byte first: the bytes 34 12 (hex) give 0x1234. Two bytes hold at most 65535, which bounds
// the capacity and the module's length.
std::size_t Word(const std::vector<std::uint8_t>& image, std::size_t at) { return image[at] | image[at + 1] << 8; }

void PutWord(std::vector<std::uint8_t>& image, std::size_t at, std::size_t value) {
  image[at] = static_cast<std::uint8_t>(value & 0xFF);
  image[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace

bool FindBlock(const std::vector<std::uint8_t>& image, BlockPlace& place, std::string& error) {
  const auto* marker = reinterpret_cast<const std::uint8_t*>(kMarker);
  const auto first = std::search(image.begin(), image.end(), marker, marker + kMarkerBytes);
  if (first == image.end()) {
    error = "holds no board block (not a bbsintro program of this version)";
    return false;
  }
  // Starting one byte behind the first hit keeps it from matching itself.
  if (std::search(first + 1, image.end(), marker, marker + kMarkerBytes) != image.end()) {
    error = "holds more than one board block";
    return false;
  }
  place.offset = static_cast<std::size_t>(first - image.begin());
  // The fixed part must be complete before the capacity word inside it is read.
  if (place.offset + kModuleOffset > image.size()) {
    error = "ends inside its board block";
    return false;
  }
  place.module_capacity = Word(image, place.offset + kMarkerBytes);
  if (place.offset + kModuleOffset + place.module_capacity > image.size()) {
    error = "ends inside its board block";
    return false;
  }
  return true;
}

bool ReadBlock(const std::vector<std::uint8_t>& image, const BlockPlace& place, BoardData& data, std::string& error) {
  const std::size_t base = place.offset;
  const std::size_t module_bytes = Word(image, base + kMarkerBytes + 2);
  const std::size_t text_length = image[base + kScrollTextOffset];
  // A length within the capacity keeps the module copy inside the image, as FindBlock checked that
  // much. The text needs no upper check: a byte counts to 255, and 21 + 255 ends just where the
  // closing lines begin.
  if (module_bytes > place.module_capacity || text_length == 0) {
    error = "has a damaged board block";
    return false;
  }
  const auto at = image.begin() + static_cast<std::ptrdiff_t>(base);
  data.scroll_text.assign(at + kScrollTextOffset + 1, at + kScrollTextOffset + 1 + static_cast<std::ptrdiff_t>(text_length));
  for (std::size_t i = 0; i < 3; ++i) {
    const char* line = reinterpret_cast<const char*>(&image[base + kClosingLinesOffset + i * kClosingLineBytes]);
    data.closing_lines[i].assign(line, strnlen(line, kMaxClosingLine));
  }
  data.module.assign(at + kModuleOffset, at + kModuleOffset + static_cast<std::ptrdiff_t>(module_bytes));
  return true;
}

bool WriteBlock(std::vector<std::uint8_t>& image, const BlockPlace& place, const BoardData& data, std::string& error) {
  // All checks come before the first write, so a refused call leaves the image as it was.
  if (data.scroll_text.empty() || data.scroll_text.size() > kMaxScrollText) {
    error = "the scroll text must be 1 to 255 characters";
    return false;
  }
  for (const std::string& line : data.closing_lines) {
    // ReadBlock stops a line at its first zero, so an inner one would cut the line short.
    if (line.size() > kMaxClosingLine || line.find('\0') != std::string::npos) {
      error = "a closing line must be at most 79 characters, none of them zero";
      return false;
    }
  }
  if (data.module.size() > place.module_capacity) {
    error = "the module is " + std::to_string(data.module.size()) + " bytes, the program holds " +
            std::to_string(place.module_capacity);
    return false;
  }
  const std::size_t base = place.offset;
  // Clearing starts behind the capacity word: the marker and the capacity must survive for the
  // block to be found again.
  std::fill(image.begin() + static_cast<std::ptrdiff_t>(base + kMarkerBytes + 2),
            image.begin() + static_cast<std::ptrdiff_t>(base + kModuleOffset + place.module_capacity), 0);
  PutWord(image, base + kMarkerBytes + 2, data.module.size());
  image[base + kScrollTextOffset] = static_cast<std::uint8_t>(data.scroll_text.size());
  std::copy(data.scroll_text.begin(), data.scroll_text.end(), image.begin() + static_cast<std::ptrdiff_t>(base + kScrollTextOffset + 1));
  for (std::size_t i = 0; i < 3; ++i)
    std::copy(data.closing_lines[i].begin(), data.closing_lines[i].end(),
              image.begin() + static_cast<std::ptrdiff_t>(base + kClosingLinesOffset + i * kClosingLineBytes));
  std::copy(data.module.begin(), data.module.end(), image.begin() + static_cast<std::ptrdiff_t>(base + kModuleOffset));
  return true;
}

}  // namespace board

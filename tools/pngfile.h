// 8-bit RGB pictures as PNG files.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// `rgb` holds width x height pixels, three bytes each, row by row.
bool WritePng(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height);
// `xrgb` holds width x height pixels 0xFFRRGGBB (as pc/frame.h draws them).
bool WritePng(const std::string& path, const std::vector<uint32_t>& xrgb, int width, int height);

}  // namespace tools
